// With every control at rest the pass hands the engine whole runs of frames; that
// must never change a bit of what comes out, for any product.
#include "core/Processor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using qorsuite::Processor;

namespace
{
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

struct Twin
{
    Processor runs, frames;

    Twin (int productId, double rate, int blockSize) : runs (productId), frames (productId)
    {
        frames.setRunsEnabled (false);
        runs.prepareToPlay (rate, blockSize);
        frames.prepareToPlay (rate, blockSize);
    }

    void set (const char* id, float normalised)
    {
        for (auto* p : { &runs, &frames })
            p->getParameterState().getParameter (id)->setValueNotifyingHost (normalised);
    }
};
} // namespace

TEST (Runs, GiveTheSameBitsAsFrameByFrame)
{
    std::vector<int> products { 0 };
    for (int id = 2; id <= 62; ++id)
        if (! qorsuite::describeProduct (id).traits.instrument)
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
            Twin twin (id, id % 2 == 0 ? 48000.0 : 44100.0, 512);
            for (int block = 0; block < 80; ++block)
            {
                // A control jumps and glides to rest; bypass flips while the controls rest.
                if ((block == 4 || block == 30) && descriptor.count > 0)
                    twin.set (descriptor.rows[block % descriptor.count].id, unit (random));
                if (block == 60 || block == 70)
                    twin.set ("bypass", block == 60 ? 1.0f : 0.0f);

                const int n = blockSizes[block % std::size (blockSizes)];
                juce::AudioBuffer<float> a (channels, n);
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < n; ++i)
                        a.setSample (c, i, sample (random) * (block % 5 == 3 ? 0.0f : 1.0f));
                juce::AudioBuffer<float> b (a);
                juce::MidiBuffer midiA, midiB;
                twin.runs.processBlock (a, midiA);
                twin.frames.processBlock (b, midiB);

                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < n; ++i)
                        ASSERT_TRUE (sameBits (a.getSample (c, i), b.getSample (c, i)))
                            << channels << " channels, block " << block << ", channel " << c << ", sample " << i;
                ASSERT_TRUE (sameBits (twin.runs.getOutputPeak(), twin.frames.getOutputPeak())) << "block " << block;
                ASSERT_TRUE (sameBits (twin.runs.getInputPeak(), twin.frames.getInputPeak())) << "block " << block;
                ASSERT_TRUE (sameBits (twin.runs.getGainReduction(), twin.frames.getGainReduction())) << "block " << block;
                ASSERT_EQ (twin.runs.getWaveformPosition(), twin.frames.getWaveformPosition());
            }
            EXPECT_GT (twin.runs.getRunBlockCount(), 40u) << "controls at rest go by runs";
            EXPECT_EQ (twin.frames.getRunBlockCount(), 0u);
        }
    }
}
