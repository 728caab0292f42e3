// Loads the built module through the framework's VST3 hosting, exactly as a DAW would.
#include "core/Catalog.h"
#include "core/Processor.h"
#include "tools/hosting/HostedModule.h"
#include "tools/hosting/MessagePump.h"

#include "BuiltModules.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/base/ipluginbase.h>
#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>
#include <set>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

std::string productName (const ::testing::TestParamInfo<BuiltModule>& info)
{
    return "Product" + std::to_string (info.param.productId);
}

juce::AudioBuffer<float> programme (int length)
{
    juce::AudioBuffer<float> signal (2, length);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        signal.setSample (0, i, (float) (0.8 * std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * t) + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 5000.0 * t)));
        signal.setSample (1, i, (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t)));
    }
    return signal;
}

// The same render done in-process, straight through the processor.
juce::AudioBuffer<float> renderInProcess (int productId, const juce::AudioBuffer<float>& input, const juce::StringPairArray& naturalValues = {},
                                          const juce::MidiBuffer& events = {})
{
    qorsuite::Processor processor (productId);
    for (const auto& id : naturalValues.getAllKeys())
    {
        auto* parameter = processor.getParameterState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (naturalValues[id].getFloatValue()));
    }
    processor.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, output.getNumSamples() - start);
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, n);
        midi.clear();
        midi.addEvents (events, start, n, -start);
        processor.processBlock (view, midi);
    }
    return output;
}

const BuiltModule* findBuiltModule (int productId)
{
    for (const auto& module : builtModules)
        if (module.productId == productId)
            return &module;
    return nullptr;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

struct HostedFixture : ::testing::TestWithParam<BuiltModule>
{
    qorhost::HostedModule hosted;
    int productId = GetParam().productId;
    juce::File bundle { GetParam().bundlePath };

    void SetUp() override
    {
        juce::String error;
        hosted = qorhost::loadModule (bundle, rate, blockSize, error);
        ASSERT_NE (hosted.instance, nullptr) << error;
    }

    void playInstrument();
};
} // namespace

TEST_P (HostedFixture, IdentityComesFromTheCatalog)
{
    const auto descriptor = qorsuite::describeProduct (productId);
    const auto& d = hosted.description;
    EXPECT_EQ (d.name, juce::String ("Qor ") + descriptor.name);
    EXPECT_EQ (hosted.instance->getName(), d.name);
    EXPECT_EQ (d.manufacturerName, "Qor Audio");
    EXPECT_EQ (d.version, "0.4.0");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.isInstrument, qorsuite::describeProduct (productId).traits.instrument);
    EXPECT_EQ (d.category, qorsuite::describeProduct (productId).traits.instrument ? "Instrument|Synth" : "Fx");
    EXPECT_EQ (bundle.getFileName(), d.name.replaceCharacters ("/\\:*?\"<>|", "---------") + ".vst3");
    // The class identifier embeds the manufacturer and plug-in codes.
    EXPECT_TRUE (d.createIdentifierString().isNotEmpty());
}

TEST_P (HostedFixture, ParametersMatchTheCatalogRows)
{
    const auto descriptor = qorsuite::describeProduct (productId);
    const auto& parameters = hosted.instance->getParameters();
    // Modules that take MIDI add the framework's controller parameters after ours:
    // VST3 carries controllers such as the sustain pedal only that way.
    if (qorsuite::describeProduct (productId).traits.instrument)
        ASSERT_GE (parameters.size(), descriptor.count + 1);
    else
        ASSERT_EQ (parameters.size(), descriptor.count + 1);

    const auto text = [] (float v) { return juce::String (v, 3); };
    for (int i = 0; i < descriptor.count; ++i)
    {
        const auto& row = descriptor.rows[i];
        auto* parameter = parameters[i];
        SCOPED_TRACE (row.id);
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_EQ (parameter->getText (0.0f, 100), text (row.min));
        EXPECT_EQ (parameter->getText (1.0f, 100), text (row.max));
        // The framework snaps defaults to the 0.001 grid in single precision.
        const float tolerance = std::max (0.0015f, std::abs (row.defaultValue) * 1e-6f);
        EXPECT_NEAR (parameter->getText (parameter->getDefaultValue(), 100).getFloatValue(), row.defaultValue, tolerance);
        EXPECT_NEAR (parameter->getCurrentValueAsText().getFloatValue(), row.defaultValue, tolerance);

        const bool skewed = juce::String (row.units) == "Hz" || juce::String (row.units) == "ms";
        const juce::NormalisableRange<float> expected (row.min, row.max, 0.001f, skewed ? 0.45f : 1.0f);
        // The host's normalised values are doubles; allow one step of the 0.001 grid.
        EXPECT_NEAR (parameter->getText (0.5f, 100).getFloatValue(), expected.convertFrom0to1 (0.5f), 0.0011f);
    }
    auto* bypass = parameters[descriptor.count];
    EXPECT_EQ (bypass->getName (100), "Bypass");
    EXPECT_EQ (bypass->getDefaultValue(), 0.0f);
    EXPECT_EQ (hosted.instance->getBypassParameter(), bypass);
}

TEST_P (HostedFixture, BusesLatencyAndTail)
{
    auto& plugin = *hosted.instance;
    const bool instrument = qorsuite::describeProduct (productId).traits.instrument;
    ASSERT_EQ (plugin.getBusCount (false), 1);
    EXPECT_EQ (plugin.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin.getBusCount (true), instrument ? 0 : 1);

    juce::AudioProcessor::BusesLayout stereo, mono, mixed;
    if (! instrument)
    {
        EXPECT_EQ (plugin.getBus (true, 0)->getName(), "Input");
        stereo.inputBuses.add (juce::AudioChannelSet::stereo());
        mono.inputBuses.add (juce::AudioChannelSet::mono());
        mixed.inputBuses.add (juce::AudioChannelSet::stereo());
    }
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    mixed.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_TRUE (plugin.checkBusesLayoutSupported (stereo));
    EXPECT_TRUE (plugin.checkBusesLayoutSupported (mono));
    if (! instrument)
    {
        EXPECT_FALSE (plugin.checkBusesLayoutSupported (mixed));
    }

    plugin.prepareToPlay (rate, blockSize);
    qorsuite::Processor reference (productId);
    reference.prepareToPlay (rate, blockSize);
    // The module announces its latency once prepared; give the notice time to arrive.
    for (int waited = 0; waited < 2000 && plugin.getLatencySamples() != reference.getLatencySamples(); waited += 20)
        qorhost::pumpMessages (20);
    EXPECT_EQ (plugin.getLatencySamples(), reference.getLatencySamples());
    EXPECT_NEAR (plugin.getTailLengthSeconds(), qorsuite::describeProduct (productId).traits.tailSeconds, 1.0 / rate);
    plugin.releaseResources();
}

namespace
{
// A short performance: a chord, the wheel up and back, the pedal holding the
// chord past its note-offs, and a note after the pedal lifts. Notes fall inside
// blocks; the wheel and the pedal on block starts, because the framework's VST3
// host turns controllers into parameter changes at the start of their block.
// The drum kit plays kick, snare and hat instead.
juce::MidiBuffer performance (int productId, bool withPedal, bool withBend)
{
    const bool drums = productId == 61;
    const int first = drums ? 36 : 60, second = drums ? 38 : 64, last = drums ? 42 : 67;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, first, (juce::uint8) 100), 1000);
    midi.addEvent (juce::MidiMessage::noteOn (1, second, (juce::uint8) 80), 1500);
    if (withBend)
    {
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 23 * blockSize);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 0), 31 * blockSize);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192), 35 * blockSize);
    }
    if (withPedal)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 39 * blockSize);
    midi.addEvent (juce::MidiMessage::noteOff (1, first), 12001);
    midi.addEvent (juce::MidiMessage::noteOff (1, second), 12503);
    if (withPedal)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 117 * blockSize);
    midi.addEvent (juce::MidiMessage::noteOn (1, last, (juce::uint8) 127), 52001);
    midi.addEvent (juce::MidiMessage::noteOff (1, last), 56003);
    return midi;
}

double rmsOf (const juce::AudioBuffer<float>& buffer, int from, int length)
{
    return buffer.getRMSLevel (0, from, length);
}
} // namespace

// An instrument takes MIDI and no audio, sends no MIDI, and plays the notes,
// bends and pedal a host sends through the VST3 interface exactly as the
// processor plays them in-process.
void HostedFixture::playInstrument()
{
    auto& plugin = *hosted.instance;
    EXPECT_TRUE (plugin.acceptsMidi());
    EXPECT_FALSE (plugin.producesMidi());
    EXPECT_EQ (plugin.getTotalNumInputChannels(), 0);

    plugin.prepareToPlay (rate, blockSize);
    const juce::AudioBuffer<float> silence = [] {
        juce::AudioBuffer<float> b (2, 64000);
        b.clear();
        return b;
    }();
    const auto events = performance (productId, true, true);
    const auto hostedOutput = qorhost::renderThrough (plugin, silence, blockSize, events);
    plugin.releaseResources();

    const auto expected = renderInProcess (productId, silence, {}, events);
    EXPECT_EQ (largestDifference (hostedOutput, expected), 0.0f);

    // It sounds; the bend and the pedal arrived and changed what it played
    // (drum hits follow neither: they are one-shots at the kit's own pitch).
    EXPECT_GT (rmsOf (hostedOutput, 2000, 4000), 0.003f);
    if (productId == 61)
    {
        EXPECT_GT (rmsOf (hostedOutput, 52100, 2000), 0.003f);
        return;
    }
    EXPECT_GT (largestDifference (hostedOutput, renderInProcess (productId, silence, {}, performance (productId, true, false))), 0.01f) << "the bend";
    const auto withoutPedal = renderInProcess (productId, silence, {}, performance (productId, false, true));
    EXPECT_GT (rmsOf (hostedOutput, 26000, 4000), 0.003f) << "held by the pedal";
    EXPECT_LT (rmsOf (withoutPedal, 26000, 4000), 1e-4f) << "released without it";
    // Let go when the pedal lifts (0.3 s release): silent before the last note.
    EXPECT_LT (rmsOf (hostedOutput, 47000, 4000), 1e-5f);
    EXPECT_GT (rmsOf (hostedOutput, 53000, 2000), 0.003f);
}

TEST_P (HostedFixture, AudioComesOutAsTheEngineComputesIt)
{
    if (qorsuite::describeProduct (productId).traits.instrument)
    {
        playInstrument();
        return;
    }
    auto& plugin = *hosted.instance;
    plugin.prepareToPlay (rate, blockSize);
    const auto input = programme (24000);
    const auto hostedOutput = qorhost::renderThrough (plugin, input, blockSize);
    plugin.releaseResources();

    const auto expected = renderInProcess (productId, input);
    EXPECT_EQ (largestDifference (hostedOutput, expected), 0.0f);
    if (productId == 25)
    {
        EXPECT_GT (largestDifference (hostedOutput, input), 0.05f) << "the module must not be a pass-through";
    }
}

TEST (RenderTool, RendersAWavFileWithParametersInNaturalUnits)
{
    const auto* coilMantle = findBuiltModule (25);
    if (coilMantle == nullptr)
        GTEST_SKIP() << "uses Coil Mantle's parameters; not built here";
    const juce::File bundle (coilMantle->bundlePath);

    const auto folder = juce::File::createTempFile ("qor-render");
    ASSERT_TRUE (folder.createDirectory());
    const auto inFile = folder.getChildFile ("in.wav");
    const auto outFile = folder.getChildFile ("out.wav");
    const auto input = programme (9600);
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (inFile.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer (input, 0, input.getNumSamples());
    }

    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (juce::StringArray { QOR_RENDER_TOOL_PATH, "--plugin", bundle.getFullPathName(), "--in", inFile.getFullPathName(),
                                                  "--out", outFile.getFullPathName(), "--block", "256", "--param", "drive=18", "--param", "damp=3000" }));
    const auto report = tool.readAllProcessOutput();
    ASSERT_TRUE (tool.waitForProcessToFinish (60000)); // the exit status is known only once it is reaped
    ASSERT_EQ (tool.getExitCode(), 0u) << report;
    EXPECT_TRUE (report.contains ("Drive = 18.000")) << report;
    EXPECT_TRUE (report.contains ("output: peak")) << report;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (outFile));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> rendered (2, (int) reader->lengthInSamples);
    reader->read (&rendered, 0, rendered.getNumSamples(), 0, true, true);
    reader.reset();

    juce::StringPairArray values;
    values.set ("drive", "18");
    values.set ("damp", "3000");
    EXPECT_EQ (largestDifference (rendered, renderInProcess (25, input, values)), 0.0f);
    folder.deleteRecursively();
}

// qor-render's state files are how states are carried between builds (Linux and
// Windows), so a state it writes must restore every setting it was written with.
TEST (RenderTool, StateFilesCarryEverySetting)
{
    const auto* coilMantle = findBuiltModule (25);
    if (coilMantle == nullptr)
        GTEST_SKIP() << "uses Coil Mantle's parameters; not built here";

    const auto folder = juce::File::createTempFile ("qor-state");
    ASSERT_TRUE (folder.createDirectory());
    const auto path = [&folder] (const char* name) { return folder.getChildFile (name).getFullPathName(); };
    const auto run = [&] (const juce::StringArray& options)
    {
        juce::StringArray command { QOR_RENDER_TOOL_PATH, "--plugin", coilMantle->bundlePath };
        command.addArray (options);
        juce::ChildProcess tool;
        EXPECT_TRUE (tool.start (command));
        const auto report = tool.readAllProcessOutput();
        EXPECT_TRUE (tool.waitForProcessToFinish (60000));
        EXPECT_EQ (tool.getExitCode(), 0u) << report;
        return report;
    };
    const auto load = [] (const juce::String& file)
    {
        juce::MemoryBlock data;
        juce::File (file).loadFileAsData (data);
        return data;
    };

    run ({ "--param", "drive=18.5", "--param", "damp=2500", "--param", "mix=0.25", "--save-state", path ("set.state") });
    run ({ "--save-state", path ("default.state") });
    run ({ "--load-state", path ("set.state"), "--save-state", path ("reloaded.state") });
    EXPECT_GT (load (path ("set.state")).getSize(), 0u);
    EXPECT_NE (load (path ("set.state")), load (path ("default.state")));
    EXPECT_EQ (load (path ("reloaded.state")), load (path ("set.state")));

    // A --param given with --load-state overrides the loaded value.
    const auto report = run ({ "--load-state", path ("set.state"), "--param", "drive=3", "--save-state", path ("changed.state") });
    EXPECT_TRUE (report.contains ("Drive = 3.000")) << report;
    EXPECT_NE (load (path ("changed.state")), load (path ("set.state")));

    // Rendering from the state sounds like rendering with the settings themselves.
    run ({ "--signal", "0.25", "--out", path ("direct.wav"), "--param", "drive=18.5", "--param", "damp=2500", "--param", "mix=0.25" });
    run ({ "--signal", "0.25", "--out", path ("restored.wav"), "--load-state", path ("set.state") });
    run ({ "--signal", "0.25", "--out", path ("default.wav") });
    EXPECT_EQ (load (path ("restored.wav")), load (path ("direct.wav")));
    EXPECT_NE (load (path ("default.wav")), load (path ("direct.wav")));
    folder.deleteRecursively();
}

TEST_P (HostedFixture, StateSavedThroughTheHostRestoresInAFreshInstance)
{
    juce::String error;
    auto& first = hosted;
    auto& parameters = first.instance->getParameters();
    for (int i = 0; i < qorsuite::describeProduct (productId).count; ++i)
        parameters[i]->setValueNotifyingHost (0.1f + 0.8f * (float) i / (float) parameters.size());
    juce::MemoryBlock state;
    first.instance->getStateInformation (state);

    auto second = qorhost::loadModule (bundle, rate, blockSize, error);
    ASSERT_NE (second.instance, nullptr) << error;
    second.instance->setStateInformation (state.getData(), (int) state.getSize());
    // What the plug-in holds comes back exactly: the fresh instance saves the same document.
    juce::MemoryBlock again;
    second.instance->getStateInformation (again);
    EXPECT_EQ (again, state);
    // Our parameters only: the framework's controller parameters are not state. The
    // host shows the first instance's values as it set them and the second's as the
    // plug-in reports them back, both through the framework's single-precision skewed
    // normalisation, which for a few values lands one 0.001 step apart.
    const int ours = qorsuite::describeProduct (productId).count + 1;
    for (int i = 0; i < ours; ++i)
    {
        const auto restored = second.instance->getParameters()[i]->getCurrentValueAsText();
        const auto original = parameters[i]->getCurrentValueAsText();
        if (restored != original)
            EXPECT_NEAR (restored.getDoubleValue(), original.getDoubleValue(), 0.0011) << i << ": " << restored << " for " << original;
    }
}

// Hosts file a module under the class identifier of its factory; the framework
// builds it from the manufacturer's and the plug-in's codes, so every product's
// differs and none changes when a module is rebuilt.
TEST (Vst3Modules, ClassIdentifiersCarryTheCodesAndDiffer)
{
    std::set<std::string> seen;
    for (const auto& module : builtModules)
    {
        SCOPED_TRACE (module.bundlePath);
        const auto libraries = juce::File (module.bundlePath).getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");
        ASSERT_EQ (libraries.size(), 1);
        void* library = dlopen (libraries[0].getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (library, nullptr) << dlerror();
        using GetFactory = Steinberg::IPluginFactory* (*) ();
        const auto getFactory = reinterpret_cast<GetFactory> (dlsym (library, "GetPluginFactory"));
        ASSERT_NE (getFactory, nullptr);
        auto* factory = getFactory();
        ASSERT_NE (factory, nullptr);
        ASSERT_GE (factory->countClasses(), 1);
        Steinberg::PClassInfo info {};
        ASSERT_EQ (factory->getClassInfo (0, &info), Steinberg::kResultOk);
        const std::string identifier (info.cid, info.cid + 16);
        EXPECT_EQ (identifier.substr (8, 4), "Qorz");
        EXPECT_EQ (identifier.substr (12, 4), "Qv" + juce::String (module.productId).paddedLeft ('0', 2).toStdString());
        EXPECT_STREQ (info.name, (juce::String ("Qor ") + qorsuite::describeProduct (module.productId).name).toRawUTF8());
        EXPECT_TRUE (seen.insert (identifier).second) << "two modules share a class identifier";
        factory->release();
        dlclose (library);
    }
}

INSTANTIATE_TEST_SUITE_P (Modules, HostedFixture, ::testing::ValuesIn (builtModules), productName);
