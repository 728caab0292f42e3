// qor-render: renders audio through a built Qor VST3 module offline, the way a
// DAW would drive it, and reports input and output levels.
#include "core/Catalog.h"
#include "core/Processor.h"
#include "tools/common/CommandLine.h"
#include "tools/hosting/HostedModule.h"
#include "tools/hosting/MessagePump.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>
#include <optional>

namespace
{
// Prints to standard output; main calls it for --help, which then exits with 0, and for a
// malformed command line, which exits with badInput.
void printUsage()
{
    std::cout << "usage: qor-render --plugin <module.vst3> (--in <input.wav> | --signal <seconds>) --out <output.wav>\n"
                 "                  [--rate <Hz>] [--block <samples>] [--param <id>=<value>]...\n"
                 "                  [--load-state <file>] [--save-state <file>]\n"
                 "       qor-render --plugin <module.vst3> --info\n"
                 "Parameter values are in the parameter's own units (dB, Hz, ms, ...); a value outside\n"
                 "the parameter's range is used at the nearest end, with a warning.\n"
                 "--load-state restores a state written by --save-state, or a preset file of the same\n"
                 "product, before any --param is applied;\n"
                 "--save-state writes the state as the module saves it for a host, after the render\n"
                 "(without --out, nothing is rendered). --info prints what a host sees of the module:\n"
                 "identity, buses, latency, tail and every parameter.\n";
}

using qortools::badInput;
using qortools::failed;
using qortools::numberIn;
using qortools::plain;
using qortools::productCalled;

// Each refusal of user input goes to standard error and returns badInput, so callers can tell bad
// arguments apart from load or write failures, which return failed.
int refuse (const juce::String& message)
{
    std::cerr << "qor-render: " << message << "\n";
    return badInput;
}

// Gives the row's range as "min to max" and adds the units only when the row has any, for use in
// messages.
juce::String rangeOf (const qorsuite::ParameterSpec& row)
{
    return plain (row.min) + " to " + plain (row.max) + (juce::String (row.units).isEmpty() ? juce::String() : " " + juce::String (row.units));
}

// A short programme-like test signal: bass, mid and treble tones under a slow swell.
juce::AudioBuffer<float> makeTestSignal (double sampleRate, double seconds)
{
    // At least one sample, even for a tiny length; for example 2 s at 48000 Hz gives 96000
    // samples.
    const int length = juce::jmax (1, (int) std::lround (seconds * sampleRate));
    juce::AudioBuffer<float> signal (2, length);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        // A raised cosine over the whole signal: t / seconds runs from 0 to 1, so the swell rises
        // from 0 to 1 at the midpoint and falls back to 0 at the end.
        const double swell = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * t / seconds);
        // The tone amplitudes add up to at most 0.87, and after the 0.7 gain a sample stays below
        // about 0.61, short of full scale.
        const double tones = 0.5 * std::sin (juce::MathConstants<double>::twoPi * 55.0 * t)
                           + 0.25 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * t)
                           + 0.12 * std::sin (juce::MathConstants<double>::twoPi * 3000.0 * t);
        signal.setSample (0, i, (float) (0.7 * swell * tones));
        // The right channel is scaled between 0.6 and 1.0 at 0.5 Hz, so the two channels differ
        // and any cross-channel processing shows.
        signal.setSample (1, i, (float) (0.7 * swell * tones * (0.8 + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 0.5 * t))));
    }
    return signal;
}

// Prints the largest peak of any channel and one RMS taken over every sample of every channel.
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
    // The count is at least 1, so an empty buffer gives an RMS of 0, which prints at the -200 dB
    // floor.
    const double count = juce::jmax (1, buffer.getNumChannels() * buffer.getNumSamples());
    const double rms = std::sqrt (sumSquares / count);
    std::cout << label << ": peak " << juce::String (juce::Decibels::gainToDecibels (peak, -200.0f), 2)
              << " dBFS, RMS " << juce::String (juce::Decibels::gainToDecibels ((float) rms, -200.0f), 2) << " dBFS\n";
}

// Looks for the product by matching the loaded module's name against "Qor " plus each catalogue
// name from 0 to 99, and returns -1 when none matches.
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

    // Input buses are listed first, then output buses, each with its default channel layout.
    for (const bool isInput : { true, false })
        for (int b = 0; b < plugin.getBusCount (isInput); ++b)
            std::cout << (isInput ? "input bus " : "output bus ") << b << ": " << plugin.getBus (isInput, b)->getName()
                      << ", default " << plugin.getBus (isInput, b)->getDefaultLayout().getDescription() << "\n";

    // Asks whether the module accepts an in/out pair; a module with no input bus, such as an
    // instrument, is offered only the output bus.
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

    // The module must be prepared before its latency means anything, and the message pump gives an
    // asynchronously posted latency change time to arrive before it is read.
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
        // The name of the key assumes that hosted parameter i is catalogue row i and that the
        // index after the last row is bypass; any further index is shown as "?".
        const juce::String key = i < descriptor.count ? descriptor.rows[i].id : (i == descriptor.count ? "bypass" : "?");
        // Asking for the text at 0, 1, the default and 0.5 gives the range ends, the default and
        // the midpoint in the parameter's own units, as the module formats them.
        std::cout << "parameter " << i << " (" << key << "): id " << (hostedParameter != nullptr ? hostedParameter->getParameterID() : juce::String ("?"))
                  << ", " << p->getName (100) << " [" << p->getLabel() << "], " << p->getText (0.0f, 100) << " to "
                  << p->getText (1.0f, 100) << ", default " << p->getText (p->getDefaultValue(), 100)
                  << ", middle " << p->getText (0.5f, 100) << ", steps " << p->getNumSteps()
                  << (p->isAutomatable() ? ", automatable" : "") << "\n";
    }
}

// Renders into a temporary file beside the destination; the destination is
// replaced only once everything that was asked for has been written.
std::unique_ptr<juce::TemporaryFile> writeRender (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, double sampleRate,
                                                  int blockSize, const juce::File& outFile)
{
    // The module is prepared, runs over the whole input with no MIDI, and is released before the
    // levels are printed.
    plugin.prepareToPlay (sampleRate, blockSize);
    const auto output = qorhost::renderThrough (plugin, input, blockSize);
    plugin.releaseResources();

    printLevels ("input ", input);
    printLevels ("output", output);

    // The temporary file sits beside the target, and the target itself is changed only when main
    // calls overwriteTargetFileWithTemporary.
    auto temporary = std::make_unique<juce::TemporaryFile> (outFile);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (temporary->getFile().createOutputStream().release());
    if (stream == nullptr)
        return {};
    // Writes 32-bit WAV with as many channels as the output, which has the input's channel count;
    // if this fails, the stream is still owned here and is freed.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned) output.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return {};
    // The writer now owns the stream, so ownership is let go here to keep it from being deleted
    // twice.
    stream.release();
    if (! writer->writeFromAudioSampleBuffer (output, 0, output.getNumSamples()))
        return {};
    // Destroying the writer flushes and closes the file before the temporary file is handed back.
    writer.reset();
    return temporary;
}

} // namespace

// The steps run in this order: parse and check the options, read or make the input, load the
// module, print the report for --info, set the bus layout, load the state, apply parameters,
// render, save the state, and only then replace the target files.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    juce::String pluginPath, inputPath, outputPath, loadStatePath, saveStatePath;
    bool info = false;
    std::optional<double> signalSeconds, sampleRate;
    int blockSize = 512;
    juce::StringPairArray parameterValues;
    juce::StringArray parameterOrder;

    // --help and --info take no value, and every other known option consumes the argument after
    // it.
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // The value is read ahead of the check, and it is empty when the option is the last
        // argument; the missing-value check below catches that case.
        const auto value = i + 1 < args.size() ? args[i + 1] : juce::String();
        if (a == "--help" || a == "-h") { printUsage(); return 0; }
        if (a == "--info") { info = true; continue; }
        if (! juce::StringArray { "--plugin", "--in", "--out", "--signal", "--rate", "--block", "--load-state", "--save-state", "--param" }.contains (a))
        {
            std::cerr << "qor-render: unknown option " << a << "\n";
            printUsage();
            return badInput;
        }
        if (i + 1 >= args.size())
            return refuse ("missing value after " + a);
        ++i;
        if (a == "--plugin") pluginPath = value;
        else if (a == "--in") inputPath = value;
        else if (a == "--out") outputPath = value;
        else if (a == "--load-state") loadStatePath = value;
        else if (a == "--save-state") saveStatePath = value;
        else if (a == "--signal")
        {
            signalSeconds = numberIn (value);
            if (! signalSeconds || *signalSeconds <= 0.0 || *signalSeconds > 3600.0)
                return refuse ("--signal takes a length in seconds above 0 and at most 3600, not '" + value + "'");
        }
        else if (a == "--rate")
        {
            sampleRate = numberIn (value);
            if (! sampleRate || *sampleRate < 8000.0 || *sampleRate > 384000.0)
                return refuse ("--rate takes a sample rate from 8000 to 384000 Hz, not '" + value + "'");
        }
        else if (a == "--block")
        {
            const auto block = numberIn (value);
            // The block size must be a whole number, so "512.5" or "0" is refused.
            if (! block || *block != std::floor (*block) || *block < 1.0 || *block > 65536.0)
                return refuse ("--block takes a whole number of samples from 1 to 65536, not '" + value + "'");
            blockSize = (int) *block;
        }
        else // --param
        {
            // The text is split at the first '=', so the value keeps any later '='. parameterOrder
            // keeps every occurrence, while parameterValues keeps the last value for each ID:
            // "--param gain=1 --param gain=2" sets gain to 2 twice.
            const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
            if (! value.containsChar ('=') || id.isEmpty())
                return refuse ("--param takes <id>=<value>, not '" + value + "'");
            parameterOrder.add (id);
            parameterValues.set (id, value.fromFirstOccurrenceOf ("=", false, false));
        }
    }

    // A render needs --out and exactly one source, and a source without --out is an error. Without
    // a render, --info or --save-state must be present; for example "--plugin m.vst3 --save-state
    // s.bin" saves the default state and renders nothing.
    const bool render = outputPath.isNotEmpty();
    const bool hasSource = inputPath.isNotEmpty() || signalSeconds.has_value();
    if (inputPath.isNotEmpty() && signalSeconds)
        return refuse ("give either --in or --signal, not both");
    if (pluginPath.isEmpty() || render != hasSource || ! (render || info || saveStatePath.isNotEmpty()))
    {
        printUsage();
        return badInput;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::AudioBuffer<float> input;
    // The rate defaults to 48000 Hz, and an input file's own rate replaces it; a --rate given with
    // a file must match the file's rate within 0.5 Hz.
    double rate = sampleRate.value_or (48000.0);
    if (inputPath.isNotEmpty())
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (cwd.getChildFile (inputPath)));
        if (reader == nullptr)
            return refuse ("cannot read " + inputPath + " as WAV, AIFF or FLAC audio");
        if (! (reader->sampleRate >= 8000.0 && reader->sampleRate <= 384000.0))
            return refuse (inputPath + " is at " + plain (reader->sampleRate) + " Hz; the sample rate must be 8000 to 384000 Hz");
        if (sampleRate && std::abs (*sampleRate - reader->sampleRate) > 0.5)
            return refuse (inputPath + " is at " + plain (reader->sampleRate) + " Hz; resample it or omit --rate");
        rate = reader->sampleRate;
        // The channel count is limited to 1 or 2: a mono file stays mono, and a file with more
        // channels is read into two.
        input.setSize ((int) juce::jlimit (1u, 2u, reader->numChannels), (int) reader->lengthInSamples);
        reader->read (&input, 0, (int) reader->lengthInSamples, 0, true, true);
    }
    else
    {
        // When there is no render, the input is a 2-channel buffer of zero length, which is never
        // processed.
        input = render ? makeTestSignal (rate, *signalSeconds) : juce::AudioBuffer<float> (2, 0);
    }

    const auto bundle = cwd.getChildFile (pluginPath);
    if (! bundle.exists())
        return refuse ("no module at " + pluginPath);
    juce::String error;
    auto hosted = qorhost::loadModule (bundle, rate, blockSize, error);
    if (hosted.instance == nullptr) { std::cerr << "qor-render: cannot load module: " << error << "\n"; return failed; }
    auto& plugin = *hosted.instance;
    // The product is found by the module's name, and the descriptor gives the parameter rows that
    // --param and --info rely on.
    const int productId = findProductByName (plugin.getName());
    const auto descriptor = qorsuite::describeProduct (productId);
    // --info returns before the layout, state and parameters are touched, so any --param,
    // --load-state or --save-state given with it is ignored.
    if (info)
    {
        printModuleReport (hosted, descriptor, rate, blockSize);
        return 0;
    }

    // The bus layout follows the input: one channel asks for mono in and out, and anything else
    // asks for stereo. If the module refuses the layout, the run ends with failed.
    const auto layout = input.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout buses;
    if (plugin.getBusCount (true) > 0)
        buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    if (! plugin.setBusesLayout (buses)) { std::cerr << "qor-render: the module refuses a " << layout.getDescription() << " layout\n"; return failed; }

    std::cout << plugin.getName() << " by " << hosted.description.manufacturerName << " " << hosted.description.version
              << ", " << input.getNumChannels() << " channel(s) at " << rate << " Hz, block " << blockSize << "\n";

    if (loadStatePath.isNotEmpty())
    {
        // A state saved through a host (what --save-state writes) or a preset
        // file; either must hold a state of this very product.
        juce::MemoryBlock file, moduleState;
        const auto stateFile = cwd.getChildFile (loadStatePath);
        if (! stateFile.existsAsFile() || ! stateFile.loadFileAsData (file) || file.isEmpty())
            return refuse ("cannot read the state file " + loadStatePath);
        // The bytes are first tried as a host-wrapped state, and otherwise they are taken as the
        // module's own state, as in a preset file.
        const bool hostForm = qorhost::moduleStateIn (file, moduleState);
        if (! hostForm)
            moduleState = file;
        // The size is capped at the largest int because the reader takes an int length.
        const auto document = qorsuite::Processor::readStateDocument (moduleState.getData(), (int) juce::jmin (moduleState.getSize(), (size_t) 0x7fffffff));
        if (document == nullptr || ! document->getTagName().equalsIgnoreCase ("QorState"))
            return refuse (loadStatePath + " is not a saved state or preset of a Qor product");
        // A document with no product attribute falls back to this product and is accepted.
        const int stateProduct = document->getIntAttribute ("product", productId);
        if (stateProduct != productId)
            return refuse (loadStatePath + " holds a state of " + productCalled (stateProduct) + ", not of " + productCalled (productId));
        // The module always receives the host form: a raw preset is wrapped by hostStateHolding,
        // and a host-form file is passed on unchanged.
        const auto hostState = hostForm ? file : qorhost::hostStateHolding (file);
        plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
        std::cout << "loaded state from " << loadStatePath << "\n";
    }

    const auto& hostedParameters = plugin.getParameters();
    for (const auto& id : parameterOrder)
    {
        // The ID is matched against the catalogue rows, whose indices are taken as the hosted
        // parameter indices, and "bypass" maps to the index after the last row.
        int row = -1;
        for (int i = 0; i < descriptor.count; ++i)
            if (id == descriptor.rows[i].id)
                row = i;
        if (row < 0 && id == "bypass")
            row = descriptor.count;
        // An ID is also refused when the module exposes fewer parameters than the row it maps to.
        if (row < 0 || row >= hostedParameters.size())
        {
            juce::StringArray known;
            for (int i = 0; i < descriptor.count; ++i)
                known.add (descriptor.rows[i].id);
            known.add ("bypass");
            return refuse (productCalled (productId) + " has no parameter '" + id + "'; its parameters are " + known.joinIntoString (", "));
        }
        auto* parameter = hostedParameters[row];
        auto text = parameterValues[id].trim();
        // Bypass accepts 0, 1, off or on in any case, and sends "1" or "0" as the text.
        if (row == descriptor.count)
        {
            const auto word = text.toLowerCase();
            if (word != "0" && word != "1" && word != "off" && word != "on")
                return refuse ("bypass takes 0 or 1 (off or on), not '" + text + "'");
            text = (word == "1" || word == "on") ? "1" : "0";
        }
        else
        {
            const auto& spec = descriptor.rows[row];
            const auto value = numberIn (text);
            if (! value)
                return refuse (juce::String (spec.id) + " takes a number from " + rangeOf (spec) + ", not '" + text + "'");
            // An out-of-range number is clamped with a warning: with a range of -24 to 24, a value
            // of 30 is used as 24, and the text sent becomes plain(24).
            const double used = juce::jlimit ((double) spec.min, (double) spec.max, *value);
            if (used != *value)
            {
                std::cerr << "qor-render: warning: " << spec.id << " " << text << " is outside " << rangeOf (spec) << "; using " << plain (used) << "\n";
                text = plain (used);
            }
        }
        // The module's own text conversion turns the text into a normalised value, and only a
        // non-finite result counts as failure.
        if (! qorhost::setParameterFromText (*parameter, text))
            return refuse ("cannot set " + id + " to " + text);
        // The value is echoed as the module now reports it, which shows any rounding or snapping
        // it applied.
        std::cout << "  " << parameter->getName (64) << " = " << parameter->getCurrentValueAsText() << "\n";
    }

    // Everything is written to temporary files first, so an error leaves no file behind.
    std::unique_ptr<juce::TemporaryFile> audioFile, stateFile;
    const auto outFile = cwd.getChildFile (outputPath);
    // The render comes after the state and parameters are set, so it hears them both.
    if (render && (audioFile = writeRender (plugin, input, rate, blockSize, outFile)) == nullptr)
    {
        std::cerr << "qor-render: cannot write " << outputPath << "\n";
        return failed;
    }

    juce::MemoryBlock state;
    const auto savedFile = cwd.getChildFile (saveStatePath);
    // The state is read after the render, so it is the state the module has once processing is
    // done.
    if (saveStatePath.isNotEmpty())
    {
        plugin.getStateInformation (state);
        stateFile = std::make_unique<juce::TemporaryFile> (savedFile);
        // An empty state counts as a failure to write.
        if (state.isEmpty() || ! stateFile->getFile().replaceWithData (state.getData(), state.getSize()))
        {
            std::cerr << "qor-render: cannot write state to " << saveStatePath << "\n";
            return failed;
        }
    }

    // The targets are replaced only after both temporary files have been written in full, the
    // audio first and then the state.
    if (audioFile != nullptr)
    {
        if (! audioFile->overwriteTargetFileWithTemporary())
        {
            std::cerr << "qor-render: cannot write " << outputPath << "\n";
            return failed;
        }
        std::cout << "wrote " << outFile.getFullPathName() << "\n";
    }
    if (stateFile != nullptr)
    {
        if (! stateFile->overwriteTargetFileWithTemporary())
        {
            std::cerr << "qor-render: cannot write state to " << saveStatePath << "\n";
            return failed;
        }
        std::cout << "saved state (" << (int) state.getSize() << " bytes) to " << savedFile.getFullPathName() << "\n";
    }
    // The temporary files are already moved onto their targets by this point.
    return 0;
}
