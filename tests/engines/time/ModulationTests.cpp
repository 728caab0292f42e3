// Modulation and stereo products 41-46, measured from what comes out of them.
#include "tests/engines/time/TimeHarness.h"

#include <algorithm>

using namespace qortest;
using namespace qortest::timefx;

namespace
{
// Cycles of x[from, to): rises through 70 % of its range after having been
// below 30 %, so ripple near one level is not counted twice.
struct Cycles
{
    int count;
    double first, last; // where the first and last counted rises happened
};

Cycles risesIn (const std::vector<double>& x, size_t from, size_t to)
{
    const auto [lo, hi] = std::minmax_element (x.begin() + (long) from, x.begin() + (long) to);
    const double low = *lo + 0.3 * (*hi - *lo), high = *lo + 0.7 * (*hi - *lo);
    Cycles c { 0, -1.0, -1.0 };
    bool armed = false;
    for (size_t i = from; i < to; ++i)
    {
        if (x[i] < low)
            armed = true;
        else if (armed && x[i] >= high)
        {
            armed = false;
            c.last = (double) i;
            c.first = c.count == 0 ? (double) i : c.first;
            ++c.count;
        }
    }
    return c;
}

// The frequency of x[from..] in Hz, from the spacing of its first and last rises.
double crossingFrequency (const std::vector<double>& x, size_t from, double sampleRate)
{
    const auto c = risesIn (x, from, x.size());
    return c.count > 1 ? (c.count - 1) * sampleRate / (c.last - c.first) : 0.0;
}

// A slow ramp: a delayed copy of it tells its own delay, exactly, even between samples.
std::vector<float> ramp (size_t length, float step = 1.0e-3f)
{
    std::vector<float> x (length);
    for (size_t i = 0; i < length; ++i)
        x[i] = step * (float) i;
    return x;
}

// Peak-to-peak envelope per block of `block` samples.
std::vector<double> envelope (const std::vector<float>& x, size_t block)
{
    std::vector<double> e;
    for (size_t start = 0; start + block <= x.size(); start += block)
    {
        float lo = x[start], hi = x[start];
        for (size_t i = start; i < start + block; ++i)
        {
            lo = std::min (lo, x[i]);
            hi = std::max (hi, x[i]);
        }
        e.push_back ((double) hi - lo);
    }
    return e;
}
} // namespace

// Mix 0 passes the input through, held back by the product's latency.
TEST (Modulation, MixZeroGivesTheInputAlignedWithTheLatency)
{
    for (int id = 41; id <= 48; ++id)
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
        {
            auto p = defaultsOf (id);
            p.back() = 0.0f;
            TimeEngine engine (id);
            engine.prepare (rate, 512);
            const auto latency = (size_t) engine.latencySamples();
            const auto left = whiteNoise (8000, 2.0f, 17);
            const auto right = sine (220.0, 0.7, rate, 8000);
            const auto out = render (engine, left, right, p);
            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_EQ (out.left[i], i < latency ? 0.0f : left[i - latency]) << id << " at " << rate << ", sample " << i;
                ASSERT_EQ (out.right[i], i < latency ? 0.0f : right[i - latency]) << id << " at " << rate << ", sample " << i;
            }
        }
}

// When the wet path equals the dry one (no sweep, no offset, no feedback, or no
// shift at all) any mix gives one click, on the latency's sample.
TEST (Modulation, LatencyAlignsDryAndWetToTheSample)
{
    struct Case
    {
        int id;
        std::vector<std::pair<const char*, float>> rows;
    };
    const Case cases[] {
        { 42, { { "delay", 0.0f }, { "depth", 0.0f }, { "feedback", 0.0f }, { "throughzero", 1.0f }, { "polarity", 1.0f } } },
        { 48, { { "shift", 0.0f }, { "fine", 0.0f }, { "stereo", 0.0f }, { "ring", 0.0f }, { "output", 0.0f } } },
        { 48, { { "shift", 0.0f }, { "fine", 0.0f }, { "stereo", 0.0f }, { "ring", 1.0f }, { "output", 0.0f } } },
    };
    for (const auto& c : cases)
        for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
            for (const float mix : { 0.5f, 1.0f })
            {
                auto p = defaultsOf (c.id);
                for (const auto& [id, value] : c.rows)
                    p[row (c.id, id)] = value;
                p.back() = mix;
                TimeEngine engine (c.id);
                engine.prepare (rate, 512);
                const auto latency = (size_t) engine.latencySamples();
                const auto in = impulse (latency + 400, 100, 0.8f);
                const auto out = render (engine, in, in, p);
                for (size_t i = 0; i < in.size(); ++i)
                {
                    // The sideband shifter's Hilbert path adds nothing at zero shift.
                    const float expected = i == 100 + latency ? 0.8f : 0.0f;
                    ASSERT_NEAR (out.left[i], expected, 1.0e-7) << c.id << " at " << rate << ", mix " << mix << ", sample " << i;
                    ASSERT_NEAR (out.right[i], expected, 1.0e-7) << c.id << " at " << rate << ", mix " << mix << ", sample " << i;
                }
            }
}

// A ramp through one centred voice comes back as ramp - delay: the delay is
// "Delay" + "Depth" sin (2 pi "Rate" t) ms, the same on both sides.
TEST (Modulation, ChoirWeaveVoiceSwingsByDepthAtTheRate)
{
    struct Case
    {
        double rate;
        float hz, depthMs, delayMs;
    };
    const Case cases[] { { 48000.0, 2.0f, 3.0f, 20.0f }, { 44100.0, 0.5f, 10.0f, 40.0f }, { 96000.0, 7.0f, 1.0f, 12.0f } };
    for (const auto& c : cases)
    {
        const auto p = withValues (41, { { "rate", c.hz }, { "depth", c.depthMs }, { "voices", 1.0f }, { "width", 1.0f }, { "delay", c.delayMs }, { "mix", 1.0f } });
        const auto in = ramp ((size_t) (4.2 * c.rate));
        const auto out = renderFresh (41, c.rate, in, in, p);
        std::vector<double> delayMs (in.size());
        double lowest = 1e9, highest = -1e9;
        for (size_t i = 0; i < in.size(); ++i)
        {
            delayMs[i] = ((double) in[i] - out.left[i]) / 1.0e-3 / c.rate * 1000.0;
            if (i > (size_t) (0.1 * c.rate))
            {
                lowest = std::min (lowest, delayMs[i]);
                highest = std::max (highest, delayMs[i]);
            }
            ASSERT_EQ (out.left[i], out.right[i]) << "a single voice is centred";
        }
        EXPECT_NEAR (highest, c.delayMs + c.depthMs, 0.01) << c.hz;
        EXPECT_NEAR (lowest, c.delayMs - c.depthMs, 0.01) << c.hz;
        EXPECT_NEAR (crossingFrequency (delayMs, (size_t) (0.1 * c.rate), c.rate), c.hz, 0.01 * c.hz);
    }
}

// Six voices: their pans are sin (2 pi v / 6) scaled by "Width" up to 1, and
// even voices hear the left input, odd ones the right. With the oscillator held
// back to no depth, a click on the left comes back as voices 0, 2 and 4.
TEST (Modulation, ChoirWeaveVoicesArePannedAroundTheCircle)
{
    const double rate = 48000.0;
    const auto in = impulse (2000, 0, 1.0f);
    const std::vector<float> none (in.size(), 0.0f);
    for (const float width : { 1.0f, 0.5f })
    {
        const auto p = withValues (41, { { "depth", 0.0f }, { "voices", 6.0f }, { "width", width }, { "delay", 20.0f }, { "mix", 1.0f } });
        const auto out = renderFresh (41, rate, in, none, p);
        const size_t at = 960; // 20 ms
        const double pan[3] { 0.0, std::sin (twoPi * 2.0 / 6.0), std::sin (twoPi * 4.0 / 6.0) };
        double left = 0.0, right = 0.0;
        for (const double q : pan)
        {
            left += (1.0 - q * width) / 6.0;
            right += (1.0 + q * width) / 6.0;
        }
        // The width stage then scales the side once more.
        const double mid = 0.5 * (left + right), side = 0.5 * (left - right) * width;
        EXPECT_NEAR (out.left[at], mid + side, 1.0e-6) << width;
        EXPECT_NEAR (out.right[at], mid - side, 1.0e-6) << width;
    }
}

// The flanger's wet read, on a ramp: latency + ("Offset" + "Depth" sin) ms, or
// 11 ms more with "Through zero" off; "Wet polarity" signs it.
TEST (Modulation, RocketCombSweepsAroundItsLatency)
{
    struct Case
    {
        double rate;
        float offsetMs, depthMs, throughZero, hz, polarity;
    };
    const Case cases[] {
        { 48000.0, 0.0f, 3.0f, 1.0f, 1.0f, 1.0f },
        { 44100.0, -5.0f, 5.0f, 1.0f, 3.0f, 1.0f },  // down to 10 ms ahead of the dry signal
        { 96000.0, 2.0f, 1.0f, 0.0f, 0.4f, -1.0f },  // always behind: 11 + 2 +- 1 ms
    };
    for (const auto& c : cases)
    {
        const auto p = withValues (42, { { "delay", c.offsetMs }, { "depth", c.depthMs }, { "feedback", 0.0f }, { "throughzero", c.throughZero },
                                         { "rate", c.hz }, { "polarity", c.polarity }, { "mix", 1.0f } });
        TimeEngine engine (42);
        engine.prepare (c.rate, 512);
        const double latencyMs = engine.latencySamples() * 1000.0 / c.rate;
        const auto in = ramp ((size_t) (std::max (3.0, 3.0 / c.hz) * c.rate));
        const auto out = render (engine, in, in, p);
        std::vector<double> relativeMs (in.size());
        double lowest = 1e9, highest = -1e9;
        const auto settled = (size_t) (0.1 * c.rate);
        for (size_t i = settled; i < in.size(); ++i)
        {
            relativeMs[i] = ((double) in[i] - c.polarity * out.left[i]) / 1.0e-3 / c.rate * 1000.0 - latencyMs;
            lowest = std::min (lowest, relativeMs[i]);
            highest = std::max (highest, relativeMs[i]);
        }
        const double centre = c.offsetMs + (c.throughZero < 0.5f ? 11.0 : 0.0);
        EXPECT_NEAR (highest, centre + c.depthMs, 0.01);
        EXPECT_NEAR (lowest, centre - c.depthMs, 0.01);
        EXPECT_NEAR (crossingFrequency (relativeMs, settled, c.rate), c.hz, 0.02 * c.hz);
    }
}

// Two stages with no sweep and no feedback are a fixed all-pass: flat.
// With a sweep, a tone at the centre mixed half and half with the dry signal
// rises and falls once per oscillator cycle.
TEST (Modulation, SpiralNotchIsAllPassAndSweepsAtTheRate)
{
    const double rate = 48000.0;
    auto p = withValues (43, { { "stages", 2.0f }, { "depth", 0.0f }, { "feedback", 0.0f }, { "centre", 700.0f }, { "mix", 1.0f } });
    for (const double hz : { 60.0, 700.0, 3000.0, 12000.0 })
    {
        const auto in = sine (hz, 0.5, rate, 24000);
        const auto out = renderFresh (43, rate, in, in, p);
        EXPECT_NEAR (rms (out.left, 12000) / rms (in, 12000), 1.0, 1.0e-3) << hz;
    }

    // A tone above the whole sweep (247 to 1980 Hz): its phase, and so the
    // level of its half-and-half mix, follows the oscillator one cycle per cycle.
    for (const float hz : { 0.5f, 2.0f })
    {
        p = withValues (43, { { "stages", 2.0f }, { "rate", hz }, { "depth", 0.5f }, { "feedback", 0.0f }, { "centre", 700.0f }, { "spread", 0.0f }, { "mix", 0.5f } });
        const auto in = sine (3000.0, 0.5, rate, (size_t) (6.0 * rate));
        const auto out = renderFresh (43, rate, in, in, p);
        EXPECT_NEAR (crossingFrequency (envelope (out.left, 480), 20, rate / 480.0), hz, 0.03 * hz);
    }
}

// From rest the rotor speeds up as a one-pole with "Acceleration" seconds
// towards 6.3 Hz (fast) or 0.75 Hz: the number of horn turns by time T is
// target (T - a (1 - e^(-T/a))). A tone above the crossover, heard through the
// horn alone, swells once per turn.
TEST (Modulation, WhirlHutchSpinsUpInItsAccelerationTime)
{
    const double rate = 48000.0;
    struct Case
    {
        float fast, acceleration;
        double target;
    };
    const Case cases[] { { 1.0f, 1.0f, 6.3 }, { 1.0f, 3.0f, 6.3 }, { 0.0f, 0.5f, 0.75 } };
    for (const auto& c : cases)
    {
        const auto p = withValues (44, { { "fast", c.fast }, { "acceleration", c.acceleration }, { "balance", 1.0f }, { "mic", 1.0f },
                                         { "crossover", 300.0f }, { "drive", 1.0f }, { "mix", 1.0f } });
        const double seconds = c.target > 1.0 ? 5.0 : 12.0;
        const auto in = sine (4000.0, 0.25, rate, (size_t) (seconds * rate));
        const auto out = renderFresh (44, rate, in, in, p);
        const auto swell = envelope (out.left, 96); // 2 ms blocks
        // Count the swells up to each checkpoint.
        for (const double at : { 0.5 * seconds, seconds })
        {
            const int turns = risesIn (swell, 10, (size_t) (at * rate / 96.0)).count;
            const double expected = c.target * (at - c.acceleration * (1.0 - std::exp (-at / c.acceleration)));
            EXPECT_NEAR (turns, expected, 1.5) << "fast " << c.fast << ", acceleration " << c.acceleration << ", by " << at << " s";
        }
    }
}

// "Horn balance" 1: only the horn, above the crossover, doubled; a low tone is
// gone. The split is the one-pole at the crossover and its complement.
TEST (Modulation, WhirlHutchBalanceSplitsHornAndDrum)
{
    const double rate = 48000.0;
    const auto p = withValues (44, { { "balance", 1.0f }, { "mic", 0.0f }, { "crossover", 800.0f }, { "drive", 1.0f }, { "mix", 1.0f } });
    const double c = 1.0 - std::exp (-twoPi * 800.0 / rate);
    const auto highPassGain = [c, rate] (double hz) {
        const double w = twoPi * hz / rate;
        const double re = 1.0 - (1.0 - c) * std::cos (w), im = (1.0 - c) * std::sin (w);
        const double lowRe = c * re / (re * re + im * im), lowIm = -c * im / (re * re + im * im);
        return std::hypot (1.0 - lowRe, -lowIm);
    };
    for (const double hz : { 8000.0, 3000.0, 50.0 })
    {
        const auto tone = sine (hz, 0.01, rate, 48000);
        const double gain = rms (renderFresh (44, rate, tone, tone, p).left, 24000) / rms (tone, 24000);
        EXPECT_NEAR (gain, 2.0 * highPassGain (hz), 0.01) << hz;
    }
    EXPECT_LT (2.0 * highPassGain (50.0), 0.15);
}

// On a constant input the tremolo's gain is the output: it swings between 1 and
// 1 - depth at the rate; pan mode puts the sides in opposition, "Stereo phase" between.
TEST (Modulation, WaverSwayGainFollowsRateDepthAndShape)
{
    struct Case
    {
        double rate;
        float hz, shape, depth, phase, panMode;
    };
    const Case cases[] {
        { 48000.0, 2.0f, 0.0f, 1.0f, 0.0f, 1.0f }, { 44100.0, 7.3f, 1.0f, 0.8f, 90.0f, 0.0f },
        { 96000.0, 0.5f, 0.5f, 0.5f, 180.0f, 0.0f }, { 48000.0, 4.0f, 0.0f, 0.0f, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto p = withValues (45, { { "rate", c.hz }, { "shape", c.shape }, { "depth", c.depth }, { "phase", c.phase }, { "pan", c.panMode }, { "mix", 1.0f } });
        const std::vector<float> ones ((size_t) (4.0 * c.rate), 1.0f);
        const auto out = renderFresh (45, c.rate, ones, ones, p);
        std::vector<double> left (out.left.begin(), out.left.end()), right (out.right.begin(), out.right.end());
        // The shape's sum reaches its bound 1 + shape (1/3 + 1/5) only for shape 0.
        const auto [lo, hi] = std::minmax_element (left.begin(), left.end());
        EXPECT_LE (*hi, 1.0 + 1.0e-6);
        EXPECT_GE (*lo, 1.0 - c.depth - 1.0e-6);
        if (c.shape == 0.0f)
        {
            EXPECT_NEAR (*hi, 1.0, 1.0e-4);
            EXPECT_NEAR (*lo, 1.0 - c.depth, 1.0e-4);
        }
        if (c.depth == 0.0f)
        {
            EXPECT_EQ (*lo, 1.0) << "no depth, no change";
            continue;
        }
        EXPECT_NEAR (crossingFrequency (left, 0, c.rate), c.hz, 0.01 * c.hz);
        // The right side trails by the stereo offset (half a cycle in pan mode).
        const double offsetCycles = c.panMode >= 0.5f ? 0.5 : c.phase / 360.0;
        const auto lag = (size_t) std::lround (offsetCycles * c.rate / c.hz);
        for (size_t i = (size_t) c.rate; i + lag < left.size(); i += 997)
            ASSERT_NEAR (right[i], left[i + lag], 2.0e-3) << "sample " << i;
        if (c.panMode >= 0.5f && c.shape == 0.0f && c.depth == 1.0f)
            for (size_t i = 0; i < left.size(); i += 101)
                ASSERT_NEAR (left[i] + right[i], 1.0, 1.0e-6) << "the sides alternate fully, sample " << i;
    }
}

// Width 1 without bass folding is transparent; width 0 is the mid on both
// sides; bass mono takes the side's lows away; balance turns one side down.
TEST (Modulation, SpanMeadowWidthBassFoldBalanceAndLevel)
{
    const double rate = 48000.0;
    const auto left = whiteNoise (20000, 0.5f, 81), right = whiteNoise (20000, 0.5f, 82);
    auto p = withValues (46, { { "width", 1.0f }, { "bassmono", 0.0f }, { "rotation", 0.0f }, { "output", 0.0f }, { "mix", 1.0f } });
    auto out = renderFresh (46, rate, left, right, p);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_NEAR (out.left[i], left[i], 1.0e-7) << i;
        ASSERT_NEAR (out.right[i], right[i], 1.0e-7) << i;
    }

    p[row (46, "width")] = 0.0f;
    out = renderFresh (46, rate, left, right, p);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_NEAR (out.left[i], out.right[i], 1.0e-7) << i;
        ASSERT_NEAR (out.left[i], 0.5f * (left[i] + right[i]), 1.0e-7) << i;
    }

    // A pure side signal: folded below the cutoff, kept well above it.
    p = withValues (46, { { "width", 1.0f }, { "bassmono", 1.0f }, { "frequency", 150.0f }, { "mix", 1.0f } });
    for (const auto& [hz, gain] : { std::pair { 20.0, 0.13 }, std::pair { 8000.0, 1.0 } })
    {
        const auto s = sine (hz, 0.5, rate, 96000);
        std::vector<float> minus (s.size());
        for (size_t i = 0; i < s.size(); ++i)
            minus[i] = -s[i];
        out = renderFresh (46, rate, s, minus, p);
        EXPECT_NEAR (rms (out.left, 48000) / rms (s, 48000), gain, 0.02) << hz;
    }

    p = withValues (46, { { "rotation", 0.5f }, { "output", -6.0f }, { "bassmono", 0.0f }, { "mix", 1.0f } });
    out = renderFresh (46, rate, left, right, p);
    const double level = std::pow (10.0, -0.3);
    for (size_t i = 0; i < left.size(); i += 7)
    {
        ASSERT_NEAR (out.left[i], left[i] * level * 0.5, 1.0e-6) << i;
        ASSERT_NEAR (out.right[i], right[i] * level, 1.0e-6) << i;
    }
    p[row (46, "rotation")] = -0.25f;
    out = renderFresh (46, rate, left, right, p);
    for (size_t i = 0; i < left.size(); i += 7)
    {
        ASSERT_NEAR (out.left[i], left[i] * level, 1.0e-6) << i;
        ASSERT_NEAR (out.right[i], right[i] * level * 0.75, 1.0e-6) << i;
    }
}
