// The small blocks every time product is built from.
#include "engines/time/AllPass.h"
#include "engines/time/DelayLine.h"
#include "engines/time/OnePole.h"
#include "engines/time/ParameterKey.h"
#include "engines/time/TimeEngine.h"
#include "engines/time/TimeMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace qorsuite::space;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Two lines of 16 holding the ramps t and -t for t = 1, 2, ..., written; the
// next write would be `written + 1`.
LinePool rampLines (int written)
{
    LinePool lines;
    lines.resize (2, 16);
    for (int t = 1; t <= written; ++t)
    {
        lines.store (0, static_cast<float> (t));
        lines.store (1, static_cast<float> (-t));
        lines.advance();
    }
    return lines;
}
} // namespace

// Read before the write at d sees the sample d steps back from the one about
// to be written, interpolated; d is held to [1, n - 2], NaN reads at 1.
TEST (LinePool, ReadsFractionalDelaysBehindTheWriteIndexAndClampsThem)
{
    struct Case
    {
        double delay;
        double stepsBack; // from the sample about to be written
    };
    const Case cases[] {
        { 1.0, 1.0 }, { 2.25, 2.25 }, { 7.5, 7.5 }, { 13.9, 13.9 }, { 14.0, 14.0 },
        { 0.25, 1.0 }, { -3.0, 1.0 }, { 15.0, 14.0 }, { 1.0e9, 14.0 },
        { std::numeric_limits<double>::quiet_NaN(), 1.0 },
    };
    // Several fill levels put the write index, and the wrap, everywhere in the ring.
    for (const int written : { 20, 31, 32, 33, 40, 47 })
    {
        const auto lines = rampLines (written);
        for (const auto& c : cases)
        {
            EXPECT_FLOAT_EQ (lines.read (0, c.delay), static_cast<float> (written + 1 - c.stepsBack)) << "delay " << c.delay << " after " << written;
            EXPECT_FLOAT_EQ (lines.read (1, c.delay), -static_cast<float> (written + 1 - c.stepsBack)) << "delay " << c.delay << " after " << written;
        }
    }
}

// Line 0 written and read again before the pool advances sees one sample
// less, exactly as it does once the pool has advanced; line 1, not yet
// written, still sees the full delay.
TEST (LinePool, AReadAfterTheWriteSeesOneSampleLess)
{
    for (const int written : { 25, 30, 31, 32 })
    {
        auto lines = rampLines (written);
        const auto tap = lines.tapFor (3.5);
        EXPECT_FLOAT_EQ (lines.read (0, tap), written - 2.5f);
        lines.store (0, written + 1.0f);
        EXPECT_FLOAT_EQ (lines.readWritten (0, tap), written - 1.5f);
        EXPECT_FLOAT_EQ (lines.read (1, tap), -(written - 2.5f));
        for (const double d : { 1.0, 1.25, 2.0, 14.0 })
            EXPECT_FLOAT_EQ (lines.readWritten (0, lines.tapFor (d)), written + 2.0f - (float) d) << d;
        lines.store (1, -(written + 1.0f));
        lines.advance();
        EXPECT_FLOAT_EQ (lines.read (0, tap), written - 1.5f);
        EXPECT_FLOAT_EQ (lines.read (1, tap), -(written - 1.5f));
    }
}

TEST (LinePool, ATapKeptFromAnEarlierSampleReadsTheSameBits)
{
    LinePool line;
    line.resize (1, 1000);
    std::mt19937 random (4);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::uniform_real_distribution<double> delay (0.0, 1100.0);
    for (int t = 0; t < 5000; ++t)
    {
        line.store (0, value (random));
        line.advance();
        const double d = delay (random);
        const Tap kept = line.tapFor (d);
        EXPECT_EQ (line.read (0, kept), line.read (0, d));
        EXPECT_GE (kept.fraction, 0.0f);
        EXPECT_LT (kept.fraction, 1.0f);
    }
}

TEST (TimeBlocks, DecayGainTakesTheLoopDown60dBInTheDecayTime)
{
    struct Case
    {
        double delaySamples, decaySeconds, sampleRate, gain;
    };
    const Case cases[] {
        { 0.19274 * 48000.0, 0.15, 48000.0, 1.3970115605412242e-4 }, // the hall's longest comb at size 2
        { 48000.0, 3.0, 48000.0, 0.1 },                               // one second per pass: -20 dB
        { 2400.0, 2.5, 48000.0, 0.8709635899560807 },
        { 158.4, 12.0, 48000.0, 0.99810221 },
        { 10.0, 12.0, 48000.0, 0.9995 },                              // held below unity
        { 1.0, 12.0, 384000.0, 0.9995 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (decayGain (c.delaySamples, c.decaySeconds, c.sampleRate), c.gain, c.gain * 2.0e-7) << c.delaySamples;
}

TEST (TimeBlocks, OnePoleCornerIsHeldBelowNyquist)
{
    struct Case
    {
        double corner, sampleRate, coefficient;
    };
    const Case cases[] {
        { 1000.0, 48000.0, 0.12269423090165432 },
        { 500.0, 44100.0, 0.0687597029826057 },
        { 30000.0, 48000.0, 0.9408354887059225 }, // 0.45 sr
        { 18000.0, 8000.0, 0.9408354887059225 },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (onePoleCoefficient (c.corner, c.sampleRate), static_cast<float> (c.coefficient)) << c.corner << " at " << c.sampleRate;
}

TEST (TimeBlocks, OnePoleMemoryBelowTheThresholdBecomesZero)
{
    float state = 1.0e-3f;
    float out = 1.0f;
    int steps = 0;
    while (out != 0.0f && steps < 100000)
    {
        out = lowPass (state, 0.0f, 0.5f);
        ASSERT_FALSE (std::fpclassify (out) == FP_SUBNORMAL);
        ++steps;
    }
    EXPECT_EQ (state, 0.0f);
    EXPECT_LT (steps, 80); // 1e-3 to 1e-25 halving each step
}

// An all-pass whose coefficient rounds the smallest subnormal back to itself
// must still fall silent.
TEST (TimeBlocks, AllPassRingsOutToExactZero)
{
    LinePool line;
    line.resize (1, 64);
    allPass (line, 0, line.tapFor (17.3), 0.85f, 1.0f);
    line.advance();
    float y = 1.0f;
    int steps = 0;
    bool silent = false;
    for (; steps < 200000 && ! silent; ++steps)
    {
        y = allPass (line, 0, line.tapFor (17.3), 0.85f, 0.0f);
        line.advance();
        ASSERT_FALSE (std::fpclassify (y) == FP_SUBNORMAL) << steps;
        silent = std::all_of (line.samples().begin(), line.samples().end(), [] (float x) { return x == 0.0f; });
    }
    EXPECT_TRUE (silent);
    EXPECT_EQ (y, 0.0f);
}

TEST (TimeBlocks, SineOfCyclesMatchesTheLibrarySine)
{
    std::mt19937 random (9);
    std::uniform_real_distribution<double> cycles (-3.0, 3.0);
    double worst = 0.0;
    for (int i = 0; i < 200000; ++i)
    {
        const double x = i < 16 ? i * 0.125 - 1.0 : cycles (random);
        worst = std::max (worst, std::fabs (sineOfCycles (x) - std::sin (2.0 * pi * x)));
        worst = std::max (worst, std::fabs (cosineOfCycles (x) - std::cos (2.0 * pi * x)));
    }
    EXPECT_LT (worst, 1.0e-10);
    EXPECT_EQ (sineOfCycles (0.0), 0.0);
}

TEST (TimeBlocks, TanhIsWithinOneUnitInTheLastPlace)
{
    std::mt19937 random (10);
    std::uniform_real_distribution<float> wide (-12.0f, 12.0f);
    std::uniform_real_distribution<float> narrow (-0.01f, 0.01f);
    for (int i = 0; i < 400000; ++i)
    {
        const float x = i % 2 == 0 ? wide (random) : narrow (random);
        const float expected = static_cast<float> (std::tanh (static_cast<double> (x)));
        const float got = tanhOf (x);
        ASSERT_LE (std::fabs (got - expected), std::nextafter (std::fabs (expected), 2.0f) - std::fabs (expected)) << x;
        ASSERT_EQ (tanhOf (-x), -got) << x;
    }
    EXPECT_EQ (tanhOf (0.0f), 0.0f);
    EXPECT_EQ (tanhOf (1.0e-30f), 1.0e-30f);
    EXPECT_EQ (tanhOf (40.0f), 1.0f);
    EXPECT_EQ (tanhOf (-3.4e38f), -1.0f);
    EXPECT_EQ (tanhOf (std::numeric_limits<float>::infinity()), 1.0f);
}

TEST (TimeBlocks, WidthKeepsTheMidAndScalesTheSide)
{
    struct Case
    {
        float left, right, width, outLeft, outRight;
    };
    const Case cases[] {
        { 1.0f, 0.0f, 1.0f, 1.0f, 0.0f },
        { 1.0f, 0.0f, 0.0f, 0.5f, 0.5f },
        { 1.0f, 0.0f, 2.0f, 1.5f, -0.5f },
        { 0.3f, -0.7f, 0.5f, 0.05f, -0.45f },
        { -0.25f, -0.25f, 2.0f, -0.25f, -0.25f },
    };
    for (const auto& c : cases)
    {
        float l = c.left, r = c.right;
        widen (l, r, c.width);
        EXPECT_FLOAT_EQ (l, c.outLeft);
        EXPECT_FLOAT_EQ (r, c.outRight);
    }
}

// The prepared taps form a quarter-wave shifter of unit gain over nearly the
// whole band: A(w) = 2 sum h[64 + i] sin (i w) for an antisymmetric filter.
TEST (TimeBlocks, HilbertTapsShiftByAQuarterWaveWithUnitGain)
{
    qorsuite::TimeEngine engine (48);
    engine.prepare (48000.0, 512);
    for (int i = 0; i <= 64; ++i)
    {
        EXPECT_EQ (engine.hilbertCoefficient (64 + i), -engine.hilbertCoefficient (64 - i)) << i;
        if (i % 2 == 0)
            EXPECT_EQ (engine.hilbertCoefficient (64 + i), 0.0f) << i;
    }
    EXPECT_NEAR (engine.hilbertCoefficient (65), 2.0 / pi, 1.0e-3);
    for (double f = 0.02; f <= 0.48; f += 0.005)
    {
        double a = 0.0;
        for (int i = 1; i <= 64; ++i)
            a += 2.0 * engine.hilbertCoefficient (64 + i) * std::sin (i * 2.0 * pi * f);
        EXPECT_NEAR (a, 1.0, 0.002) << f;
    }
}

TEST (TimeBlocks, ParameterKeyAsksForAnUpdateOnlyWhenABitChanges)
{
    ParameterKey<2> key;
    EXPECT_TRUE (key.update (true, 1.0f, 2.0f));
    EXPECT_FALSE (key.update (true, 1.0f, 2.0f));
    EXPECT_TRUE (key.update (true, 1.0f, std::nextafter (2.0f, 3.0f)));
    EXPECT_TRUE (key.update (true, 1.0f, 2.0f));
    EXPECT_TRUE (key.update (true, -0.0f, 2.0f));
    EXPECT_TRUE (key.update (false, -0.0f, 2.0f));
    key.invalidate();
    EXPECT_TRUE (key.update (true, -0.0f, 2.0f));
}
