// The real instruments driven through the processing pass, as a host drives
// them: MIDI at its sample, the sustain pedal, floods, odd blocks and rates.
#include "core/Processor.h"
#include "engines/instrument/InstrumentEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using qorsuite::InstrumentEngine;
using qorsuite::Processor;

namespace
{
const InstrumentEngine& family (Processor& processor)
{
    // The cast to a reference throws std::bad_cast if the engine is some other model, which fails
    // the test.
    return dynamic_cast<qorsuite::Model<InstrumentEngine>&> (processor.getEngine()).familyEngine();
}

// The host-facing value is normalized, so the natural value goes through the parameter's own range
// conversion.
void setNatural (Processor& processor, const char* id, float value)
{
    auto* parameter = processor.getParameterState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Steady settings: no free-running modulation, so a note sounds the same whenever it starts.
void holdStill (Processor& processor)
{
    // Only products 55, 58, 59 and 60 have a depth zeroed; every other product keeps its defaults.
    switch (processor.getProductId())
    {
        case 55: setNatural (processor, "lfodepth", 0.0f); break;
        case 58: setNatural (processor, "scandepth", 0.0f); break;
        case 59: setNatural (processor, "tremdepth", 0.0f); break;
        case 60: setNatural (processor, "depth", 0.0f); break;
        default: break;
    }
}

// Renders blocks; events are (absolute sample, message).
std::vector<float> render (Processor& processor, int blocks, int blockSize, const std::vector<std::pair<int, juce::MidiMessage>>& events)
{
    std::vector<float> out;
    // The one stereo buffer is reused for every block, and only channel 0 is collected.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();
        // Each event lands in the block that holds its absolute sample, at the offset within it:
        // sample 4800 with blocks of 256 goes to block 18 at offset 192. Events past the last
        // block are dropped.
        for (const auto& [at, message] : events)
            if (at >= b * blockSize && at < (b + 1) * blockSize)
                midi.addEvent (message, at - b * blockSize);
        processor.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    return out;
}

// The caller must keep [from, from + length) inside x and length above zero.
double rms (const std::vector<float>& x, size_t from, size_t length)
{
    double sum = 0.0;
    for (size_t i = from; i < from + length; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) length);
}
} // namespace

TEST (InstrumentPass, ANoteAtSample100StartsAtSample100)
{
    for (const int id : { 55, 56, 57, 58, 59, 60, 61, 62 })
    {
        SCOPED_TRACE (id);
        // Each call builds a fresh processor, so both renders start from identical state; 4 blocks
        // of 512 give 2048 samples.
        const auto play = [id] (int at) {
            Processor processor (id);
            holdStill (processor);
            processor.prepareToPlay (48000.0, 512);
            // Product 61 is played at note 38, and every other product at note 64.
            return render (processor, 4, 512, { { at, juce::MidiMessage::noteOn (1, id == 61 ? 38 : 64, 0.8f) } });
        };
        const auto late = play (100);
        // Output before the note's own sample must be exact silence.
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ (late[(size_t) i], 0.0f) << i;
        EXPECT_GT (rms (late, 100, 1000), 0.001);
        if (id == 60)
        {
            // The organ's wheels turn from the start, so a later key meets them elsewhere;
            // its attack still begins right at its sample.
            float first = 0.0f;
            // The peak of samples 100 to 103 must be nonzero, so the attack starts within four
            // samples.
            for (size_t i = 100; i < 104; ++i)
                first = std::max (first, std::fabs (late[i]));
            EXPECT_GT (first, 0.0f);
            continue;
        }
        // Anything else sounds exactly as if it had started at sample 0.
        const auto early = play (0);
        // The late render shifted by 100 must equal the early one bit for bit over 1948 samples.
        for (size_t k = 0; k + 100 < late.size(); ++k)
            ASSERT_EQ (late[k + 100], early[k]) << k;
    }
}

TEST (InstrumentPass, TheSustainPedalHoldsNotesUntilItLifts)
{
    // 61 is left out, so the pedal test covers only products that answer note-offs.
    for (const int id : { 55, 56, 57, 58, 59, 60, 62 }) // drums ignore note-offs
    {
        SCOPED_TRACE (id);
        Processor processor (id);
        setNatural (processor, "release", 0.1f);
        setNatural (processor, "sustain", 1.0f);
        processor.prepareToPlay (48000.0, 256);
        // 400 blocks of 256 give 102400 samples; the pedal goes down at 0, the note starts at 100,
        // the key lifts at 4800 (0.1 s) and the pedal lifts at 48000 (1 s).
        const auto out = render (processor, 400, 256,
                                 { { 0, juce::MidiMessage::controllerEvent (1, 64, 127) },
                                   { 100, juce::MidiMessage::noteOn (1, 60, 0.9f) },
                                   { 4800, juce::MidiMessage::noteOff (1, 60) },
                                   { 48000, juce::MidiMessage::controllerEvent (1, 64, 0) } });
        // Held by the pedal long after the key was let go ...
        const double held = rms (out, 2400, 2400);
        EXPECT_GT (held, 0.01);
        // Just before the pedal lifts, the level must still be at least half the held level.
        EXPECT_GT (rms (out, 45000, 2400), 0.5 * held);
        // ... and released when it lifts: -78 dB per release time, freed after about 0.13 s.
        EXPECT_LT (rms (out, 48000 + 9600, 2400), 1e-6);
        EXPECT_EQ (family (processor).soundingVoices(), 0);
    }
}

// Storms of notes, pedal, bend and mod wheel at every rate and block size:
// finite, bounded, and every voice free after everything is released.
TEST (InstrumentPass, FloodsAtAnyRateAndBlockSizeLeaveNoHungNote)
{
    // A fixed seed shared across all 96 combinations makes every combination draw different
    // events, but the same ones on each run.
    std::mt19937 random (11);
    for (const int id : { 55, 56, 57, 58, 59, 60, 61, 62 })
        for (const double rate : { 8000.0, 44100.0, 384000.0 })
            for (const int blockSize : { 1, 17, 512, 8192 })
            {
                SCOPED_TRACE (std::to_string (id) + " at " + std::to_string (rate) + ", block " + std::to_string (blockSize));
                Processor processor (id);
                // The drum product gets a short decay and the others a short release, so every
                // voice can end within the 0.2 s tail.
                setNatural (processor, id == 61 ? "decay" : "release", id == 61 ? 0.01f : 0.05f);
                processor.prepareToPlay (rate, blockSize);
                std::vector<std::pair<int, juce::MidiMessage>> events;
                const int span = 8192;
                for (int i = 0; i < 600; ++i)
                {
                    const int at = (int) (random() % (unsigned) span);
                    const int note = (int) (random() % 128u);
                    // Cases 0–1 (a third of the events) are note-ons; then come note-off, pitch
                    // bend, sustain pedal, and mod wheel as controller 1.
                    switch (random() % 6u)
                    {
                        // Velocity runs from 1 to 127, so no note-on has velocity zero, which MIDI
                        // reads as a note-off.
                        case 0: case 1: events.push_back ({ at, juce::MidiMessage::noteOn (1, note, (juce::uint8) (1 + random() % 127u)) }); break;
                        case 2: events.push_back ({ at, juce::MidiMessage::noteOff (1, note) }); break;
                        case 3: events.push_back ({ at, juce::MidiMessage::pitchWheel (1, (int) (random() % 16384u)) }); break;
                        case 4: events.push_back ({ at, juce::MidiMessage::controllerEvent (1, 64, (int) (random() % 128u)) }); break;
                        default: events.push_back ({ at, juce::MidiMessage::controllerEvent (1, 1, (int) (random() % 128u)) }); break;
                    }
                }
                // A stable sort keeps same-sample events in drawn order, which render then
                // preserves.
                std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
                // Then the pedal up and every key released.
                events.push_back ({ span, juce::MidiMessage::controllerEvent (1, 64, 0) });
                for (int note = 0; note < 128; ++note)
                    events.push_back ({ span, juce::MidiMessage::noteOff (1, note) });

                // At 8 kHz this is 8192 + 1600 = 9792 samples, which rounds up to 2 blocks of
                // 8192.
                const int total = span + (int) (rate * 0.2);
                const auto out = render (processor, (total + blockSize - 1) / blockSize, blockSize, events);
                for (const float x : out)
                {
                    ASSERT_TRUE (std::isfinite (x));
                    ASSERT_LT (std::fabs (x), 8.0f);
                }
                // After the tail, no voice may be sounding or fading.
                EXPECT_EQ (family (processor).soundingVoices() + family (processor).fadingVoices(), 0);
            }
}

TEST (InstrumentPass, SixteenVoicesWithTheModWheelAndEveryControlMovingStayBounded)
{
    for (const int id : { 55, 56, 57, 58, 59, 60, 61, 62 })
    {
        SCOPED_TRACE (id);
        Processor processor (id);
        processor.prepareToPlay (48000.0, 256);
        // Seeding by id gives each product its own control moves, repeated from run to run.
        std::mt19937 random ((unsigned) id);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int i = 0; i < 16; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, id == 61 ? 35 + i : 36 + 4 * i, 1.0f), i);
        float worst = 0.0f;
        for (int block = 0; block < 400; ++block)
        {
            // The mod wheel rises by 5 per block and the pitch wheel by 397, each wrapping at its
            // range.
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (block * 5) % 128), 0);
            midi.addEvent (juce::MidiMessage::pitchWheel (1, (block * 397) % 16384), 128);
            auto& parameters = processor.getParameters();
            // Every parameter from index 1 on gets a new random normalized value each block; index
            // 0 is left alone.
            for (int i = 1; i < processor.getDescriptor().count; ++i)
                parameters[i]->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                {
                    const float x = buffer.getSample (c, i);
                    ASSERT_TRUE (std::isfinite (x));
                    worst = std::max (worst, std::fabs (x));
                }
        }
        // The peak must stay under 4 yet exceed 0.01, proving that the voices actually sounded.
        EXPECT_LT (worst, 4.0f);
        EXPECT_GT (worst, 0.01f);
    }
}
