// Reverbs 31-35 and 40, measured from what comes out of them.
#include "tests/engines/time/TimeHarness.h"

#include "engines/time/TimeMath.h"

#include <algorithm>

using namespace qortest;
using namespace qortest::timefx;

namespace
{
constexpr int reverbs[] { 31, 32, 33, 34, 35, 40 };

// Reverberation time below 1 kHz, where the damping filters and the
// interpolating reads take nothing away, from the energy decay curve
// (backward-integrated energy of both channels), by a least-squares line
// through its -5 to -35 dB part.
double measuredDecaySeconds (const Stereo& response, double sampleRate)
{
    const size_t n = response.left.size();
    const auto lowBand = [&] (const std::vector<float>& x) {
        const double c = 1.0 - std::exp (-twoPi * 1000.0 / sampleRate);
        double s[4] {};
        std::vector<double> y (n);
        for (size_t i = 0; i < n; ++i)
        {
            double v = x[i];
            for (auto& state : s)
                v = state += c * (v - state);
            y[i] = v;
        }
        return y;
    };
    const auto left = lowBand (response.left), right = lowBand (response.right);
    std::vector<double> remaining (n + 1, 0.0);
    for (size_t i = n; i-- > 0;)
        remaining[i] = remaining[i + 1] + left[i] * left[i] + right[i] * right[i];
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0, count = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double db = 10.0 * std::log10 (remaining[i] / remaining[0]);
        if (db > -5.0 || db < -35.0)
            continue;
        const double t = seconds (i, sampleRate);
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        count += 1.0;
    }
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    return -60.0 / slope;
}

// Energy of x[from, from + length) between two frequencies, by correlation at
// the window's own frequency spacing.
double bandEnergy (const std::vector<float>& x, size_t from, size_t length, double lowHz, double highHz, double sampleRate)
{
    const std::vector<float> window (x.begin() + (long) from, x.begin() + (long) (from + length));
    const double spacing = sampleRate / (double) length;
    double energy = 0.0;
    for (double f = std::ceil (lowHz / spacing) * spacing; f <= highHz; f += spacing)
        energy += std::pow (magnitudeAt (window, 0, f, sampleRate), 2.0);
    return energy;
}

// The settings that let a network's own decay show: bright damping, no
// predelay or modulation, all wet.
std::vector<float> decaySettings (int id, float decaySeconds)
{
    auto p = defaultsOf (id);
    p[row (id, "decay")] = decaySeconds;
    p[row (id, id == 33 ? "tone" : "damping")] = id == 33 ? 12000.0f : 18000.0f;
    p.back() = 1.0f;
    if (id != 33 && id != 40)
        p[row (id, "predelay")] = 0.0f;
    if (id == 32 || id == 35)
        p[row (id, "modulation")] = 0.0f;
    if (id == 34)
        p[row (id, "earlylate")] = 1.0f;
    if (id == 40)
        p[row (id, "feedback")] = 0.0f;
    return p;
}

// Where a pulse lands in x[from, to): its energy centroid and its sum.
struct Arrival
{
    double at, sum;
};

Arrival arrivalIn (const std::vector<float>& x, size_t from, size_t to)
{
    double weighted = 0.0, energy = 0.0, sum = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        weighted += (double) i * x[i] * x[i];
        energy += (double) x[i] * x[i];
        sum += x[i];
    }
    return { energy > 0.0 ? weighted / energy : -1.0, sum };
}
} // namespace

// The networks whose loops are plain delays decay in the time the row asks
// for. The plate's loop is 224 ms long but its gains are set for 230 ms, so it
// decays in 0.974 of the time; its tank all-passes hold energy of their own and
// lengthen that with diffusion. The spring's all-pass chains add 2.4 to 4 ms
// to loops whose gains count only the waveguide.
TEST (Reverbs, DecayTimeMeasuredFromTheImpulseResponseFollowsTheDecayRow)
{
    struct Case
    {
        int id;
        const char* plainRow; // a row set to 0 so every loop is a plain delay, or null
        double lowRatio, highRatio;
    };
    const Case cases[] {
        { 31, nullptr, 0.97, 1.03 }, { 34, nullptr, 0.97, 1.03 }, { 35, nullptr, 0.97, 1.03 }, { 40, nullptr, 0.97, 1.03 },
        { 32, "diffusion", 0.95, 1.01 }, { 32, nullptr, 1.0, 1.45 },
        { 33, "dispersion", 1.03, 1.09 }, { 33, nullptr, 1.05, 1.2 },
    };
    const double rate = 48000.0;
    for (const auto& c : cases)
        for (const float decay : { 0.8f, 2.5f, 6.0f })
        {
            auto p = decaySettings (c.id, decay);
            if (c.plainRow != nullptr)
                p[row (c.id, c.plainRow)] = 0.0f;
            const auto length = (size_t) (rate * decay * 1.6);
            const float height = c.id == 33 ? 0.01f : 1.0f; // the spring's tanh stays linear
            const auto in = impulse (length, 0, height);
            const double ratio = measuredDecaySeconds (renderFresh (c.id, rate, in, in, p), rate) / decay;
            EXPECT_GE (ratio, c.lowRatio) << "product " << c.id << " asked for " << decay << " s" << (c.plainRow ? ", plain loops" : "");
            EXPECT_LE (ratio, c.highRatio) << "product " << c.id << " asked for " << decay << " s" << (c.plainRow ? ", plain loops" : "");
        }
}

// Predelay moves the whole wet response later by exactly its time, at any rate.
TEST (Reverbs, PredelayShiftsTheWholeResponseBySamplesExactly)
{
    for (const int id : { 31, 32, 34, 35 })
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
        {
            const auto shift = (size_t) (0.02 * rate);
            auto p = decaySettings (id, 1.0f);
            const auto in = impulse ((size_t) (0.3 * rate), 0, 1.0f);
            const auto direct = renderFresh (id, rate, in, in, p);
            p[row (id, "predelay")] = 20.0f;
            const auto delayed = renderFresh (id, rate, in, in, p);
            for (size_t i = 1; i < shift; ++i)
                ASSERT_EQ (delayed.left[i], 0.0f) << id << " at " << rate << ", sample " << i;
            for (size_t i = 1; i + shift < in.size(); ++i)
            {
                ASSERT_TRUE (bitIdentical (delayed.left[i + shift], direct.left[i])) << id << " at " << rate << ", sample " << i;
                ASSERT_TRUE (bitIdentical (delayed.right[i + shift], direct.right[i])) << id << " at " << rate << ", sample " << i;
            }
        }
}

// An impulse into the spring first comes out after the first waveguide's
// length, 31 (1.35 - 0.7 tension) ms, weighted 0.5 left and -0.25 right; its
// all-pass chain passes dispersion^4 of it at once. With dispersion 0 the
// chain is a plain delay of 1.4 + 6 b ms and each waveguide arrives cleanly.
TEST (Reverbs, SpringWaveguidesArriveAtTheirLengthsWithTheirOutputWeights)
{
    struct Case
    {
        float tension, dispersion;
        double rate;
    };
    const Case cases[] {
        { 0.5f, 0.85f, 48000.0 }, { 0.0f, 0.65f, 44100.0 }, { 1.0f, 0.4f, 96000.0 },
        { 0.5f, 0.0f, 48000.0 }, { 0.2f, 0.0f, 44100.0 },
    };
    const float height = 0.01f;
    const double leftWeight[3] { 0.5, -0.25, 0.5 }, rightWeight[3] { -0.25, 0.5, 0.5 };
    for (const auto& c : cases)
    {
        auto p = decaySettings (33, 2.5f);
        p[row (33, "tension")] = c.tension;
        p[row (33, "dispersion")] = c.dispersion;
        const auto in = impulse ((size_t) (0.1 * c.rate), 0, height);
        const auto out = renderFresh (33, c.rate, in, in, p);
        const double excitation = qorsuite::space::tanhOf ((height + height) * 0.3f);
        const double stretch = 1.35 - 0.7 * c.tension;
        const int arrivals = c.dispersion == 0.0f ? 3 : 1;
        for (int k = 0; k < arrivals; ++k)
        {
            const double chainMs = c.dispersion == 0.0f ? 4 * 0.35 + 6 * (0.13 * k + 0.17) : 0.0;
            const double expected = ((13.0 * k + 31.0) * stretch + chainMs) * 0.001 * c.rate;
            const double through = std::pow ((double) c.dispersion, 4.0) + (c.dispersion == 0.0f ? 1.0 : 0.0);
            if (k == 0)
                for (size_t i = 1; i < (size_t) expected - 6; ++i)
                    ASSERT_EQ (out.left[i], 0.0f) << "nothing before the first arrival, sample " << i;
            const auto from = (size_t) expected - 6, to = (size_t) expected + 8;
            const auto left = arrivalIn (out.left, from, to), right = arrivalIn (out.right, from, to);
            EXPECT_NEAR (left.at, expected, 0.5) << "waveguide " << k << " tension " << c.tension;
            EXPECT_NEAR (left.sum, leftWeight[k] * through * excitation, 2.0e-3 * excitation) << "waveguide " << k;
            EXPECT_NEAR (right.sum, rightWeight[k] * through * excitation, 2.0e-3 * excitation) << "waveguide " << k;
        }
    }
}

// "Early / Late" 0: only the six image taps, alternating lines, each landing one
// sample before its time because it is read after the write; 1: only the network.
TEST (Reverbs, BoothGlassEarlyLateEndsSeparateTheTapsFromTheNetwork)
{
    const double rate = 48000.0;
    const float gains[6] { 0.24f, 0.215f, 0.19f, 0.165f, 0.14f, 0.115f };
    for (const float size : { 1.0f, 0.5f })
    {
        auto p = decaySettings (34, 2.5f);
        p[row (34, "size")] = size;
        p[row (34, "earlylate")] = 0.0f;
        p[row (34, "predelay")] = 5.0f;
        // An impulse on the left only: even taps read the left line into the
        // left output, odd taps the left line into the right output.
        const auto in = impulse ((size_t) (0.1 * rate), 0, 1.0f);
        const std::vector<float> none (in.size(), 0.0f);
        const auto early = renderFresh (34, rate, in, none, p);
        std::vector<float> expectedLeft (in.size(), 0.0f), expectedRight (in.size(), 0.0f);
        for (int j = 0; j < 6; ++j)
        {
            const double ms = (j % 2 == 0 ? 4.7 * j + 3.1 : 4.7 * j + 4.8) * size + 5.0;
            const double at = ms * 0.001 * rate - 1.0;
            auto& target = j % 2 == 0 ? expectedLeft : expectedRight;
            const auto whole = (size_t) at;
            target[whole] += gains[j] * (float) (1.0 - (at - (double) whole));
            target[whole + 1] += gains[j] * (float) (at - (double) whole);
        }
        for (size_t i = 1; i < in.size(); ++i)
        {
            ASSERT_NEAR (early.left[i], expectedLeft[i], 1.0e-6) << "size " << size << ", sample " << i;
            ASSERT_NEAR (early.right[i], expectedRight[i], 1.0e-6) << "size " << size << ", sample " << i;
        }

        p[row (34, "earlylate")] = 1.0f;
        const auto late = renderFresh (34, rate, in, none, p);
        const auto firstLine = (size_t) ((11.0 * size + 5.0) * 0.001 * rate);
        for (size_t i = 1; i < firstLine; ++i)
            ASSERT_EQ (late.left[i], 0.0f) << "the network answers first after its shortest line, sample " << i;
        EXPECT_GT (rms (late.left, firstLine), 1.0e-4);
    }
}

// With no shimmer feedback the shimmer reverb is the eight-line chamber itself.
TEST (Reverbs, HaloAuroraWithoutShimmerIsThePlainEightLineNetwork)
{
    const auto left = whiteNoise (40000, 0.5f, 61);
    const auto right = whiteNoise (40000, 0.5f, 62);
    for (const float shift : { 12.0f, 0.0f, -7.0f })
    {
        const auto halo = withValues (40, { { "shift", shift }, { "decay", 3.0f }, { "feedback", 0.0f }, { "damping", 9000.0f },
                                            { "size", 1.3f }, { "width", 1.4f }, { "mix", 0.6f } });
        const auto chamber = withValues (31, { { "size", 1.3f }, { "decay", 3.0f }, { "predelay", 0.0f }, { "damping", 9000.0f },
                                               { "diffusion", 0.65f }, { "width", 1.4f }, { "mix", 0.6f } });
        const auto a = renderFresh (40, 48000.0, left, right, halo);
        const auto b = renderFresh (31, 48000.0, left, right, chamber);
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_TRUE (bitIdentical (a.left[i], b.left[i]) && bitIdentical (a.right[i], b.right[i])) << "shift " << shift << ", sample " << i;
    }
}

// The shifter feeds the tank with the network's sound moved by "Shift": an
// octave up puts energy at twice a tone's frequency, an octave down at half;
// without a shift the tail keeps to the tone.
TEST (Reverbs, HaloAuroraShiftsItsTailByTheShiftRow)
{
    const double rate = 48000.0, tone = 600.0;
    const auto burst = sine (tone, 0.5, rate, (size_t) (3.0 * rate));
    auto in = burst;
    // A half-second tone with soft ends, then its tail.
    const auto fade = (size_t) (0.1 * rate), end = (size_t) (0.5 * rate);
    for (size_t i = 0; i < in.size(); ++i)
    {
        const double edge = std::min ({ 1.0, (double) i / (double) fade, i < end ? (double) (end - i) / (double) fade : 0.0 });
        in[i] = (float) (in[i] * (0.5 - 0.5 * std::cos (3.14159265358979 * edge)));
    }
    struct Case
    {
        float shift;
        double probe;
        bool expectEnergy;
    };
    for (const float shift : { 12.0f, -12.0f, 0.0f })
    {
        const auto p = withValues (40, { { "shift", shift }, { "decay", 6.0f }, { "feedback", 0.3f }, { "damping", 18000.0f }, { "mix", 1.0f } });
        const auto out = renderFresh (40, rate, in, in, p);
        const auto from = (size_t) (0.8 * rate), length = (size_t) (0.25 * rate);
        const double atTone = bandEnergy (out.left, from, length, 0.9 * tone, 1.1 * tone, rate);
        const double octaveUp = bandEnergy (out.left, from, length, 1.8 * tone, 2.2 * tone, rate) / atTone;
        const double octaveDown = bandEnergy (out.left, from, length, 0.45 * tone, 0.55 * tone, rate) / atTone;
        EXPECT_GT (atTone, 1.0e-5) << "shift " << shift;
        EXPECT_TRUE (shift > 0.0f ? octaveUp > 0.01 : octaveUp < 1.0e-3) << "shift " << shift << ": octave up " << octaveUp;
        EXPECT_TRUE (shift < 0.0f ? octaveDown > 0.01 : octaveDown < 1.0e-3) << "shift " << shift << ": octave down " << octaveDown;
    }
}

TEST (Reverbs, WidthKeepsTheMidAndScalesTheSideOfTheWetPair)
{
    const auto left = whiteNoise (20000, 0.5f, 71);
    const auto right = whiteNoise (20000, 0.5f, 72);
    for (const int id : reverbs)
    {
        auto p = defaultsOf (id);
        p.back() = 1.0f;
        p[row (id, "width")] = 1.0f;
        const auto normal = renderFresh (id, 48000.0, left, right, p);
        for (const float width : { 0.0f, 0.5f, 2.0f })
        {
            p[row (id, "width")] = width;
            const auto out = renderFresh (id, 48000.0, left, right, p);
            for (size_t i = 0; i < left.size(); ++i)
            {
                const double mid = 0.5 * ((double) normal.left[i] + normal.right[i]);
                const double side = 0.5 * ((double) normal.left[i] - normal.right[i]);
                ASSERT_NEAR (out.left[i], mid + width * side, 2.0e-6) << id << " width " << width << ", sample " << i;
                ASSERT_NEAR (out.right[i], mid - width * side, 2.0e-6) << id << " width " << width << ", sample " << i;
            }
        }
    }
}
