// The command-line tools as a new user tries them: every bad command line gets
// exit status 2 and a message that says what is wrong, and writes nothing.
#include "core/Processor.h"
#include "tests/core/HostileDocuments.h"

#include "BuiltModules.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

namespace
{
// Runs the render and impulse-response tools as child processes with bad, out-of-range and valid
// command lines, and checks the exit status, the printed message and which files appear. runTool
// starts a tool and collects its combined output and exit code. Scratch gives each test a
// temporary folder whose paths are passed to the tools and removed with it, and writeWav and
// writeState prepare input audio and saved states in-process. Every refused command line must exit
// with 2, print the expected message and leave no output or state file behind. Clamped values and
// presets must still succeed.
struct Outcome
{
    unsigned exitCode;
    juce::String output; // standard output and error together
};

Outcome runTool (const juce::StringArray& command)
{
    juce::ChildProcess tool;
    if (! tool.start (command))
        return { 255u, "could not start " + command[0] };
    // Reads until the tool closes its output, so the collected text is complete before the wait.
    const auto output = tool.readAllProcessOutput();
    // The exit status is only known once the process has been reaped.
    if (! tool.waitForProcessToFinish (60000))
        return { 254u, output + " (still running)" };
    return { tool.getExitCode(), output };
}

struct Scratch
{
    // createTempFile names a file that does not exist yet. The constructor makes a folder of that
    // name, and the destructor removes it together with everything the tools wrote into it.
    juce::File folder = juce::File::createTempFile ("qor-tools");
    Scratch() { folder.createDirectory(); }
    ~Scratch() { folder.deleteRecursively(); }
    // Gives a path inside the folder whether or not the file exists, so a test can name outputs
    // that must not appear.
    juce::String operator[] (const char* name) const { return folder.getChildFile (name).getFullPathName(); }
};

void writeWav (const juce::String& path, double rate, int channels, int length)
{
    juce::AudioBuffer<float> audio (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (c, i, 0.25f * std::sin (0.03f * (float) (i + 7 * c)) * std::exp (-0.002f * (float) i));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (juce::File (path).createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned) channels, 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    // Once the writer exists it owns the stream, so the unique_ptr gives it up. If no writer could
    // be made, the ASSERT returns and the stream is still deleted here.
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, length);
}

void writeState (const juce::String& path, int productId, const char* parameter = nullptr, float natural = 0.0f)
{
    qorsuite::Processor processor (productId);
    if (parameter != nullptr)
    {
        auto* p = processor.getParameterState().getParameter (parameter);
        // The value is given in the parameter's own units and mapped to 0 to 1, so damp 2500 is
        // saved as 2500 Hz.
        p->setValueNotifyingHost (p->convertTo0to1 (natural));
    }
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    juce::File (path).replaceWithData (state.getData(), state.getSize());
}

// Returns product 25's built module, or null when that module was not built, in which case the
// tests that use it are skipped.
const BuiltModule* coilMantle()
{
    for (const auto& module : builtModules)
        if (module.productId == 25)
            return &module;
    return nullptr;
}
} // namespace

TEST (ToolInput, RenderRefusesBadCommandLinesAndWritesNothing)
{
    const auto* module = coilMantle();
    if (module == nullptr)
        GTEST_SKIP() << "uses Coil Mantle's parameters; not built here";
    Scratch s;
    writeWav (s["in.wav"], 48000.0, 2, 4800);
    juce::File (s["not-a-state.txt"]).replaceWithText ("just some notes\n");
    // A preset of product 24 checks that the tool refuses a state belonging to another product.
    writeState (s["glow.qorpreset"], 24);
    const auto hostile = qortest::hostileDocuments (25)[4]; // nesting behind a comment
    juce::File (s["hostile.state"]).replaceWithData (hostile.bytes.getData(), hostile.bytes.getSize());

    struct Case
    {
        juce::StringArray arguments;
        juce::String message;
    };
    const juce::String signal = "--signal", brief = "0.05";
    const Case cases[] {
        { { signal, brief, "--param", "drive=abc" }, "drive takes a number from 0 to 30 dB, not 'abc'" },
        { { signal, brief, "--param", "drive=" }, "drive takes a number from 0 to 30 dB, not ''" },
        { { signal, brief, "--param", "drive=nan" }, "drive takes a number from 0 to 30 dB, not 'nan'" },
        { { signal, brief, "--param", "damp=3kHz" }, "damp takes a number from 1000 to 18000 Hz, not '3kHz'" },
        { { signal, brief, "--param", "mix=0,5" }, "mix takes a number from 0 to 1, not '0,5'" },
        { { signal, brief, "--param", "nosuch=1" }, "Qor Coil Mantle (25) has no parameter 'nosuch'; its parameters are drive, low, damp, output, mix, bypass" },
        { { signal, brief, "--param", "drive" }, "--param takes <id>=<value>, not 'drive'" },
        { { signal, brief, "--param", "bypass=2" }, "bypass takes 0 or 1 (off or on), not '2'" },
        { { signal, brief, "--rate", "0" }, "--rate takes a sample rate from 8000 to 384000 Hz, not '0'" },
        { { signal, brief, "--rate", "-5" }, "--rate takes a sample rate from 8000 to 384000 Hz, not '-5'" },
        { { signal, brief, "--rate", "5000000" }, "--rate takes a sample rate from 8000 to 384000 Hz, not '5000000'" },
        { { signal, brief, "--rate", "48k" }, "--rate takes a sample rate from 8000 to 384000 Hz, not '48k'" },
        { { signal, brief, "--block", "0" }, "--block takes a whole number of samples from 1 to 65536, not '0'" },
        { { signal, brief, "--block", "1.5" }, "--block takes a whole number of samples from 1 to 65536, not '1.5'" },
        { { signal, "0" }, "--signal takes a length in seconds above 0 and at most 3600, not '0'" },
        { { signal, "-1" }, "--signal takes a length in seconds above 0 and at most 3600, not '-1'" },
        { { signal, "1e9" }, "--signal takes a length in seconds above 0 and at most 3600, not '1e9'" },
        { { signal, brief, "--load-state", s["not-a-state.txt"] }, "not-a-state.txt is not a saved state or preset of a Qor product" },
        { { signal, brief, "--load-state", s["hostile.state"] }, "hostile.state is not a saved state or preset of a Qor product" },
        { { signal, brief, "--load-state", s["missing.state"] }, "cannot read the state file" },
        { { signal, brief, "--load-state", s["glow.qorpreset"] }, "holds a state of Qor Glow Hearth (24), not of Qor Coil Mantle (25)" },
        { { "--in", s["missing.wav"] }, "cannot read " + s["missing.wav"] + " as WAV, AIFF or FLAC audio" },
        { { "--in", s["in.wav"], "--rate", "44100" }, "is at 48000 Hz; resample it or omit --rate" },
        { { "--in", s["in.wav"], signal, brief }, "give either --in or --signal, not both" },
        { { signal, brief, "--bogus", "1" }, "unknown option --bogus" },
        { { signal, brief, "--plugin", s["nowhere.vst3"] }, "no module at " + s["nowhere.vst3"] },
    };
    for (const auto& c : cases)
    {
        // Every command names the module, then the case's arguments, then an output file and a
        // state file. A tool that wrote anything before refusing would leave one of these behind.
        juce::StringArray command { QOR_RENDER_TOOL_PATH, "--plugin", module->bundlePath };
        command.addArray (c.arguments);
        command.addArray ({ "--out", s["out.wav"], "--save-state", s["saved.state"] });
        const auto outcome = runTool (command);
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        // Exit status 2 is the tools' bad-input code; 1 would mean the machine failed instead.
        EXPECT_EQ (outcome.exitCode, 2u) << outcome.output;
        EXPECT_TRUE (outcome.output.contains (c.message)) << outcome.output;
        // Checked after every case, so a file written by any one case fails that very case.
        EXPECT_FALSE (juce::File (s["out.wav"]).exists());
        EXPECT_FALSE (juce::File (s["saved.state"]).exists());
    }
}

// A value outside a parameter's range is used at the nearest end, and the
// tool says so; a preset of the product loads like a saved state.
TEST (ToolInput, RenderClampsWithAWarningAndLoadsPresets)
{
    const auto* module = coilMantle();
    if (module == nullptr)
        GTEST_SKIP() << "uses Coil Mantle's parameters; not built here";
    Scratch s;
    writeState (s["bright.qorpreset"], 25, "damp", 2500.0f);

    struct Case
    {
        const char* setting;
        const char* warning;
        const char* used;
    };
    // Each case sets a value beyond one end of the range and expects both the warning and the
    // printed "Name = value" line at that end: drive=99999 is used as 30.
    const Case cases[] {
        { "drive=99999", "warning: drive 99999 is outside 0 to 30 dB; using 30", "Drive = 30.000" },
        { "drive=-5", "warning: drive -5 is outside 0 to 30 dB; using 0", "Drive = 0.000" },
        { "damp=10", "warning: damp 10 is outside 1000 to 18000 Hz; using 1000", "Damping = 1000.000" },
    };
    for (const auto& c : cases)
    {
        const auto outcome = runTool ({ QOR_RENDER_TOOL_PATH, "--plugin", module->bundlePath, "--signal", "0.05", "--param", c.setting,
                                        "--out", s["out.wav"] });
        SCOPED_TRACE (c.setting);
        EXPECT_EQ (outcome.exitCode, 0u) << outcome.output;
        EXPECT_TRUE (outcome.output.contains (c.warning)) << outcome.output;
        EXPECT_TRUE (outcome.output.contains (c.used)) << outcome.output;
        // The output must exist for the delete to succeed, and deleting it lets the next case show
        // again that it writes one.
        EXPECT_TRUE (juce::File (s["out.wav"]).deleteFile());
    }

    // In range, nothing to warn about.
    auto outcome = runTool ({ QOR_RENDER_TOOL_PATH, "--plugin", module->bundlePath, "--param", "drive=29.5", "--save-state", s["direct.state"] });
    EXPECT_EQ (outcome.exitCode, 0u) << outcome.output;
    EXPECT_FALSE (outcome.output.contains ("warning")) << outcome.output;

    // The preset set damp to 2500. The state saved after loading it must equal, byte for byte, the
    // state saved after setting damp=2500 directly.
    outcome = runTool ({ QOR_RENDER_TOOL_PATH, "--plugin", module->bundlePath, "--load-state", s["bright.qorpreset"], "--save-state", s["from-preset.state"] });
    EXPECT_EQ (outcome.exitCode, 0u) << outcome.output;
    outcome = runTool ({ QOR_RENDER_TOOL_PATH, "--plugin", module->bundlePath, "--param", "damp=2500", "--save-state", s["from-param.state"] });
    EXPECT_EQ (outcome.exitCode, 0u) << outcome.output;
    juce::MemoryBlock fromPreset, fromParameter;
    juce::File (s["from-preset.state"]).loadFileAsData (fromPreset);
    juce::File (s["from-param.state"]).loadFileAsData (fromParameter);
    EXPECT_GT (fromPreset.getSize(), 0u);
    EXPECT_EQ (fromPreset, fromParameter) << "the preset's setting reached the module";
}

TEST (ToolInput, ImpulseToolRefusesBadCommandLinesAndWritesNothing)
{
    Scratch s;
    // A 300-sample mono file at 48 kHz serves as a valid impulse response.
    writeWav (s["ir.wav"], 48000.0, 1, 300);
    // Text in a file named .wav must be refused as audio, not accepted because of its name.
    juce::File (s["text.wav"]).replaceWithText ("RIFF, but no audio in here\n");

    struct Case
    {
        juce::StringArray arguments;
        juce::String message;
    };
    const juce::String invalid = "Choose a valid WAV, AIFF or FLAC impulse response.";
    // The arguments are product, rate and impulse file, and the output path is appended to each
    // case's command.
    const Case cases[] {
        { { "25", "48000", s["ir.wav"] }, "Qor Coil Mantle (25) loads no impulse response; only Qor Speaker Den (53) does" },
        { { "999", "48000", s["ir.wav"] }, "Qor Unknown Instrument (999) loads no impulse response; only Qor Speaker Den (53) does" },
        { { "5x3", "48000", s["ir.wav"] }, "the product ID must be a whole number, not '5x3'" },
        { { "-53", "48000", s["ir.wav"] }, "the product ID must be a whole number, not '-53'" },
        { { "53", "0", s["ir.wav"] }, "the rate must be 8000 to 384000 Hz, not '0'" },
        { { "53", "48000x", s["ir.wav"] }, "the rate must be 8000 to 384000 Hz, not '48000x'" },
        { { "53", "1e6", s["ir.wav"] }, "the rate must be 8000 to 384000 Hz, not '1e6'" },
        { { "53", "48000", s["text.wav"] }, "cannot load " + s["text.wav"] + " as an impulse response: " + invalid },
        { { "53", "48000", s["missing.wav"] }, "cannot load " + s["missing.wav"] + " as an impulse response: " + invalid },
    };
    for (const auto& c : cases)
    {
        juce::StringArray command { QOR_IR_TOOL_PATH };
        command.addArray (c.arguments);
        command.add (s["out.state"]);
        const auto outcome = runTool (command);
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        EXPECT_EQ (outcome.exitCode, 2u) << outcome.output;
        EXPECT_TRUE (outcome.output.contains (c.message)) << outcome.output;
        EXPECT_FALSE (juce::File (s["out.state"]).exists());
    }

    // With the output path missing, the tool prints its usage and exits with 2.
    const auto usage = runTool ({ QOR_IR_TOOL_PATH, "53", "48000" });
    EXPECT_EQ (usage.exitCode, 2u);
    EXPECT_TRUE (usage.output.contains ("usage: qor-ir")) << usage.output;

    // The same file for the cabinet product is loaded.
    const auto loaded = runTool ({ QOR_IR_TOOL_PATH, "53", "48000", s["ir.wav"], s["out.state"] });
    EXPECT_EQ (loaded.exitCode, 0u) << loaded.output;
    juce::MemoryBlock state;
    ASSERT_TRUE (juce::File (s["out.state"]).loadFileAsData (state));
    // Looks for a cabinetIR attribute in the saved state's text, which shows the impulse response
    // was stored.
    EXPECT_NE (std::string (static_cast<const char*> (state.getData()), state.getSize()).find ("cabinetIR=\""), std::string::npos);
}
