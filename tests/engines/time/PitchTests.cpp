// Ghost Pair (47) and Hertz Slide (48): where the pitch and the sidebands land.
#include "tests/engines/time/TimeHarness.h"

using namespace qortest;
using namespace qortest::timefx;

namespace
{
// Amplitude of one frequency in x[from, from + length) under a Hann window,
// whose far sidelobes fall fast enough to see a faint image beside a strong tone.
double windowedAmplitude (const std::vector<float>& x, size_t from, size_t length, double hz, double sampleRate)
{
    double re = 0.0, im = 0.0, weight = 0.0;
    for (size_t i = 0; i < length; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (twoPi * (double) i / (double) length);
        const double phase = twoPi * hz * (double) (from + i) / sampleRate;
        re += w * x[from + i] * std::cos (phase);
        im += w * x[from + i] * std::sin (phase);
        weight += w;
    }
    return 2.0 * std::hypot (re, im) / weight;
}

// Average frequency from rising zero crossings over x[from..]. The grain
// cross-fades disturb a crossing now and then, a fraction of a hertz in all.
double zeroCrossingFrequency (const std::vector<float>& x, size_t from, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int count = 0;
    for (size_t i = from + 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double at = (double) (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0.0)
                first = at;
            last = at;
            ++count;
        }
    return count > 1 ? (count - 1) * sampleRate / (last - first) : 0.0;
}
} // namespace

// Without detune the read phases stand still: each voice is its own input,
// B + W / 2 late (the second tap at full weight). "Spread" 0 gives both sides
// the mean of the voices; "Voice balance" turns one side down.
TEST (Pitch, GhostPairWithoutDetuneIsAPlainDelayOfEachSide)
{
    const double rate = 48000.0;
    const auto left = whiteNoise (6000, 0.5f, 91), right = whiteNoise (6000, 0.5f, 92);
    struct Case
    {
        float delayMs, windowMs, spread, balance;
    };
    const Case cases[] { { 18.0f, 35.0f, 1.0f, 0.0f }, { 1.0f, 10.0f, 0.0f, 0.0f }, { 80.0f, 80.0f, 1.0f, 0.5f }, { 5.0f, 20.0f, 1.0f, -1.0f } };
    for (const auto& c : cases)
    {
        const auto p = withValues (47, { { "detune", 0.0f }, { "delay", c.delayMs }, { "spread", c.spread }, { "window", c.windowMs },
                                         { "balance", c.balance }, { "mix", 1.0f } });
        const auto out = renderFresh (47, rate, left, right, p);
        const auto lag = (size_t) ((c.delayMs + 0.5 * c.windowMs) * 0.001 * rate);
        for (size_t i = lag; i < left.size(); ++i)
        {
            const double l = left[i - lag], r = right[i - lag];
            const double mid = 0.5 * (l + r), side = 0.5 * (l - r) * c.spread;
            const double leftGain = c.balance > 0.0f ? 1.0 - c.balance : 1.0, rightGain = c.balance < 0.0f ? 1.0 + c.balance : 1.0;
            ASSERT_NEAR (out.left[i], (mid + side) * leftGain, 2.0e-7) << "sample " << i;
            ASSERT_NEAR (out.right[i], (mid - side) * rightGain, 2.0e-7) << "sample " << i;
        }
    }
}

// The left voice is lowered by "Detune" cents, the right one raised.
TEST (Pitch, GhostPairDetunesTheSidesInOppositeDirections)
{
    for (const double rate : { 44100.0, 96000.0 })
        for (const float cents : { 9.0f, 30.0f })
        {
            const auto p = withValues (47, { { "detune", cents }, { "delay", 18.0f }, { "spread", 1.0f }, { "window", 35.0f }, { "balance", 0.0f }, { "mix", 1.0f } });
            const auto tone = sine (1000.0, 0.5, rate, (size_t) (3.0 * rate));
            const auto out = renderFresh (47, rate, tone, tone, p);
            const auto from = (size_t) (0.2 * rate);
            EXPECT_NEAR (zeroCrossingFrequency (out.left, from, rate), 1000.0 * std::pow (2.0, -cents / 1200.0), 1.0) << cents;
            EXPECT_NEAR (zeroCrossingFrequency (out.right, from, rate), 1000.0 * std::pow (2.0, cents / 1200.0), 1.0) << cents;
        }
}

// A 1 kHz tone shifted by 100 Hz comes out at 1100 Hz; what is left at 900 Hz
// is (1 - A) / 2 of the tone, A being the Hilbert filter's gain at 1 kHz.
// Ring blend 1 gives both sidebands at half; "Stereo offset" shifts the right
// side further; "Output" scales both.
TEST (Pitch, HertzSlideMovesTheSpectrumByTheShift)
{
    struct Case
    {
        double rate;
        float shift, fine, ring, stereo, outputDb;
    };
    const Case cases[] {
        { 48000.0, 100.0f, 0.0f, 0.0f, 0.0f, 0.0f }, { 44100.0, -95.0f, -5.0f, 0.0f, 0.0f, 0.0f },
        { 96000.0, 100.0f, 0.0f, 1.0f, 0.0f, -6.0f }, { 48000.0, 90.0f, 10.0f, 0.0f, 50.0f, 6.0f },
    };
    for (const auto& c : cases)
    {
        const auto p = withValues (48, { { "shift", c.shift }, { "fine", c.fine }, { "ring", c.ring }, { "stereo", c.stereo }, { "output", c.outputDb }, { "mix", 1.0f } });
        TimeEngine engine (48);
        engine.prepare (c.rate, 512);
        const auto tone = sine (1000.0, 0.5, c.rate, (size_t) (1.5 * c.rate));
        const auto out = render (engine, tone, tone, p);

        double a = 0.0;
        for (int i = 1; i <= 64; ++i)
            a += 2.0 * engine.hilbertCoefficient (64 + i) * std::sin (i * twoPi * 1000.0 / c.rate);
        const double level = 0.5 * std::pow (10.0, 0.05 * c.outputDb);
        const auto from = (size_t) (0.25 * c.rate), length = (size_t) c.rate;
        for (int side = 0; side < 2; ++side)
        {
            const double shift = (double) c.shift + c.fine + (side == 1 ? c.stereo : 0.0);
            const auto& x = side == 0 ? out.left : out.right;
            const double wanted = windowedAmplitude (x, from, length, 1000.0 + shift, c.rate);
            const double image = windowedAmplitude (x, from, length, 1000.0 - shift, c.rate);
            const double tone1k = windowedAmplitude (x, from, length, 1000.0, c.rate);
            if (c.ring == 1.0f)
            {
                EXPECT_NEAR (wanted, 0.5 * level, 0.01 * level);
                EXPECT_NEAR (image, 0.5 * level, 0.01 * level);
            }
            else
            {
                EXPECT_NEAR (wanted, level * 0.5 * (1.0 + a), 0.005 * level) << "side " << side;
                EXPECT_NEAR (image, level * 0.5 * std::fabs (1.0 - a), 2.0e-4 * level) << "side " << side;
                EXPECT_LT (image, 1.0e-3 * wanted) << "side " << side;
            }
            EXPECT_LT (tone1k, 1.0e-3 * level) << "the tone itself is gone, side " << side;
        }
    }
}
