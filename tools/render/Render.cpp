// qor-render: renders audio through a built Qor VST3 module offline, the way a
// DAW would drive it, and reports input and output levels.
#include "core/Catalog.h"
#include "tools/hosting/HostedModule.h"
#include "tools/hosting/MessagePump.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>

namespace
{
void printUsage()
{
    std::cout << "usage: qor-render --plugin <module.vst3> (--in <input.wav> | --signal <seconds>) --out <output.wav>\n"
                 "                  [--rate <Hz>] [--block <samples>] [--param <id>=<value>]...\n"
                 "                  [--load-state <file>] [--save-state <file>]\n"
                 "       qor-render --plugin <module.vst3> --info\n"
                 "Parameter values are in the parameter's own units (dB, Hz, ms, ...).\n"
                 "--load-state restores the module's saved state before any --param is applied;\n"
                 "--save-state writes the state as the module saves it for a host, after the render\n"
                 "(without --out, nothing is rendered). --info prints what a host sees of the module:\n"
                 "identity, buses, latency, tail and every parameter.\n";
}

// A short programme-like test signal: bass, mid and treble tones under a slow swell.
juce::AudioBuffer<float> makeTestSignal (double sampleRate, double seconds)
{
    const int length = juce::jmax (1, (int) std::lround (seconds * sampleRate));
    juce::AudioBuffer<float> signal (2, length);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const double swell = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * t / seconds);
        const double tones = 0.5 * std::sin (juce::MathConstants<double>::twoPi * 55.0 * t)
                           + 0.25 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * t)
                           + 0.12 * std::sin (juce::MathConstants<double>::twoPi * 3000.0 * t);
        signal.setSample (0, i, (float) (0.7 * swell * tones));
        signal.setSample (1, i, (float) (0.7 * swell * tones * (0.8 + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 0.5 * t))));
    }
    return signal;
}

void printLevels (const char* label, const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;
    double sumSquares = 0.0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        peak = juce::jmax (peak, buffer.getMagnitude (c, 0, buffer.getNumSamples()));
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sumSquares += (double) buffer.getSample (c, i) * buffer.getSample (c, i);
    }
    const double count = juce::jmax (1, buffer.getNumChannels() * buffer.getNumSamples());
    const double rms = std::sqrt (sumSquares / count);
    std::cout << label << ": peak " << juce::String (juce::Decibels::gainToDecibels (peak, -200.0f), 2)
              << " dBFS, RMS " << juce::String (juce::Decibels::gainToDecibels ((float) rms, -200.0f), 2) << " dBFS\n";
}

int findProductByName (const juce::String& moduleName)
{
    for (int id = 0; id <= 99; ++id)
        if (moduleName == juce::String ("Qor ") + qorsuite::describeProduct (id).name)
            return id;
    return -1;
}

// What a host learns about the module by asking it, in a form that can be
// compared between builds of the same product for different platforms.
void printModuleReport (const qorhost::HostedModule& hosted, const qorsuite::ProductDescriptor& descriptor, double sampleRate,
                        int blockSize)
{
    auto& plugin = *hosted.instance;
    const auto& d = hosted.description;
    std::cout << "name: " << d.name << "\n"
              << "manufacturer: " << d.manufacturerName << "\n"
              << "version: " << d.version << "\n"
              << "category: " << d.category << "\n"
              << "instrument: " << (d.isInstrument ? "yes" : "no") << "\n"
              // The class ID's byte order differs between Windows and other systems;
              // this hash of it is taken in one fixed order.
              << "uid: " << juce::String::toHexString (d.uniqueId) << "\n";

    for (const bool isInput : { true, false })
        for (int b = 0; b < plugin.getBusCount (isInput); ++b)
            std::cout << (isInput ? "input bus " : "output bus ") << b << ": " << plugin.getBus (isInput, b)->getName()
                      << ", default " << plugin.getBus (isInput, b)->getDefaultLayout().getDescription() << "\n";

    const auto layout = [&plugin] (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout buses;
        if (plugin.getBusCount (true) > 0)
            buses.inputBuses.add (in);
        buses.outputBuses.add (out);
        return plugin.checkBusesLayoutSupported (buses) ? "yes" : "no";
    };
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    std::cout << "layouts: mono " << layout (mono, mono) << ", stereo " << layout (stereo, stereo)
              << ", stereo to mono " << layout (stereo, mono) << "\n";

    plugin.prepareToPlay (sampleRate, blockSize);
    // A latency change reaches the host through its message queue.
    qorhost::pumpMessages (200);
    std::cout << "latency: " << plugin.getLatencySamples() << " samples at " << sampleRate << " Hz\n"
              << "tail: " << plugin.getTailLengthSeconds() << " s\n";
    plugin.releaseResources();

    const auto& parameters = plugin.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* p = parameters[i];
        const auto* hostedParameter = dynamic_cast<const juce::HostedAudioProcessorParameter*> (p);
        const juce::String key = i < descriptor.count ? descriptor.rows[i].id : (i == descriptor.count ? "bypass" : "?");
        std::cout << "parameter " << i << " (" << key << "): id " << (hostedParameter != nullptr ? hostedParameter->getParameterID() : juce::String ("?"))
                  << ", " << p->getName (100) << " [" << p->getLabel() << "], " << p->getText (0.0f, 100) << " to "
                  << p->getText (1.0f, 100) << ", default " << p->getText (p->getDefaultValue(), 100)
                  << ", middle " << p->getText (0.5f, 100) << ", steps " << p->getNumSteps()
                  << (p->isAutomatable() ? ", automatable" : "") << "\n";
    }
}

bool writeRender (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, double sampleRate, int blockSize,
                  const juce::String& outputPath)
{
    plugin.prepareToPlay (sampleRate, blockSize);
    const auto output = qorhost::renderThrough (plugin, input, blockSize);
    plugin.releaseResources();

    printLevels ("input ", input);
    printLevels ("output", output);

    const juce::File outFile = juce::File::getCurrentWorkingDirectory().getChildFile (outputPath);
    outFile.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (outFile.createOutputStream().release());
    if (stream == nullptr) { std::cerr << "cannot write " << outputPath << "\n"; return false; }
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned) output.getNumChannels(), 32, {}, 0));
    if (writer == nullptr) { std::cerr << "cannot write " << outputPath << "\n"; return false; }
    stream.release();
    if (! writer->writeFromAudioSampleBuffer (output, 0, output.getNumSamples())) { std::cerr << "write failed\n"; return false; }
    writer.reset();
    std::cout << "wrote " << outFile.getFullPathName() << "\n";
    return true;
}

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    juce::String pluginPath, inputPath, outputPath, loadStatePath, saveStatePath;
    bool info = false;
    double signalSeconds = 0.0, sampleRate = 0.0;
    int blockSize = 512;
    juce::StringPairArray parameterValues;
    juce::StringArray parameterOrder;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        const auto value = i + 1 < args.size() ? args[i + 1] : juce::String();
        if (a == "--help" || a == "-h") { printUsage(); return 0; }
        if (a == "--info") { info = true; continue; }
        if (i + 1 >= args.size()) { std::cerr << "missing value after " << a << "\n"; return 2; }
        ++i;
        if (a == "--plugin") pluginPath = value;
        else if (a == "--in") inputPath = value;
        else if (a == "--out") outputPath = value;
        else if (a == "--signal") signalSeconds = value.getDoubleValue();
        else if (a == "--rate") sampleRate = value.getDoubleValue();
        else if (a == "--block") blockSize = value.getIntValue();
        else if (a == "--load-state") loadStatePath = value;
        else if (a == "--save-state") saveStatePath = value;
        else if (a == "--param" && value.containsChar ('='))
        {
            parameterOrder.add (value.upToFirstOccurrenceOf ("=", false, false));
            parameterValues.set (parameterOrder.strings.getLast(), value.fromFirstOccurrenceOf ("=", false, false));
        }
        else { std::cerr << "unknown option " << a << "\n"; printUsage(); return 2; }
    }

    const bool render = outputPath.isNotEmpty();
    const bool hasSource = inputPath.isNotEmpty() || signalSeconds > 0.0;
    if (pluginPath.isEmpty() || render != hasSource || ! (render || info || saveStatePath.isNotEmpty()))
    {
        printUsage();
        return 2;
    }
    if (blockSize < 1 || blockSize > 65536) { std::cerr << "block size must be 1 to 65536\n"; return 2; }

    juce::AudioBuffer<float> input;
    if (inputPath.isNotEmpty())
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File::getCurrentWorkingDirectory().getChildFile (inputPath)));
        if (reader == nullptr) { std::cerr << "cannot read " << inputPath << "\n"; return 1; }
        if (sampleRate <= 0.0)
            sampleRate = reader->sampleRate;
        else if (std::abs (sampleRate - reader->sampleRate) > 0.5)
        {
            std::cerr << "the input is at " << reader->sampleRate << " Hz; resample it or omit --rate\n";
            return 1;
        }
        input.setSize ((int) juce::jlimit (1u, 2u, reader->numChannels), (int) reader->lengthInSamples);
        reader->read (&input, 0, (int) reader->lengthInSamples, 0, true, true);
    }
    else
    {
        if (sampleRate <= 0.0)
            sampleRate = 48000.0;
        input = render ? makeTestSignal (sampleRate, signalSeconds) : juce::AudioBuffer<float> (2, 0);
    }
    if (sampleRate < 8000.0 || sampleRate > 384000.0) { std::cerr << "sample rate must be 8000 to 384000 Hz\n"; return 2; }

    juce::String error;
    auto hosted = qorhost::loadModule (juce::File::getCurrentWorkingDirectory().getChildFile (pluginPath), sampleRate, blockSize, error);
    if (hosted.instance == nullptr) { std::cerr << "cannot load module: " << error << "\n"; return 1; }
    auto& plugin = *hosted.instance;
    if (info)
    {
        printModuleReport (hosted, qorsuite::describeProduct (findProductByName (plugin.getName())), sampleRate, blockSize);
        return 0;
    }

    const auto layout = input.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout buses;
    if (plugin.getBusCount (true) > 0)
        buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    if (! plugin.setBusesLayout (buses)) { std::cerr << "the module refuses a " << layout.getDescription() << " layout\n"; return 1; }

    std::cout << plugin.getName() << " by " << hosted.description.manufacturerName << " " << hosted.description.version
              << ", " << input.getNumChannels() << " channel(s) at " << sampleRate << " Hz, block " << blockSize << "\n";

    if (loadStatePath.isNotEmpty())
    {
        juce::MemoryBlock state;
        if (! juce::File::getCurrentWorkingDirectory().getChildFile (loadStatePath).loadFileAsData (state) || state.isEmpty())
        {
            std::cerr << "cannot read state from " << loadStatePath << "\n";
            return 1;
        }
        plugin.setStateInformation (state.getData(), (int) state.getSize());
        std::cout << "loaded state from " << loadStatePath << "\n";
    }

    const int productId = findProductByName (plugin.getName());
    const auto descriptor = qorsuite::describeProduct (productId);
    const auto& hostedParameters = plugin.getParameters();
    for (const auto& id : parameterOrder)
    {
        int row = -1;
        for (int i = 0; i < descriptor.count; ++i)
            if (id == descriptor.rows[i].id)
                row = i;
        if (row < 0 && id == "bypass")
            row = descriptor.count;
        if (row < 0 || row >= hostedParameters.size())
        {
            std::cerr << "unknown parameter '" << id << "'\n";
            return 2;
        }
        auto* parameter = hostedParameters[row];
        if (! qorhost::setParameterFromText (*parameter, parameterValues[id]))
        {
            std::cerr << "cannot set " << id << " to " << parameterValues[id] << "\n";
            return 2;
        }
        std::cout << "  " << parameter->getName (64) << " = " << parameter->getCurrentValueAsText() << "\n";
    }

    if (render && ! writeRender (plugin, input, sampleRate, blockSize, outputPath))
        return 1;

    if (saveStatePath.isNotEmpty())
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        const auto stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (saveStatePath);
        if (state.isEmpty() || ! stateFile.replaceWithData (state.getData(), state.getSize()))
        {
            std::cerr << "cannot write state to " << saveStatePath << "\n";
            return 1;
        }
        std::cout << "saved state (" << (int) state.getSize() << " bytes) to " << stateFile.getFullPathName() << "\n";
    }
    return 0;
}
