// With every control at rest the pass hands the engine whole runs of frames; that
// must never change a bit of what comes out, for any product.
#include "core/Processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

using qorsuite::Processor;

namespace
{
// Compares bit patterns instead of values, so -0.0f against 0.0f, or two different NaN patterns,
// count as a difference that == would miss.
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

// Two processors of one product fed identical input and identical parameter changes; runs keeps
// the run path on, frames has it switched off, so any output difference comes from the run path.
struct Twin
{
    Processor runs, frames;

    Twin (int productId, double rate, int blockSize) : runs (productId), frames (productId)
    {
        // Runs are switched off before either twin is prepared; the runs twin keeps its default,
        // which the end of the test expects to take the run path.
        frames.setRunsEnabled (false);
        runs.prepareToPlay (rate, blockSize);
        frames.prepareToPlay (rate, blockSize);
    }

    void set (const char* id, float normalised)
    {
        // Both twins get the same normalised 0..1 value through the host path, so both glide from
        // the same point.
        for (auto* p : { &runs, &frames })
            p->getParameterState().getParameter (id)->setValueNotifyingHost (normalised);
    }
};
} // namespace

TEST (Runs, GiveTheSameBitsAsFrameByFrame)
{
    std::vector<int> products { 0 };
    for (int id = 2; id <= 62; ++id)
        products.push_back (id);

    std::mt19937 random (5);
    std::uniform_real_distribution<float> sample (-0.9f, 0.9f);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    // Larger than the prepared size (chunked runs), tiny, odd and empty blocks.
    const int blockSizes[] { 512, 1, 700, 37, 0, 2048, 512 };

    for (const int id : products)
    {
        SCOPED_TRACE ("product " + std::to_string (id));
        const auto& descriptor = qorsuite::describeProduct (id);
        for (const int channels : { 2, 1 })
        {
            // Even ids run at 48 kHz and odd ones at 44.1 kHz, both prepared for 512 frames, so
            // the 700 and 2048 blocks are larger than prepared.
            Twin twin (id, id % 2 == 0 ? 48000.0 : 44100.0, 512);
            float loudest = 0.0f;
            int silentBlocks = 0;
            for (int block = 0; block < 80; ++block)
            {
                // A control jumps and glides to rest; bypass flips while the controls rest.
                if ((block == 4 || block == 30) && descriptor.count > 0)
                    twin.set (descriptor.rows[block % descriptor.count].id, unit (random));
                if (block == 60 || block == 70)
                    twin.set ("bypass", block == 60 ? 1.0f : 0.0f);

                // The block index cycles through the seven sizes: block 4 gets 0 frames, block 5
                // gets 2048, block 7 starts over at 512.
                const int n = blockSizes[(size_t) block % std::size (blockSizes)];
                juce::AudioBuffer<float> a (channels, n);
                // Every fifth block from block 3 (3, 8, 13, ...) carries silent input.
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < n; ++i)
                        a.setSample (c, i, sample (random) * (block % 5 == 3 ? 0.0f : 1.0f));
                // b copies a so both twins start from the same samples; processBlock then
                // overwrites each buffer in place.
                juce::AudioBuffer<float> b (a);
                juce::MidiBuffer midiA, midiB;
                // Instruments: notes start and stop inside blocks, on their first and last
                // frames too, some together, and the wheel moves.
                // From block 30 to 59 every note is let go and the instrument falls idle.
                const bool quiet = block >= 30 && block < 60;
                if (descriptor.traits.instrument && block == 30)
                {
                    midiA.addEvent (juce::MidiMessage::allNotesOff (1), 0);
                    midiB.addEvent (juce::MidiMessage::allNotesOff (1), 0);
                }
                if (descriptor.traits.instrument && n > 0 && ! quiet)
                {
                    // Event positions: first frame, last frame, two together at a third, and one
                    // random; for n = 37 that is 0, 36, 12, 12 and a random frame, and for n = 1
                    // all are 0.
                    const int positions[] { 0, n - 1, n / 3, n / 3, (int) (unit (random) * (float) (n - 1)) };
                    // Every third block sends five events, others two; only the fifth can be a
                    // pitch wheel, so the wheel moves only on blocks divisible by three, and not
                    // when block % 4 is 3, where that event becomes a note off.
                    for (int e = 0; e < (block % 3 == 0 ? 5 : 2); ++e)
                    {
                        // Notes stay in 36 to 83; note offs go to note - 5, so 31 to 78.
                        const int note = 36 + (block * 7 + e * 5) % 48;
                        const auto message = (block + e) % 4 == 3 ? juce::MidiMessage::noteOff (1, note - 5)
                                             : e == 4            ? juce::MidiMessage::pitchWheel (1, 4096 + 2048 * (block % 5))
                                                                 : juce::MidiMessage::noteOn (1, note, (juce::uint8) (40 + block % 80));
                        midiA.addEvent (message, positions[e]);
                        midiB.addEvent (message, positions[e]);
                    }
                }
                twin.runs.processBlock (a, midiA);
                twin.frames.processBlock (b, midiB);

                float blockPeak = 0.0f;
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < n; ++i)
                        blockPeak = std::max (blockPeak, std::fabs (a.getSample (c, i)));
                loudest = std::max (loudest, blockPeak);
                // A quiet block counts only when it had frames and every output sample was exactly
                // zero.
                if (quiet && n > 0 && blockPeak == 0.0f)
                    ++silentBlocks;
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < n; ++i)
                        ASSERT_TRUE (sameBits (a.getSample (c, i), b.getSample (c, i)))
                            << channels << " channels, block " << block << ", channel " << c << ", sample " << i;
                // Meter peaks, gain reduction and waveform position must match bit for bit too, so
                // the run path keeps that side state identical as well.
                ASSERT_TRUE (sameBits (twin.runs.getOutputPeak(), twin.frames.getOutputPeak())) << "block " << block;
                ASSERT_TRUE (sameBits (twin.runs.getInputPeak(), twin.frames.getInputPeak())) << "block " << block;
                ASSERT_TRUE (sameBits (twin.runs.getGainReduction(), twin.frames.getGainReduction())) << "block " << block;
                ASSERT_EQ (twin.runs.getWaveformPosition(), twin.frames.getWaveformPosition());
            }
            // In the runs twin over 40 of the 80 blocks must have gone by runs; in the frames twin
            // none.
            EXPECT_GT (twin.runs.getRunBlockCount(), 40u) << "controls at rest go by runs";
            EXPECT_GT (loudest, 0.01f) << "something to compare";
            if (descriptor.traits.instrument)
            {
                EXPECT_GT (silentBlocks, 0) << "the instrument fell idle while nothing played";
            }
            EXPECT_EQ (twin.frames.getRunBlockCount(), 0u);
        }
    }
}
