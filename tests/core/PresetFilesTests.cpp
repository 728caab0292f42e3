/*
 * Tests preset files and cabinet impulse-response files through FileResultHandler, the callback a
 * file dialog hands its chosen file to. Session prepares a Processor at 48 kHz, opens its editor,
 * and builds handlers on that editor that record each user message as "title / text" instead of
 * showing it. ScratchFolder gives each test an empty folder, and the impulse-response tests write
 * WAV, AIFF and FLAC files into it with JUCE writers or build WAV bytes by hand. Every refused
 * file must leave the earlier state untouched and show exactly one message. Cancelling, a missing
 * file or a closed editor must show nothing and change nothing.
 */
#include "core/PresetFiles.h"
#include "core/Processor.h"
#include "engines/colour/ColourEngine.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <random>

using namespace qorsuite;

namespace
{
struct ScratchFolder
{
    // createTempFile only yields a fresh, unused path; the constructor turns it into a directory
    // and the destructor removes it with everything inside.
    juce::File folder = juce::File::createTempFile ("qor-presets");
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
    juce::File operator[] (const char* name) const { return folder.getChildFile (name); }
};

// A processor with its window open and a recorder in place of the message box.
struct Session
{
    // The processor is prepared before the editor is created; a prepare at another rate later in a
    // test re-converts any loaded response.
    explicit Session (int productId) : processor (productId)
    {
        processor.prepareToPlay (48000.0, 256);
        editor.reset (processor.createEditor());
    }

    FileResultHandler handler (FileAction action)
    {
        // Joining title and text lets a test compare everything shown against a single string per
        // message.
        return FileResultHandler (*editor, action, [this] (const UserMessage& m) { shown.add (juce::String (m.title) + " / " + m.text); });
    }

    // Takes the value in the parameter's own units and converts it to 0..1 through the parameter's
    // range before notifying the host.
    void set (const char* id, float natural)
    {
        auto* parameter = processor.getParameterState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (natural));
    }

    // The normalised value of every parameter in processor order, so comparing two vectors
    // compares the whole state at once.
    std::vector<float> values()
    {
        std::vector<float> v;
        for (auto* parameter : processor.getParameters())
            v.push_back (parameter->getValue());
        return v;
    }

    Processor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::StringArray shown;
};

const juce::String wrongPreset = "Wrong preset / Choose a preset for this Qor product.";
} // namespace

TEST (PresetFiles, SaveAndLoadRestoreEveryValue)
{
    ScratchFolder scratch;
    Session source (25);
    std::mt19937 random (9);
    // The seed is fixed at 9, so every parameter gets a known normalised value between 0 and 1,
    // different from its default.
    for (auto* parameter : source.processor.getParameters())
        parameter->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));
    // Bypass is switched on as well, so the round trip must carry it too.
    source.processor.getBypassParameter()->setValueNotifyingHost (1.0f);
    // The name has no extension; saving adds .qorpreset, which the next line checks.
    source.handler (FileAction::SavePreset) (scratch["bright"]);
    ASSERT_TRUE (scratch["bright.qorpreset"].existsAsFile());

    juce::MemoryBlock hostState;
    source.processor.getStateInformation (hostState);
    juce::MemoryBlock fileBytes;
    scratch["bright.qorpreset"].loadFileAsData (fileBytes);
    EXPECT_EQ (fileBytes, hostState) << "a preset is exactly the host state";

    Session target (25);
    // A fresh session loads the file, and a silent, exact match of every value shows the preset
    // replaced the whole state.
    target.handler (FileAction::LoadPreset) (scratch["bright.qorpreset"]);
    EXPECT_EQ (target.values(), source.values());
    EXPECT_TRUE (target.shown.isEmpty());
}

TEST (PresetFiles, SavingReplacesAnyExtension)
{
    ScratchFolder scratch;
    Session s (25);
    // The .txt extension is replaced, neither kept nor doubled.
    s.handler (FileAction::SavePreset) (scratch["sound.txt"]);
    EXPECT_TRUE (scratch["sound.qorpreset"].existsAsFile());
    EXPECT_FALSE (scratch["sound.txt"].existsAsFile());
}

TEST (PresetFiles, UnwritableDestinationSaysSaveFailed)
{
    ScratchFolder scratch;
    // A plain file stands where a folder is needed, so writing a child of it must fail.
    const auto notAFolder = scratch["plain file"];
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));
    Session s (25);
    s.handler (FileAction::SavePreset) (notAFolder.getChildFile ("mine"));
    EXPECT_EQ (s.shown, juce::StringArray { "Save failed / Cannot write this preset." });
}

TEST (PresetFiles, ForeignFilesAreRefusedAndChangeNothing)
{
    ScratchFolder scratch;
    // A different product writes a well-formed preset, which product 25 must still refuse.
    Session other (24);
    other.handler (FileAction::SavePreset) (scratch["tube"]);

    Session mine (25);
    mine.handler (FileAction::SavePreset) (scratch["mine"]);
    juce::MemoryBlock bytes;
    scratch["mine.qorpreset"].loadFileAsData (bytes);
    // Host state from copyXmlToBinary is an 8-byte header, the UTF-8 XML and a closing zero byte;
    // skipping 8 and dropping 9 leaves only the XML text.
    const auto document = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()) + 8, (int) bytes.getSize() - 9);
    auto withoutProduct = juce::parseXML (document);
    // The same document without its product attribute, wrapped again as binary host state.
    withoutProduct->removeAttribute ("product");
    juce::MemoryBlock stripped;
    juce::AudioProcessor::copyXmlToBinary (*withoutProduct, stripped);
    scratch["no product.qorpreset"].replaceWithData (stripped.getData(), stripped.getSize());
    // The XML as plain text, with no binary wrapper.
    scratch["bare.qorpreset"].replaceWithText (document);
    scratch["noise.qorpreset"].replaceWithText ("\x01\x02 not a preset");
    scratch["empty.qorpreset"].create();

    // Each file fails in its own way, yet all must give the same wrong-preset message.
    for (const auto* name : { "tube.qorpreset", "no product.qorpreset", "bare.qorpreset", "noise.qorpreset", "empty.qorpreset" })
    {
        Session s (25);
        // Drive is moved off its default, so a load that quietly reset to defaults would still
        // show up in the values.
        s.set ("drive", 17.0f);
        const auto before = s.values();
        s.handler (FileAction::LoadPreset) (scratch[name]);
        EXPECT_EQ (s.shown, juce::StringArray { wrongPreset }) << name;
        EXPECT_EQ (s.values(), before) << name;
    }

    // The same document without "product" is still good host state.
    Session host (25);
    host.set ("drive", 17.0f);
    // Only the file path checks the product: setStateInformation accepts the stripped document and
    // sets drive to the saved 6, replacing the 17.
    host.processor.setStateInformation (stripped.getData(), (int) stripped.getSize());
    EXPECT_NEAR (host.processor.getParameterState().getRawParameterValue ("drive")->load(), 6.0f, 0.001f);
}

TEST (PresetFiles, CancelMissingFileOrClosedWindowDoNothing)
{
    ScratchFolder scratch;
    Session s (25);
    s.set ("drive", 17.0f);
    const auto before = s.values();
    // An empty File is what a cancelled dialog delivers, and none of the actions may act on it or
    // say anything.
    for (const auto action : { FileAction::LoadPreset, FileAction::SavePreset, FileAction::LoadImpulseResponse })
        s.handler (action) (juce::File());
    s.handler (FileAction::LoadPreset) (scratch["does not exist.qorpreset"]);
    EXPECT_TRUE (s.shown.isEmpty());
    EXPECT_EQ (s.values(), before);
    // The folder is still empty, so a cancelled save created no file.
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // A handler outlives its editor here; once the editor is gone, calling it must not write the
    // preset.
    auto late = s.handler (FileAction::SavePreset);
    s.editor.reset();
    late (scratch["after close"]);
    EXPECT_FALSE (scratch["after close.qorpreset"].existsAsFile());
}

TEST (PresetFiles, DefaultResetsEveryRowWithAGestureAndLeavesBypass)
{
    // Counts begin and end notifications so the test can see that each row's reset is wrapped in a
    // host gesture.
    struct GestureCounter : juce::AudioProcessorListener
    {
        int begins = 0, ends = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
    } counter;

    Session s (25);
    // Setting every parameter, bypass included, to 0.9 moves them all off their defaults and turns
    // bypass on.
    for (auto* parameter : s.processor.getParameters())
        parameter->setValueNotifyingHost (0.9f);
    // The listener is attached only after the loop, so it counts nothing but the gestures made by
    // resetToDefaults.
    s.processor.addListener (&counter);
    resetToDefaults (s.processor);
    s.processor.removeListener (&counter);

    const auto& descriptor = s.processor.getDescriptor();
    for (int i = 0; i < descriptor.count; ++i)
        EXPECT_NEAR (s.processor.getParameterState().getRawParameterValue (descriptor.rows[i].id)->load(), descriptor.rows[i].defaultValue, 0.01f);
    // Bypass, switched on by the loop, is still on after the reset.
    EXPECT_EQ (s.processor.getParameterState().getRawParameterValue ("bypass")->load(), 1.0f);
    // One begin and one end for each descriptor row.
    EXPECT_EQ (counter.begins, descriptor.count);
    EXPECT_EQ (counter.ends, descriptor.count);
}

// ---- Cabinet impulse responses ---------------------------------------------

namespace
{
enum class Container { Wav, Aiff, Flac };

void writeAudio (const juce::File& file, Container container, double rate, const juce::AudioBuffer<float>& audio)
{
    std::unique_ptr<juce::AudioFormat> format;
    if (container == Container::Wav) format = std::make_unique<juce::WavAudioFormat>();
    if (container == Container::Aiff) format = std::make_unique<juce::AiffAudioFormat>();
    if (container == Container::Flac) format = std::make_unique<juce::FlacAudioFormat>();
    // The file is deleted first so the new stream cannot add to the end of an old file.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    // Every file is written with 24-bit samples; the trailing arguments pass no metadata and
    // quality option 0.
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), rate, (unsigned) audio.getNumChannels(), 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    // On success the writer owns the stream, so the unique_ptr gives it up to avoid deleting it
    // twice; the writer flushes and closes the file when it goes out of scope.
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

const std::vector<float>& engineResponse (Processor& p)
{
    // A reference dynamic_cast throws std::bad_cast if the engine is not Model<ColourEngine>, so
    // this helper is only used with the cabinet product, 53.
    return dynamic_cast<Model<ColourEngine>&> (p.getEngine()).familyEngine().response();
}

// Rounds to the nearest multiple of 2^-23, so a 24-bit file stores the value exactly and reading
// it back compares within 1e-6.
float quantised24 (float x) { return std::round (x * 8388608.0f) / 8388608.0f; }
} // namespace

TEST (ImpulseResponseFiles, StereoFileIsAveragedAndResampledToTheProcessorRate)
{
    ScratchFolder scratch;
    // The channels differ, so averaging them to mono can be seen in the result.
    juce::AudioBuffer<float> stereo (2, 100);
    for (int i = 0; i < 100; ++i)
    {
        stereo.setSample (0, i, quantised24 (0.5f * std::sin (0.2f * (float) i)));
        stereo.setSample (1, i, quantised24 (0.25f * std::cos (0.1f * (float) i)));
    }
    for (const auto container : { Container::Wav, Container::Aiff, Container::Flac })
    {
        const char* name = container == Container::Wav ? "cab.wav" : container == Container::Aiff ? "cab.aiff" : "cab.flac";
        writeAudio (scratch[name], container, 48000.0, stereo);

        Session s (53);
        // Loading at 96 kHz a file recorded at 48 kHz doubles its 100 frames to 200.
        s.processor.prepareToPlay (96000.0, 256);
        s.handler (FileAction::LoadImpulseResponse) (scratch[name]);
        ASSERT_TRUE (s.shown.isEmpty()) << name;
        const auto& response = s.processor.getCabinetResponse();
        ASSERT_EQ (response.size(), 200u) << name;
        EXPECT_EQ (s.processor.getCabinetRate(), 96000.0);
        EXPECT_EQ (s.processor.getCabinetName(), name);
        // Linear interpolation at half steps: i = 3 gives i0 = 1, i1 = 2, f = 0.5; i = 199 gives
        // i0 = i1 = 99, because the last frame has no neighbour after it.
        for (int i = 0; i < 200; ++i)
        {
            const int i0 = i / 2, i1 = juce::jmin (i0 + 1, 99);
            const float f = (i % 2) * 0.5f;
            const float expected = ((stereo.getSample (0, i0) * (1 - f) + stereo.getSample (0, i1) * f)
                                    + (stereo.getSample (1, i0) * (1 - f) + stereo.getSample (1, i1) * f)) / 2.0f;
            ASSERT_NEAR (response[(size_t) i], expected, 1e-6f) << name << " " << i;
        }
        // The engine gets exactly the response the processor stores for the current rate.
        EXPECT_EQ (engineResponse (s.processor), response);
    }
}

TEST (ImpulseResponseFiles, LengthRules)
{
    ScratchFolder scratch;
    // Five seconds at the processor's own rate, so no resampling happens and only the 2048-sample
    // cut applies.
    juce::AudioBuffer<float> longFile (2, 5 * 44100);
    for (int i = 0; i < longFile.getNumSamples(); ++i)
        longFile.setSample (0, i, quantised24 ((float) (i % 1000) / 1000.0f)), longFile.setSample (1, i, 0.0f);
    writeAudio (scratch["long.wav"], Container::Wav, 44100.0, longFile);
    juce::AudioBuffer<float> single (1, 1);
    single.setSample (0, 0, 0.75f);
    writeAudio (scratch["one.wav"], Container::Wav, 44100.0, single);

    Session s (53);
    s.processor.prepareToPlay (44100.0, 256);
    s.handler (FileAction::LoadImpulseResponse) (scratch["long.wav"]);
    ASSERT_EQ (s.processor.getCabinetResponse().size(), 2048u);
    // At frame 1500 the left channel is 500/1000 = 0.5 and the right is 0, so the mono average is
    // 0.25.
    EXPECT_NEAR (s.processor.getCabinetResponse()[1500], 0.25f, 1e-6f) << "the first 2048 samples, averaged to mono";

    // A one-frame file is accepted and loads as a single sample, and a second load replaces the
    // first.
    s.handler (FileAction::LoadImpulseResponse) (scratch["one.wav"]);
    ASSERT_EQ (s.processor.getCabinetResponse().size(), 1u);
    EXPECT_NEAR (s.processor.getCabinetResponse()[0], 0.75f, 1e-6f);
    EXPECT_TRUE (s.shown.isEmpty());
}

TEST (ImpulseResponseFiles, RateChangesConvertFreshEachTime)
{
    ScratchFolder scratch;
    juce::AudioBuffer<float> ramp (1, 1000);
    for (int i = 0; i < 1000; ++i)
        ramp.setSample (0, i, quantised24 ((float) i / 1000.0f));
    writeAudio (scratch["ramp.wav"], Container::Wav, 48000.0, ramp);

    Session s (53);
    // The session runs at 48 kHz, the file's own rate, so the stored response holds all 1000
    // frames unchanged.
    s.handler (FileAction::LoadImpulseResponse) (scratch["ramp.wav"]);
    const auto stored = s.processor.getCabinetResponse();
    ASSERT_EQ (stored.size(), 1000u);

    // Fifteen prepares at other rates: if each one converted the previous result instead of the
    // stored response, error would build up.
    for (int round = 0; round < 5; ++round)
        for (const double rate : { 44100.0, 96000.0, 22050.0 })
            s.processor.prepareToPlay (rate, 256);
    s.processor.prepareToPlay (44100.0, 256);
    // Integer arithmetic gives 1000 × 44100 / 48000 = 918, the integer part of 918.75.
    EXPECT_EQ (engineResponse (s.processor).size(), (size_t) (1000 * 44100 / 48000));
    s.processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (s.processor.getCabinetResponse(), stored) << "the stored response never changes";
    EXPECT_EQ (engineResponse (s.processor), stored) << "back at its own rate, no error has built up";
}

TEST (ImpulseResponseFiles, UnusableFilesSayIrLoadFailedAndChangeNothing)
{
    ScratchFolder scratch;
    // Starts with RIFF but holds no valid WAV structure.
    scratch["text.wav"].replaceWithText ("RIFF but not really a wave file at all");
    scratch["empty.flac"].create();
    juce::AudioBuffer<float> good (1, 64);
    good.clear();
    writeAudio (scratch["good.wav"], Container::Wav, 48000.0, good);
    juce::MemoryBlock wav;
    scratch["good.wav"].loadFileAsData (wav);
    // Only the first 30 bytes of a valid file.
    scratch["truncated.wav"].replaceWithData (wav.getData(), 30);
    // A valid WAV with no frames at all.
    writeAudio (scratch["nothing.wav"], Container::Wav, 48000.0, juce::AudioBuffer<float> (1, 0));

    for (const auto* name : { "text.wav", "empty.flac", "truncated.wav", "nothing.wav", "missing.aiff" })
    {
        Session s (53);
        const std::vector<float> before { 0.5f, 0.25f };
        // Sets a known response, rate and name, all of which must survive a failed load.
        s.processor.replaceCabinetResponse (before, 48000.0, "kept.wav");
        s.handler (FileAction::LoadImpulseResponse) (scratch[name]);
        // Every bad file, including one that was never created, gets this same single message.
        EXPECT_EQ (s.shown, juce::StringArray { "IR load failed / Choose a valid WAV, AIFF or FLAC impulse response." }) << name;
        EXPECT_EQ (s.processor.getCabinetResponse(), before) << name;
        EXPECT_EQ (s.processor.getCabinetName(), "kept.wav") << name;
    }
}

TEST (ImpulseResponseFiles, OnlyTheCabinetProductLoadsThem)
{
    ScratchFolder scratch;
    juce::AudioBuffer<float> audio (1, 16);
    audio.clear();
    writeAudio (scratch["cab.wav"], Container::Wav, 48000.0, audio);
    // Product 25 ignores an impulse-response load without a message, and its stored response stays
    // empty.
    Session s (25);
    s.handler (FileAction::LoadImpulseResponse) (scratch["cab.wav"]);
    EXPECT_TRUE (s.processor.getCabinetResponse().empty());
    EXPECT_TRUE (s.shown.isEmpty());
}

namespace
{
// A 16-bit PCM WAV file whose header says what the test wants, true or not;
// a stated length of streamingSize is written as the data size 0xFFFFFFFF.
constexpr uint32_t streamingSize = 0xffffffffu;

juce::MemoryBlock craftedWav (uint32_t channels, uint32_t rate, uint32_t statedFrames, uint32_t presentFrames)
{
    juce::MemoryOutputStream out;
    const uint32_t blockAlign = channels * 2;
    // The data size either follows from the frame count or is the streaming marker, and it is
    // written whatever number of frames really follows.
    const uint32_t dataBytes = statedFrames == streamingSize ? streamingSize : statedFrames * blockAlign;
    out.write ("RIFF", 4);
    // 36 counts the bytes from "WAVE" to the data header: 4 for "WAVE", 24 for the fmt chunk and 8
    // for the data chunk header.
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt ((int) rate);
    out.writeInt ((int) (rate * blockAlign));
    out.writeShort ((short) blockAlign);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    // Samples cycle through 1000 to 7000, so none is zero and the last one read shows its position
    // modulo 7.
    for (uint32_t i = 0; i < presentFrames * channels; ++i)
        out.writeShort ((short) (1000 * ((i % 7) + 1)));
    return out.getMemoryBlock();
}
} // namespace

TEST (ImpulseResponseFiles, AbsurdHeadersAreRefused)
{
    ScratchFolder scratch;
    struct Case
    {
        const char* name;
        uint32_t channels, rate, statedFrames, presentFrames;
    };
    // Each case lies about one thing only: rate, channel count or how much data there is.
    const Case cases[] {
        { "rate zero", 1, 0, 100, 100 },
        { "rate one hertz", 1, 1, 100, 100 },
        { "rate four gigahertz", 1, 4000000000u, 100, 100 },
        { "no channels", 0, 48000, 100, 100 },
        { "a thousand channels", 1000, 48000, 4, 4 },
        { "data cut short", 2, 48000, 100000, 50 },
    };
    for (const auto& c : cases)
    {
        const auto file = scratch[(juce::String (c.name) + ".wav").toRawUTF8()];
        const auto bytes = craftedWav (c.channels, c.rate, c.statedFrames, c.presentFrames);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        Session s (53);
        // A one-sample response is put in place first, so a refusal can be seen leaving it
        // unchanged.
        s.processor.replaceCabinetResponse ({ 0.5f }, 48000.0, "kept.wav");
        s.handler (FileAction::LoadImpulseResponse) (file);
        // Exactly one message for each refused file.
        EXPECT_EQ (s.shown.size(), 1) << c.name;
        EXPECT_EQ (s.processor.getCabinetResponse(), std::vector<float> { 0.5f }) << c.name;
    }

    // The same writer with honest headers is accepted, so the refusals above are about the lies.
    const auto honest = craftedWav (2, 44100, 100, 100);
    // Two channels at 44.1 kHz with 100 frames stated and present, accepted without a message.
    scratch["honest.wav"].replaceWithData (honest.getData(), honest.getSize());
    Session s (53);
    s.handler (FileAction::LoadImpulseResponse) (scratch["honest.wav"]);
    EXPECT_TRUE (s.shown.isEmpty());
    EXPECT_EQ (s.processor.getCabinetName(), "honest.wav");
}

// Only the frames we read must be present: a long file may overstate its length.
TEST (ImpulseResponseFiles, OnlyTheFramesReadMustBePresent)
{
    ScratchFolder scratch;
    struct Case
    {
        const char* name;
        uint32_t statedFrames, presentFrames;
        bool accepted;
    };
    // A file stating at least 80000 frames is read only as far as 65536 frames, and those must be
    // present; a shorter file must hold every frame it states.
    const Case cases[] {
        { "long file stating more than it holds", 200000, 70000, true },
        { "long file with the streaming size", streamingSize, 70000, true },
        { "exactly the frames read present", 80000, 65536, true },
        { "one frame short of the frames read", 80000, 65535, false },
        { "short file stating more than it holds", 1000, 999, false },
        { "short file with the streaming size", streamingSize, 1000, false },
        { "honest short file", 1000, 1000, true },
    };
    for (const auto& c : cases)
    {
        const auto file = scratch[(juce::String (c.name) + ".wav").toRawUTF8()];
        // Mono at 48 kHz, the session's own rate, so no resampling happens and the response is the
        // first frames, cut to 2048.
        const auto bytes = craftedWav (1, 48000, c.statedFrames, c.presentFrames);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        Session s (53);
        s.processor.replaceCabinetResponse ({ 0.5f }, 48000.0, "kept.wav");
        s.handler (FileAction::LoadImpulseResponse) (file);
        EXPECT_EQ (s.shown.isEmpty(), c.accepted) << c.name;
        EXPECT_EQ (s.processor.getCabinetName(), c.accepted ? file.getFileName() : "kept.wav") << c.name;
        if (c.accepted)
        {
            const auto& response = s.processor.getCabinetResponse();
            ASSERT_EQ (response.size(), std::min<size_t> (c.presentFrames, 2048)) << c.name;
            // For a 2048-sample response the last index is 2047, 2047 % 7 = 3, so the value is
            // 4000 / 32768 ≈ 0.122 as 16-bit PCM.
            EXPECT_NEAR (response.back(), 1000.0f * (float) ((response.size() - 1) % 7 + 1) / 32768.0f, 1e-6f) << c.name;
        }
    }
}

// The response length is the integer part of the converted length, and only
// a length of 2048 or more is cut to 2048.
TEST (ImpulseResponseFiles, ResponseLengthIsTheIntegerPartCutAt2048)
{
    ScratchFolder scratch;
    struct Case
    {
        int frames;
        double fileRate, processorRate;
        size_t expected;
    };
    // The length is frames × processor rate / file rate; 1881 × 48000 / 44100 = 2047.35 gives
    // 2047, and 1024 at 24 kHz doubles to exactly 2048.
    const Case cases[] {
        { 1881, 44100.0, 48000.0, 2047 }, // 2047.35
        { 1882, 44100.0, 48000.0, 2048 }, // 2048.44
        { 2047, 48000.0, 48000.0, 2047 },
        { 2048, 48000.0, 48000.0, 2048 },
        { 2049, 48000.0, 48000.0, 2048 },
        { 1024, 24000.0, 48000.0, 2048 },
        { 1024, 24001.0, 48000.0, 2047 }, // 2047.91
        { 3, 48000.0, 44100.0, 2 },      // 2.76
        { 7, 48000.0, 8000.0, 1 },       // 1.17
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.frames << " frames at " << c.fileRate << " loaded at " << c.processorRate);
        juce::AudioBuffer<float> audio (1, c.frames);
        for (int i = 0; i < c.frames; ++i)
            audio.setSample (0, i, quantised24 (0.001f * (float) (i % 500)));
        writeAudio (scratch["ir.wav"], Container::Wav, c.fileRate, audio);
        Session s (53);
        // The new prepare sets the rate the file is converted to.
        s.processor.prepareToPlay (c.processorRate, 256);
        s.handler (FileAction::LoadImpulseResponse) (scratch["ir.wav"]);
        EXPECT_TRUE (s.shown.isEmpty());
        EXPECT_EQ (s.processor.getCabinetResponse().size(), c.expected);
    }

    // Below one sample there is nothing to load.
    juce::AudioBuffer<float> tiny (1, 5);
    // 5 × 8000 / 48000 = 0.83, which has no whole sample.
    tiny.clear();
    writeAudio (scratch["tiny.wav"], Container::Wav, 48000.0, tiny);
    Session s (53);
    // The file is refused with one message, and the empty response the session started with stays
    // empty.
    s.processor.prepareToPlay (8000.0, 256);
    s.handler (FileAction::LoadImpulseResponse) (scratch["tiny.wav"]);
    EXPECT_EQ (s.shown.size(), 1);
    EXPECT_TRUE (s.processor.getCabinetResponse().empty());
}
