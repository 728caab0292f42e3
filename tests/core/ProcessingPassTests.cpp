#include "core/Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>

using qorsuite::Engine;
using qorsuite::Processor;

namespace
{
// An engine whose every answer the test controls and whose calls it records.
struct ScriptedEngine final : Engine
{
    // sampleIndex holds the engine's processed count when the call came in; since make builds a
    // new engine that starts at 0, this is the position in the first block.
    struct Call
    {
        int sampleIndex;
        enum Kind { On, Off, AllOff, Bend } kind;
        int note;
        float value;
    };

    // Scripted answers: the latency reported, the reduction value, and optional fixed outputs.
    int latency = 0;
    float reduction = 0.0f;
    std::optional<float> leftOut, rightOut; // unset: pass the input through
    int processed = 0;
    float lastLeftIn = 0.0f, lastRightIn = 0.0f;
    std::vector<Call> calls;

    // Reserving space means recording calls during processing does not reallocate for the first
    // 1024 calls.
    void prepare (double, int) override { calls.reserve (1024); }
    // The inputs are recorded before any scripted output overwrites them, so tests can see what
    // the processor fed in.
    void processSample (float& l, float& r, const float*) noexcept override
    {
        lastLeftIn = l;
        lastRightIn = r;
        if (leftOut) l = *leftOut;
        if (rightOut) r = *rightOut;
        ++processed;
    }
    // 10 + index lets a test recognise which band meter the processor published.
    float meterValue (int index) const noexcept override { return 10.0f + (float) index; }
    int latencySamples() const noexcept override { return latency; }
    float reductionValue() const noexcept override { return reduction; }
    // Each MIDI callback records the sample it came at, so tests can check timing as well as
    // order.
    void noteOn (int note, float velocity) noexcept override { calls.push_back ({ processed, Call::On, note, velocity }); }
    void noteOff (int note) noexcept override { calls.push_back ({ processed, Call::Off, note, 0.0f }); }
    void allNotesOff() noexcept override { calls.push_back ({ processed, Call::AllOff, -1, 0.0f }); }
    void pitchBend (float semitones) noexcept override { calls.push_back ({ processed, Call::Bend, -1, semitones }); }
    void setImpulseResponse (const std::vector<float>&) override {}
};

struct PassFixture : ::testing::Test
{
    // Not owned: it points into the processor's engine and is only valid until the next make.
    ScriptedEngine* engine = nullptr;
    std::unique_ptr<Processor> processor;

    void make (int productId, double rate = 48000.0, int latency = 0)
    {
        auto scripted = std::make_unique<ScriptedEngine>();
        scripted->latency = latency;
        engine = scripted.get();
        // The processor takes ownership of the scripted engine and is prepared with 512-sample
        // blocks at the given rate.
        processor = std::make_unique<Processor> (productId, std::move (scripted));
        processor->prepareToPlay (rate, 512);
    }

    void setBypass (bool on)
    {
        processor->getParameterState().getParameter ("bypass")->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }

    // A buffer with every channel filled with one value.
    juce::AudioBuffer<float> constant (int channels, int length, float value)
    {
        juce::AudioBuffer<float> b (channels, length);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), value, length);
        return b;
    }
};
} // namespace

TEST (ProcessingPass, SmoothingCoefficientIsA15msOnePole)
{
    // The 8 kHz value is 1 - exp(-1/120) ≈ 0.0082988, inside the 1e-3 relative tolerance of
    // 0.0083.
    const std::pair<double, float> cases[] { { 48000.0, 0.0013879f }, { 44100.0, 0.0015106f }, { 8000.0, 0.0083e0f } };
    for (const auto& [rate, expected] : cases)
    {
        Processor p (25);
        p.prepareToPlay (rate, 64);
        EXPECT_NEAR (p.getSmoothingCoefficient(), expected, expected * 1e-3) << rate;
        // 0.015 × rate is the time constant in samples, 720 at 48 kHz.
        EXPECT_FLOAT_EQ (p.getSmoothingCoefficient(), (float) (1.0 - std::exp (-1.0 / (0.015 * rate))));
    }
}

TEST_F (PassFixture, ParametersGlideTowardsTheirTargetsSampleBySample)
{
    make (25);
    auto* drive = processor->getParameterState().getParameter ("drive");
    // Drive goes from its default of 6 to 30 in the parameter's own units.
    drive->setValueNotifyingHost (drive->convertTo0to1 (30.0f));
    auto buffer = constant (2, 100, 0.0f);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    const float c = processor->getSmoothingCoefficient();
    // The processor's smoothed drive must match 100 one-pole steps from 6 towards 30, one per
    // sample of the block.
    float expected = 6.0f;
    for (int i = 0; i < 100; ++i)
        expected += (30.0f - expected) * c;
    EXPECT_FLOAT_EQ (processor->getSmoothedParameters()[0], expected);
    EXPECT_FLOAT_EQ (processor->getSmoothedParameters()[1], 3.0f) << "untouched parameters stay put";
}

TEST_F (PassFixture, BypassFadesToTheLatencyAlignedDryWithTheSameOnePole)
{
    for (const bool throughHostCall : { false, true })
    {
        // The engine reports 3 samples of latency, so the dry side is a delayed copy of the input.
        make (25, 48000.0, 3);
        engine->leftOut = engine->rightOut = 1.0f;
        juce::MidiBuffer midi;
        // Ten samples, more than the latency, so the delay line is full of 0.25 before bypass
        // begins.
        auto warm = constant (2, 10, 0.25f);
        processor->processBlock (warm, midi);
        EXPECT_FLOAT_EQ (warm.getSample (0, 9), 1.0f) << "fully processed before bypass";

        // Bypass comes either from the parameter or from the host calling processBlockBypassed;
        // both must give the same fade.
        if (! throughHostCall)
            setBypass (true);
        const int length = 4800;
        auto buffer = constant (2, length, 0.25f);
        if (throughHostCall)
            processor->processBlockBypassed (buffer, midi);
        else
            processor->processBlock (buffer, midi);

        const float c = processor->getSmoothingCoefficient();
        float amount = 1.0f;
        for (int i = 0; i < length; ++i)
        {
            amount += (0.0f - amount) * c;
            const float dry = 0.25f; // the delayed input; constant, so alignment can't show here
            // Output is dry + (wet - dry) × amount, with wet 1 from the engine and dry 0.25.
            ASSERT_NEAR (buffer.getSample (0, i), dry + (1.0f - dry) * amount, 1e-6f) << i;
        }
        // After 100 ms (6.7 time constants) the processed part is about 0.1 %.
        EXPECT_NEAR (buffer.getSample (0, length - 1), 0.25f, 0.001f);
        setBypass (false);
    }
}

TEST_F (PassFixture, DryPathIsDelayedByTheEngineLatency)
{
    for (const int latency : { 0, 1, 7 })
    {
        make (25, 48000.0, latency);
        setBypass (true);
        processor->prepareToPlay (48000.0, 512); // starts fully bypassed, no fade
        // The engine's output of 5 must not appear, because the output is the dry side alone.
        engine->leftOut = engine->rightOut = 5.0f;

        juce::AudioBuffer<float> buffer (2, 64);
        for (int i = 0; i < 64; ++i)
        {
            buffer.setSample (0, i, (float) (i + 1));
            buffer.setSample (1, i, (float) -(i + 1));
        }
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        for (int i = 0; i < 64; ++i)
        {
            // The input delayed by the latency, with silence for the first latency samples.
            const float expected = i < latency ? 0.0f : (float) (i + 1 - latency);
            ASSERT_NEAR (buffer.getSample (0, i), expected, 1e-4f) << "latency " << latency << " sample " << i;
            ASSERT_NEAR (buffer.getSample (1, i), -expected, 1e-4f);
        }
    }
}

TEST_F (PassFixture, PreparingAgainResizesTheDryLineWithoutAFade)
{
    make (25, 48000.0, 2);
    setBypass (true);
    juce::MidiBuffer midi;
    auto buffer = constant (2, 1000, 1.0f);
    processor->processBlock (buffer, midi);
    // 1000 samples is about 1.4 time constants, so the fade towards bypass is past halfway.
    EXPECT_LT (processor->getProcessedAmount(), 0.5f);
    // A new prepare jumps straight to the bypassed end of the fade instead of continuing it.
    processor->prepareToPlay (44100.0, 256);
    EXPECT_EQ (processor->getProcessedAmount(), 0.0f);
    EXPECT_EQ (processor->getLatencySamples(), 2);
}

TEST_F (PassFixture, ChannelLessBlockChangesNothing)
{
    make (25);
    engine->reduction = 4.0f;
    // A buffer with no channels: the engine is never called, the MIDI stays, and no meter is
    // published.
    juce::AudioBuffer<float> none (0, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    processor->processBlock (none, midi);
    EXPECT_EQ (midi.getNumEvents(), 1);
    EXPECT_EQ (processor->getGainReduction(), 0.0f);
    EXPECT_EQ (engine->processed, 0);
}

TEST_F (PassFixture, ZeroLengthBlockPublishesMetersAndDropsMidi)
{
    make (25);
    engine->reduction = 4.0f;
    juce::MidiBuffer midi;
    auto loud = constant (2, 16, 0.5f);
    // A first block sets the input peak, so the zero-length block can be seen clearing it.
    processor->processBlock (loud, midi);
    EXPECT_EQ (processor->getInputPeak(), 0.5f);

    juce::AudioBuffer<float> empty (2, 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0);
    processor->processBlock (empty, midi);
    // A block with no samples resets both peaks to 0 but still publishes the engine's reduction
    // and band meters, and the MIDI is cleared.
    EXPECT_EQ (processor->getInputPeak(), 0.0f);
    EXPECT_EQ (processor->getOutputPeak(), 0.0f);
    EXPECT_EQ (processor->getGainReduction(), 4.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (processor->getBandMeter (i), 10.0f + (float) i);
    EXPECT_TRUE (midi.isEmpty());
}

TEST_F (PassFixture, MonoBufferFeedsLeftToBothInputsAndCountsBothOutputs)
{
    make (25);
    engine->rightOut = -3.0f;
    auto mono = constant (1, 8, 0.5f);
    juce::MidiBuffer midi;
    processor->processBlock (mono, midi);
    // A mono buffer's single channel feeds both engine inputs.
    EXPECT_EQ (engine->lastLeftIn, 0.5f);
    EXPECT_EQ (engine->lastRightIn, 0.5f);
    EXPECT_EQ (mono.getSample (0, 7), 0.5f);
    // Only the left output is written back to the one channel, but the output peak counts the
    // right output's magnitude of 3 as well.
    EXPECT_EQ (processor->getOutputPeak(), 3.0f);
}

TEST_F (PassFixture, NonFiniteEngineOutputBecomesSilence)
{
    make (25);
    juce::MidiBuffer midi;
    for (const float bad : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        engine->leftOut = bad;
        engine->rightOut = 0.75f;
        auto buffer = constant (2, 32, 0.1f);
        processor->processBlock (buffer, midi);
        for (int i = 0; i < 32; ++i)
        {
            // A non-finite sample becomes 0 in its own channel only, and the other channel still
            // passes through.
            ASSERT_EQ (buffer.getSample (0, i), 0.0f);
            ASSERT_EQ (buffer.getSample (1, i), 0.75f);
        }
        EXPECT_EQ (processor->getOutputPeak(), 0.75f);
    }
}

TEST_F (PassFixture, NonFiniteParameterValuesNeverReachTheSmoother)
{
    make (25);
    const float before = processor->getSmoothedParameters()[0];
    *processor->getParameterState().getRawParameterValue ("drive") = std::numeric_limits<float>::quiet_NaN();
    auto buffer = constant (2, 64, 0.1f);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    // A NaN written straight into the raw value leaves the smoothed drive where it was.
    EXPECT_EQ (processor->getSmoothedParameters()[0], before);
}

// A non-finite value present when the host prepares holds the last usable one
// (the default before anything ran), and the product sounds again as soon as
// the host sends a finite value, without another prepare.
TEST (ProcessingPass, NonFiniteParameterValuesAtPrepareHoldTheLastUsableValue)
{
    // 4800 samples of a sine with amplitude 0.5, the same in both channels.
    const auto sineBlock = []
    {
        juce::AudioBuffer<float> b (2, 4800);
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (0, i, 0.5f * std::sin (0.05f * (float) i)), b.setSample (1, i, b.getSample (0, i));
        return b;
    };
    // Plays the given number of fresh blocks and returns the RMS of the left channel of the last
    // one.
    const auto play = [&sineBlock] (Processor& p, int blocks)
    {
        juce::MidiBuffer midi;
        auto b = sineBlock();
        for (int k = 0; k < blocks; ++k)
        {
            b = sineBlock();
            p.processBlock (b, midi);
        }
        return b.getRMSLevel (0, 0, b.getNumSamples());
    };

    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
        for (const bool processedBefore : { false, true })
        {
            SCOPED_TRACE (::testing::Message() << bad << (processedBefore ? ", re-prepared" : ", first prepare"));
            Processor p (25);
            auto* drive = p.getParameterState().getParameter ("drive");
            // With no earlier processing, the value to hold is the first row's default.
            float held = p.getDescriptor().rows[0].defaultValue;
            if (processedBefore)
            {
                p.prepareToPlay (48000.0, 4800);
                drive->setValueNotifyingHost (drive->convertTo0to1 (18.0f));
                play (p, 10);
                // Ten blocks is one second at 48 kHz, about 67 time constants, so the smoothed
                // drive has reached 18.
                held = p.getSmoothedParameters()[0];
            }
            *p.getParameterState().getRawParameterValue ("drive") = bad;
            // Preparing with a non-finite raw value keeps the held value instead of taking NaN or
            // infinity.
            p.prepareToPlay (48000.0, 4800);
            EXPECT_EQ (p.getSmoothedParameters()[0], held);

            // A finite value from the host must take effect without another prepare.
            drive->setValueNotifyingHost (drive->convertTo0to1 (12.0f));
            const float level = play (p, 10);
            EXPECT_GT (level, 0.05f) << "the product must sound";
            EXPECT_NEAR (p.getSmoothedParameters()[0], 12.0f, 0.01f);
        }
}

TEST_F (PassFixture, WaveformTakesEveryEighthOutputAcrossBlocks)
{
    make (25);
    juce::MidiBuffer midi;
    int sample = 0;
    for (const int length : { 3, 5, 7, 1, 13, 51 }) // 80 samples in uneven blocks
    {
        juce::AudioBuffer<float> buffer (2, length);
        for (int i = 0; i < length; ++i, ++sample)
            buffer.setSample (0, i, (float) sample), buffer.setSample (1, i, 0.0f);
        processor->processBlock (buffer, midi);
    }
    // 80 samples keep 10: left inputs 7, 15, …, 79, across blocks of uneven length.
    EXPECT_EQ (processor->getWaveformPosition(), 10u);
    for (uint32_t k = 0; k < 10; ++k)
        EXPECT_EQ (processor->getWaveformSample (k), (float) (8 * k + 7)) << k;
}

TEST_F (PassFixture, AnalysisTapFillsThenDropsAndOnlyForTheEqualisers)
{
    // Product 12 feeds the analysis tap; product 25, further down, does not.
    make (12);
    juce::MidiBuffer midi;
    auto& tap = processor->getAnalysisTap();
    int written = 0;
    while (written < 20000)
    {
        juce::AudioBuffer<float> buffer (2, 1000);
        for (int i = 0; i < 1000; ++i)
            buffer.setSample (0, i, (float) (written + i)), buffer.setSample (1, i, -(float) (written + i));
        processor->processBlock (buffer, midi);
        written += 1000;
    }
    // 20000 frames are written, but the tap stops at its capacity, so unread equals capacity.
    ASSERT_EQ (tap.unread(), qorsuite::AnalysisTap::capacity);

    std::vector<std::array<float, 2>> frames (100);
    // The first frames popped are input frames 0 to 99, so the frames past capacity were dropped
    // rather than overwriting old ones.
    ASSERT_EQ (tap.pop (frames.data(), 100), 100u);
    EXPECT_EQ (frames[0][0], 0.0f);
    EXPECT_EQ (frames[99][0], 99.0f);
    EXPECT_EQ (frames[99][1], -99.0f);

    auto more = constant (2, 300, 7.0f);
    processor->processBlock (more, midi);
    // 300 new frames arrive, but only the 100 freed by the pop fit.
    ASSERT_EQ (tap.unread(), qorsuite::AnalysisTap::capacity);
    std::vector<std::array<float, 2>> rest (qorsuite::AnalysisTap::capacity);
    tap.pop (rest.data(), qorsuite::AnalysisTap::capacity);
    // After the first pop, the old frames left are 100 to capacity - 1, at indices 0 to capacity -
    // 101; the value 16383 there makes capacity 16384.
    EXPECT_EQ (rest[qorsuite::AnalysisTap::capacity - 101][0], 16383.0f) << "old frames kept in order";
    EXPECT_EQ (rest.back()[0], 7.0f) << "only as many new frames as there was room for";
    EXPECT_EQ (rest[qorsuite::AnalysisTap::capacity - 100][0], 7.0f);

    make (25);
    auto buffer = constant (2, 100, 0.5f);
    processor->processBlock (buffer, midi);
    EXPECT_EQ (processor->getAnalysisTap().unread(), 0u);
}

TEST (AnalysisTap, CountersWrapAroundTwoToThe32)
{
    qorsuite::AnalysisTap tap;
    // Both counters start 16 below 2^32, so pushing 32 frames wraps the write count to 16.
    tap.writeCount = 0xFFFFFFF0u;
    tap.readCount = 0xFFFFFFF0u;
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE (tap.push ((float) i, 0.0f));
    // unread is the unsigned difference of the counters, so the wrap still gives 32.
    EXPECT_EQ (tap.unread(), 32u);
    std::array<float, 2> frames[32];
    ASSERT_EQ (tap.pop (frames, 32), 32u);
    EXPECT_EQ (frames[31][0], 31.0f);
    EXPECT_EQ (tap.readCount.load(), 16u);
}

TEST_F (PassFixture, InstrumentMidiReachesTheEngineAtItsSample)
{
    // Product 55 routes MIDI to the engine and feeds it silence in place of the input.
    make (55);
    engine->calls.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 5);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 5);
    midi.addEvent (juce::MidiMessage::noteOn (3, 62, (juce::uint8) 0), 9); // velocity 0 is a release
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 0), 10);
    // A pitch wheel value of 0 gives -2 semitones and 16383 gives (16383 - 8192) / 8192 × 2 ≈
    // 1.99976.
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 11);
    midi.addEvent (juce::MidiMessage::allSoundOff (1), 12);
    midi.addEvent (juce::MidiMessage::noteOn (1, 70, 0.5f), 40); // beyond the block
    auto buffer = constant (2, 32, 0.7f);
    processor->processBlock (buffer, midi);

    // Six calls: the note-on at sample 40 lies beyond the 32-sample block and is never delivered.
    ASSERT_EQ (engine->calls.size(), 6u);
    using Call = ScriptedEngine::Call;
    EXPECT_EQ (engine->calls[0].kind, Call::On);
    EXPECT_EQ (engine->calls[0].sampleIndex, 5);
    EXPECT_FLOAT_EQ (engine->calls[0].value, 1.0f);
    EXPECT_EQ (engine->calls[1].kind, Call::Off);
    EXPECT_EQ (engine->calls[1].sampleIndex, 5);
    EXPECT_EQ (engine->calls[2].kind, Call::Off);
    EXPECT_EQ (engine->calls[2].note, 62);
    EXPECT_EQ (engine->calls[3].value, -2.0f);
    EXPECT_NEAR (engine->calls[4].value, 1.99976f, 1e-5f);
    EXPECT_EQ (engine->calls[5].kind, Call::AllOff);
    EXPECT_EQ (engine->calls[5].sampleIndex, 12);
    EXPECT_EQ (engine->lastLeftIn, 0.0f) << "instruments get silence as input";
    EXPECT_TRUE (midi.isEmpty());
}

TEST_F (PassFixture, SustainPedalHoldsReleasedKeysUntilItLifts)
{
    make (56);
    engine->calls.clear();
    juce::MidiBuffer midi;
    // Controller 64 at 127 holds the sustain pedal down from sample 0.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.5f), 1);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 1);
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, 0.5f), 1);
    midi.addEvent (juce::MidiMessage::noteOff (1, 64), 2);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 2);
    midi.addEvent (juce::MidiMessage::noteOff (1, 67), 3);
    // Note 67 is pressed again while the pedal holds its release, so lifting the pedal must not
    // release it.
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, 0.5f), 4); // pressed again under the pedal
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 6);
    auto buffer = constant (2, 8, 0.0f);
    processor->processBlock (buffer, midi);

    std::vector<int> releases;
    for (const auto& call : engine->calls)
        if (call.kind == ScriptedEngine::Call::Off)
        {
            releases.push_back (call.note);
            EXPECT_EQ (call.sampleIndex, 6);
        }
    // Only 60 and 64 are released, both at sample 6 when the pedal lifts, and in the order 60, 64
    // even though 64 was let go first.
    EXPECT_EQ (releases, (std::vector<int> { 60, 64 }));
}

TEST (ProcessingPassRobustness, AnyRateAndBlockSizeWithHostileInputStaysFinite)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<float> level (-2.0f, 2.0f);
    // NaN, both infinities, values near the float limit and a tiny value, placed at every fifth
    // sample of the input.
    const float hostile[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 3.0e38f, -3.0e38f, 1.0e-40f };
    for (const double rate : { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
        for (const int blockSize : { 1, 17, 512, 8192 })
        {
            Processor p (25);
            p.prepareToPlay (rate, blockSize);
            auto* drive = p.getParameterState().getParameter ("drive");
            juce::MidiBuffer midi;
            juce::AudioBuffer<float> buffer (2, blockSize);
            for (int block = 0; block < 3; ++block)
            {
                // Drive steps through normalised 0, 0.5 and 1 over the three blocks, so the
                // hostile input meets a moving parameter.
                drive->setValueNotifyingHost ((float) block / 2.0f);
                // The index (i / 5 + c + block) % 6 cycles through all six hostile values across
                // samples, channels and blocks.
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (c, i, (i % 5 == 0) ? hostile[(size_t) (i / 5 + c + block) % 6] : level (random));
                p.processBlock (buffer, midi);
                // Every output sample must be finite at every rate and block size.
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << rate << " " << blockSize;
            }
        }
}
