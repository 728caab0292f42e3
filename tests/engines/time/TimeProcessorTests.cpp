// Time products inside the processor, as a host drives them: any block
// size, mono buses, empty blocks, hostile samples and reported facts.
#include "core/Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using qorsuite::Processor;

namespace
{
juce::AudioBuffer<float> programme (int channels, int length, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> level (-0.7f, 0.7f);
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, (i / 3000) % 2 == 0 ? level (random) : 0.0f);
    return b;
}

// Renders `input` through a fresh processor in blocks of the given sizes, in turn.
juce::AudioBuffer<float> renderInBlocks (int id, double rate, const juce::AudioBuffer<float>& input, std::initializer_list<int> sizes)
{
    Processor processor (id);
    processor.prepareToPlay (rate, 8192);
    juce::AudioBuffer<float> out (input);
    juce::MidiBuffer midi;
    int start = 0;
    for (auto size = sizes.begin(); start < out.getNumSamples(); ++size)
    {
        if (size == sizes.end())
            size = sizes.begin();
        const int n = std::min (*size, out.getNumSamples() - start);
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), out.getNumChannels(), start, n);
        processor.processBlock (view, midi);
        start += n;
    }
    return out;
}

bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channels)
{
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (std::memcmp (a.getReadPointer (c) + i, b.getReadPointer (c) + i, sizeof (float)) != 0)
                return false;
    return true;
}
} // namespace

// Reverbs and echoes ring for up to 30 s; only the flanger's look-ahead and
// the Hilbert filter's centre add latency.
TEST (TimeProducts, ReportTheirLatencyAndTail)
{
    for (int id = 31; id <= 48; ++id)
    {
        Processor processor (id);
        processor.prepareToPlay (44100.0, 512);
        EXPECT_EQ (processor.getLatencySamples(), id == 42 ? 530 : (id == 48 ? 64 : 0)) << id;
        EXPECT_EQ (processor.getTailLengthSeconds(), id <= 40 ? 30.0 : 0.0) << id;
    }
}

// The same audio cut into blocks of 1 to 8192 samples, with empty blocks
// between them, comes out the same to the bit.
TEST (TimeProducts, OutputDoesNotDependOnTheBlockSize)
{
    for (int id = 31; id <= 48; ++id)
        for (const double rate : { 8000.0, 44100.0, 384000.0 })
        {
            const auto input = programme (2, 20000, (unsigned) id);
            const auto whole = renderInBlocks (id, rate, input, { 8192 });
            EXPECT_TRUE (sameBits (whole, renderInBlocks (id, rate, input, { 1, 0, 17, 512, 0, 3 }), 2)) << id << " at " << rate;
            EXPECT_TRUE (sameBits (whole, renderInBlocks (id, rate, input, { 4096, 0, 8192, 64 }), 2)) << id << " at " << rate;
        }
}

// A mono bus feeds its one channel to both inputs and keeps the left result.
TEST (TimeProducts, MonoBusGivesTheLeftOfAStereoRunWithEqualChannels)
{
    for (int id = 31; id <= 48; ++id)
    {
        const auto mono = programme (1, 12000, 7);
        juce::AudioBuffer<float> stereo (2, mono.getNumSamples());
        stereo.copyFrom (0, 0, mono, 0, 0, mono.getNumSamples());
        stereo.copyFrom (1, 0, mono, 0, 0, mono.getNumSamples());
        EXPECT_TRUE (sameBits (renderInBlocks (id, 48000.0, mono, { 256 }), renderInBlocks (id, 48000.0, stereo, { 256 }), 1)) << id;
    }
}

// NaN, infinities and samples near the float limit, with every control pushed
// to its ends: the output stays finite, and ordinary audio afterwards is heard.
TEST (TimeProducts, HostileSamplesAndControlsLeaveTheOutputFiniteAndAlive)
{
    const float hostile[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 3.4e38f, -3.4e38f, 1.0e-40f };
    for (int id = 31; id <= 48; ++id)
        for (const double rate : { 8000.0, 96000.0 })
        {
            Processor processor (id);
            processor.prepareToPlay (rate, 1024);
            juce::AudioBuffer<float> buffer (2, 1024);
            juce::MidiBuffer midi;
            auto& parameters = processor.getParameters();
            for (int block = 0; block < 40; ++block)
            {
                const bool wild = block < 8;
                for (int i = 0; i + 1 < parameters.size(); ++i)
                    parameters[i]->setValueNotifyingHost (wild ? (float) ((block + i) % 2) : 0.5f);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 1024; ++i)
                        buffer.setSample (c, i, wild && i % 3 == 0 ? hostile[(size_t) (i / 3 + c + block) % 6] : 0.3f * std::sin (0.05f * (float) i));
                processor.processBlock (buffer, midi);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 1024; ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << id << " at " << rate << ", block " << block;
            }
            EXPECT_GT (buffer.getRMSLevel (0, 0, 1024), 1.0e-3) << id << " at " << rate << " fell silent";
        }
}
