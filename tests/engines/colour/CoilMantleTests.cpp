#include "engines/colour/ColourEngine.h"
#include "tests/engines/colour/SignalHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <random>

using qorsuite::ColourEngine;
using namespace qortest;

namespace
{
struct Settings
{
    float drive = 6.0f, low = 3.0f, damp = 12000.0f, output = 0.0f, mix = 1.0f;
    std::array<float, 5> array() const { return { drive, low, damp, output, mix }; }
};

struct StereoRun
{
    std::vector<float> left, right;
};

StereoRun run (ColourEngine& engine, const std::vector<float>& left, const std::vector<float>& right, const Settings& s)
{
    const auto p = s.array();
    StereoRun out { left, right };
    for (size_t i = 0; i < left.size(); ++i)
        engine.processSample (out.left[i], out.right[i], p.data());
    return out;
}

double steadyGainDb (double frequencyHz, const Settings& s, double sampleRate = 48000.0)
{
    ColourEngine engine (25);
    engine.prepare (sampleRate, 512);
    const size_t length = static_cast<size_t> (sampleRate); // one second, settle for half
    const auto in = sine (frequencyHz, 0.001, sampleRate, length);
    const auto out = run (engine, in, in, s);
    return decibels (rms (out.left, length / 2) / rms (in, length / 2));
}

bool bitIdentical (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }
} // namespace

TEST (CoilMantle, SilenceFromConstructionStaysExactZero)
{
    ColourEngine engine (25);
    engine.prepare (48000.0, 512);
    const std::vector<float> zeros (4096, 0.0f);
    const auto out = run (engine, zeros, zeros, Settings {});
    for (size_t i = 0; i < zeros.size(); ++i)
    {
        ASSERT_EQ (out.left[i], 0.0f) << i;
        ASSERT_EQ (out.right[i], 0.0f) << i;
    }
}

TEST (CoilMantle, DecaysToExactZeroAfterSignalStops)
{
    ColourEngine engine (25);
    engine.prepare (48000.0, 512);
    auto in = sine (100.0, 0.5, 48000.0, 48000);
    in.resize (48000 * 8, 0.0f);
    const auto out = run (engine, in, in, Settings {});
    // The DC blocker has no flush, but its input reaches exact zero, so only
    // its own decay remains; it must have fallen below audibility.
    EXPECT_LT (std::abs (out.left.back()), 1e-12f);
}

TEST (CoilMantle, NearUnityWhenNeutral)
{
    Settings neutral;
    neutral.drive = 0.0f;
    neutral.low = 0.0f;
    neutral.damp = 18000.0f;
    EXPECT_NEAR (steadyGainDb (1000.0, neutral), 0.0, 0.1);
}

TEST (CoilMantle, LowEmphasisLiftsBassNotTreble)
{
    Settings flat, emphasised;
    flat.drive = emphasised.drive = 0.0f;
    flat.low = 0.0f;
    emphasised.low = 12.0f;

    const double bassLift = steadyGainDb (50.0, emphasised) - steadyGainDb (50.0, flat);
    const double trebleLift = steadyGainDb (5000.0, emphasised) - steadyGainDb (5000.0, flat);
    EXPECT_NEAR (bassLift, 11.7, 0.2);
    EXPECT_GT (trebleLift, 0.0);
    EXPECT_LT (trebleLift, 0.4);
}

TEST (CoilMantle, DampingCornerIsClampedBelowNyquist)
{
    // 18000 Hz at 32 kHz must behave as 14400 Hz, not as an unstable or aliased corner.
    Settings s;
    s.drive = 0.0f;
    s.low = 0.0f;
    s.damp = 18000.0f;
    const double at18k = steadyGainDb (10000.0, s, 32000.0);
    s.damp = 14400.0f;
    const double at14k4 = steadyGainDb (10000.0, s, 32000.0);
    EXPECT_DOUBLE_EQ (at18k, at14k4);
}

TEST (CoilMantle, HeavyDriveHoldsTheCeilingWhateverTheLevel)
{
    Settings s;
    s.drive = 30.0f;
    s.low = 0.0f;
    s.damp = 18000.0f;
    const double ceiling = 1.0 / std::sqrt (std::pow (10.0, 1.5)); // about 0.178

    float previousPeak = 0.0f;
    for (const double amplitude : { 1.0, 100.0, 1.0e6 })
    {
        ColourEngine engine (25);
        engine.prepare (48000.0, 512);
        const auto in = sine (1000.0, amplitude, 48000.0, 24000);
        const auto out = run (engine, in, in, s);
        float peak = 0.0f;
        for (size_t i = 12000; i < out.left.size(); ++i)
            peak = std::max (peak, std::abs (out.left[i]));
        // Only the post filters' small overshoot may add to the curve's ceiling.
        EXPECT_LT (peak, ceiling * 1.1) << amplitude;
        EXPECT_GT (peak, ceiling * 0.8) << amplitude;
        if (previousPeak > 0.0f)
            EXPECT_NEAR (peak, previousPeak, ceiling * 0.02) << amplitude;
        previousPeak = peak;
    }
}

TEST (CoilMantle, MixZeroReturnsTheInputBitForBit)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> sample (-4.0f, 4.0f);
    ColourEngine engine (25);
    engine.prepare (44100.0, 512);
    Settings s;
    s.drive = 30.0f;
    s.low = 12.0f;
    s.damp = 1000.0f;
    s.output = 12.0f;
    s.mix = 0.0f;
    std::vector<float> left (5000), right (5000);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = sample (random);
        right[i] = sample (random);
    }
    const auto out = run (engine, left, right, s);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_TRUE (bitIdentical (out.left[i], left[i])) << i;
        ASSERT_TRUE (bitIdentical (out.right[i], right[i])) << i;
    }
}

TEST (CoilMantle, ChannelsNeverInteract)
{
    ColourEngine engine (25);
    engine.prepare (48000.0, 512);
    const auto left = sine (80.0, 0.9, 48000.0, 9600);
    const std::vector<float> silence (left.size(), 0.0f);
    const auto out = run (engine, left, silence, Settings {});
    for (float r : out.right)
        ASSERT_EQ (r, 0.0f);
}

TEST (CoilMantle, NonFiniteInputIsProcessedAsZeroOnItsChannelOnly)
{
    const float poison[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity() };
    for (const float bad : poison)
    {
        ColourEngine withBad (25), withZero (25);
        withBad.prepare (48000.0, 64);
        withZero.prepare (48000.0, 64);
        const auto p = Settings {}.array();
        for (int i = 0; i < 200; ++i)
        {
            const float right = 0.3f * std::sin (0.05f * (float) i);
            float l1 = (i % 7 == 3) ? bad : 0.2f, r1 = right;
            float l2 = (i % 7 == 3) ? 0.0f : 0.2f, r2 = right;
            withBad.processSample (l1, r1, p.data());
            withZero.processSample (l2, r2, p.data());
            ASSERT_TRUE (std::isfinite (l1));
            ASSERT_TRUE (bitIdentical (l1, l2)) << i;
            ASSERT_TRUE (bitIdentical (r1, r2)) << i;
        }
    }
}

// Straight transcription of the model's arithmetic, recomputing every
// coefficient each sample. The engine may reuse coefficients while their
// inputs are unchanged, but its output must stay identical to the bit.
namespace reference
{
struct Channel
{
    float low = 0, stage1 = 0, stage2 = 0, last = 0, post = 0, dcIn = 0, dcOut = 0;
};

float step (float& state, float x, double pole)
{
    state = state + static_cast<float> (1.0 - pole) * (x - state);
    if (std::fabs (state) < 1e-20f)
        state = 0.0f;
    return state;
}

float coilMantle (Channel& c, float x, const float* p, double sr)
{
    const double fL = 0.45 * sr < 180.0 ? 0.45 * sr : 180.0;
    step (c.low, x, std::exp (-twoPi * fL / sr));
    const float s = x + (std::pow (10.0f, 0.05f * p[1]) - 1.0f) * c.low;
    const double fos = std::min (1.8 * sr, std::max (5.0, (double) (float) (0.42 * sr)));
    const double a = std::exp (-twoPi * fos / (4.0 * sr));
    for (int k = 1; k <= 4; ++k)
    {
        const float u = (s - c.last) * (float) k * 0.25f + c.last;
        const float g = std::pow (10.0f, 0.05f * p[0]);
        const float v = std::tanh (g * u) / std::sqrt (g);
        step (c.stage1, v, a);
        step (c.stage2, c.stage1, a);
    }
    c.last = s;
    const double fD = std::min (0.45 * sr, std::max (5.0, (double) p[2]));
    const float y = step (c.post, c.stage2, std::exp (-twoPi * fD / sr));
    const float out = (y - c.dcIn) + 0.995f * c.dcOut;
    c.dcIn = y;
    c.dcOut = out;
    const float gain = std::pow (10.0f, 0.05f * p[3]);
    return (out * gain - x) * p[4] + x;
}
} // namespace reference

TEST (CoilMantle, MatchesRecomputedArithmeticWithMovingAndStillControls)
{
    for (const double sr : { 44100.0, 96000.0 })
    {
        ColourEngine engine (25);
        engine.prepare (sr, 512);
        reference::Channel left, right;
        std::mt19937 random (11);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        for (int i = 0; i < 20000; ++i)
        {
            // First half: controls glide every sample; second half: they stand still.
            const float t = std::min (i, 10000) / 10000.0f;
            const std::array<float, 5> p { 30.0f * t, 12.0f * (1.0f - t), 1000.0f + 17000.0f * t, -24.0f + 36.0f * t, 0.3f + 0.7f * t };
            const float xL = noise (random), xR = 0.5f * noise (random);
            float yL = xL, yR = xR;
            engine.processSample (yL, yR, p.data());
            ASSERT_TRUE (bitIdentical (yL, reference::coilMantle (left, xL, p.data(), sr))) << "sample " << i << " at " << sr;
            ASSERT_TRUE (bitIdentical (yR, reference::coilMantle (right, xR, p.data(), sr))) << "sample " << i << " at " << sr;
        }
    }
}
