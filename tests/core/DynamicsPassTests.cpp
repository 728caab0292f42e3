// The dynamics products inside the processing pass: hostile input of any block
// size, mono or stereo, leaves no trace once it ends, and the limiter's dry path
// stays aligned with its delayed output.
#include "core/Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using qorsuite::Processor;

namespace
{
// Runs a signal through a processor in blocks of the given size, with a
// zero-length and a channel-less block between some of them.
std::vector<std::vector<float>> run (Processor& processor, std::vector<std::vector<float>> signal, int blockSize)
{
    // The channel count comes from the outer vector and the length from channel 0, so the signal
    // needs at least one channel and every channel must hold at least that many samples.
    const int channels = (int) signal.size();
    const int length = (int) signal[0].size();
    juce::MidiBuffer midi;
    // `empty` has channels but no samples, and `none` has samples but no channels; before every
    // third block, these must pass through without touching the processor's state.
    juce::AudioBuffer<float> empty (channels, 0), none (0, 32);
    auto& parameters = processor.getParameters();
    int block = 0;
    // The last block is the remainder: a length of 12000 with blocks of 8192 gives blocks of 8192
    // and 3808.
    for (int start = 0; start < length; start += blockSize, ++block)
    {
        const int n = std::min (blockSize, length - start);
        std::vector<float*> pointers;
        for (auto& channel : signal)
            pointers.push_back (channel.data() + start);
        // The view points into `signal`, which was taken by value, so processing writes in place
        // into that copy; the caller's vectors stay as they were.
        juce::AudioBuffer<float> view (pointers.data(), channels, n);
        // This is true for blocks 1, 4, 7 and so on, so degenerate buffers arrive mid-stream and
        // not only at the start.
        if (block % 3 == 1)
        {
            processor.processBlock (empty, midi);
            processor.processBlock (none, midi);
        }
        // This moves the first parameter on blocks 2, 7, 12 and so on, to 0.3 on even ones and 0.7
        // on odd ones; the schedule depends only on the block index, so two runs compared with
        // each other see identical moves.
        if (block % 5 == 2)
            parameters[0]->setValueNotifyingHost (block % 2 == 0 ? 0.3f : 0.7f);
        processor.processBlock (view, midi);
    }
    return signal;
}

// Each channel gets a sine whose frequency scales with the channel number, loud for the first 2000
// of every 4000 samples and at 2% otherwise, so dynamics see repeated attacks and releases.
std::vector<std::vector<float>> programme (int channels, int length)
{
    std::vector<std::vector<float>> signal ((size_t) channels, std::vector<float> ((size_t) length));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            signal[(size_t) c][(size_t) i] = (float) (0.6 * std::sin (0.013 * i * (c + 1)) * (i % 4000 < 2000 ? 1.0 : 0.02));
    return signal;
}

// This compares bit patterns, which is stricter than ==: -0.0 differs from 0.0, and a NaN matches
// only an identical NaN.
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }
} // namespace

TEST (DynamicsPass, HostileInputOfAnyBlockSizeLeavesNoTrace)
{
    const float hostile[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 3.0e38f, -3.4e38f };
    const int length = 12000, hostileEnd = 4000;
    // The loops cover 19 products, 3 rates, 4 block sizes and 2 channel layouts, which is 456
    // pairs of runs.
    for (int id = 2; id <= 20; ++id)
        for (const double rate : { 8000.0, 44100.0, 384000.0 })
            for (const int blockSize : { 1, 17, 512, 8192 })
                for (const int channels : { 1, 2 })
                {
                    // The two processors are identical; one gets hostile samples and the other
                    // gets zeros at the same places, so once the hostile stretch has passed
                    // through, their outputs must agree bit for bit.
                    Processor withHostile (id), withZeros (id);
                    withHostile.prepareToPlay (rate, blockSize);
                    withZeros.prepareToPlay (rate, blockSize);
                    auto bad = programme (channels, length);
                    auto clean = bad;
                    // Every seventh sample from 100 (101 on the second channel) up to 4000 is
                    // replaced, and i % 5 cycles through all five hostile values.
                    for (int c = 0; c < channels; ++c)
                        for (int i = 100 + c; i < hostileEnd; i += 7)
                        {
                            bad[(size_t) c][(size_t) i] = hostile[(size_t) (i % 5)];
                            clean[(size_t) c][(size_t) i] = 0.0f;
                        }
                    const auto a = run (withHostile, bad, blockSize);
                    const auto b = run (withZeros, clean, blockSize);
                    // This is the first sample whose delayed input can no longer be hostile; a
                    // latency of 480 gives 4481.
                    const int settled = hostileEnd + withHostile.getLatencySamples() + 1;
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < length; ++i)
                        {
                            const float x = a[(size_t) c][(size_t) i];
                            // Even inside the hostile stretch, every output sample must be finite.
                            ASSERT_TRUE (std::isfinite (x)) << id << " at " << rate << ", block " << blockSize << ", sample " << i;
                            if (i >= settled)
                            {
                                ASSERT_TRUE (sameBits (x, b[(size_t) c][(size_t) i]))
                                    << id << " at " << rate << ", block " << blockSize << ", " << channels << " channels, sample " << i;
                            }
                        }
                    // The final gain reduction must match exactly, so no meter state may keep a
                    // trace either.
                    EXPECT_EQ (withHostile.getGainReduction(), withZeros.getGainReduction()) << id;
                }
}

TEST (DynamicsPass, LimiterDryPathStaysAlignedThroughBypassFades)
{
    Processor processor (9);
    processor.prepareToPlay (48000.0, 256);
    const int latency = processor.getLatencySamples();
    // At 48 kHz this is 10 ms of lookahead.
    ASSERT_EQ (latency, 480);
    auto* bypass = processor.getParameterState().getParameter ("bypass");

    // Below the ceiling the limiter is a pure delay (its 0 dB input row arrives from the host as
    // 9.5e-7 dB, hence the tolerance), so only a misaligned dry path could change a sample.
    const int length = 48128; // whole blocks
    std::vector<float> input ((size_t) length);
    // The input peaks at 0.5, with a slow envelope over a faster sine.
    for (int i = 0; i < length; ++i)
        input[(size_t) i] = (float) (0.5 * std::sin (0.05 * i) * std::sin (0.0007 * i));
    std::vector<float> left = input, right = input;
    juce::MidiBuffer midi;
    // 48128 / 256 gives exactly 188 blocks, so none is partial.
    for (int start = 0, block = 0; start < length; start += 256, ++block)
    {
        // Bypass is off for blocks 0–19, on for 20–39 and so on, so the processor crosses between
        // wet and dry several times.
        bypass->setValueNotifyingHost ((block / 20) % 2 == 1 ? 1.0f : 0.0f);
        float* channels[] { left.data() + start, right.data() + start };
        juce::AudioBuffer<float> view (channels, 2, 256);
        // Blocks 3, 10, 17 and so on take the host's bypassed call instead, which must delay by
        // the same latency.
        if (block % 7 == 3)
            processor.processBlockBypassed (view, midi);
        else
            processor.processBlock (view, midi);
    }
    // From the first delayed sample on, both channels must equal the input from 480 samples
    // earlier through every fade.
    for (int i = latency; i < length; ++i)
    {
        ASSERT_NEAR (left[(size_t) i], input[(size_t) (i - latency)], 1e-6f) << i;
        ASSERT_NEAR (right[(size_t) i], input[(size_t) (i - latency)], 1e-6f) << i;
    }
}
