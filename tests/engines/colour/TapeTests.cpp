#include "tests/engines/colour/ColourHarness.h"

#include <gtest/gtest.h>

using namespace qortest;

namespace
{
constexpr int oxideStack = 21, finalSpool = 22, pocketHiss = 23;

// Transcription of the three tape models; the transport line, clock and noise
// generator are its own.
struct TapeReference
{
    int id;
    double sr;
    int latency;
    double clock = 0.0;
    size_t write = 0;
    uint32_t noise = 73919u;
    std::vector<float> line[2];
    reference::Shaper shaper[2];
    reference::DcBlocker dc[2];
    float low[2] {}, post[2] {};

    TapeReference (int product, double rate) : id (product), sr (rate), latency ((product == 22) ? 0 : (int) (0.004 * rate))
    {
        for (auto& l : line)
            l.assign ((size_t) (int) (0.12 * rate) + 4, 0.0f);
    }

    void process (float& left, float& right, const std::vector<float>& p)
    {
        using namespace reference;
        float* io[2] { &left, &right };
        clock += 1.0 / sr;
        if (clock > 1000.0)
            clock -= 1000.0;
        const double phi = twoPi * clock;
        const float w = std::sin ((float) (0.8 * phi));
        const float f = std::sin ((float) (7.3 * phi));
        for (int c = 0; c < 2; ++c)
        {
            const float x = *io[c];
            float dry = x, d = 0.0f;
            const float g = gain (p[0]);
            if (id == 22)
            {
                d = shaper[c].run (x, sr, [&] (float u) { return std::tanh (g * u * p[3]) / (p[3] * std::sqrt (g)); });
                const float z = step (low[c], d, fixedPole (90.0, sr));
                const float m = step (post[c], d, fixedPole (6500.0, sr));
                d = d + (d - m) * (gain (p[2]) - 1.0f) + (gain (p[1]) - 1.0f) * z;
            }
            else
            {
                line[c][write] = x;
                const float dm = id == 21 ? p[3] : (0.3f + p[1]) * p[3];
                dry = read (line[c], write, latency);
                const float delay = (float) (0.001 * sr) * dm * (0.15f * f + w) + (float) latency;
                const float X = read (line[c], write, delay);
                if (id == 21)
                {
                    const float b = 0.2f * p[2];
                    d = shaper[c].run (X, sr, [&] (float u) { return (std::tanh (g * u + b) - std::tanh (b)) / std::sqrt (g); });
                    step (post[c], d, parameterPole (250.0f * p[1] + 7000.0f, sr));
                    const float h = d - post[c];
                    d = (gain (p[4]) - 1.0f) * h + post[c];
                }
                else
                {
                    d = shaper[c].run (X, sr, [&] (float u) { return std::tanh (g * u * (1.0f + p[1])) / std::sqrt (g); });
                    d = step (post[c], d, parameterPole ((1.0f - 0.4f * p[1]) * p[4], sr));
                    const double n = (double) xorshift (noise) * (1.0 / 2147483648.0) - 1.0;
                    d = (float) n * p[2] * 0.003f + d;
                }
            }
            *io[c] = mixOut (dc[c].run (d), dry, p);
        }
        if (id != 22)
            write = (write + 1) % line[0].size();
    }
};

std::vector<float> tapeSettings (int id, std::initializer_list<std::pair<int, float>> changes)
{
    auto p = defaultsOf (id);
    for (const auto& [index, value] : changes)
        p[(size_t) index] = value;
    return p;
}

// First sample index whose magnitude exceeds a small threshold.
size_t onset (const std::vector<float>& x, float threshold = 1e-6f)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) > threshold)
            return i;
    return x.size();
}
} // namespace

TEST (Tape, MatchesRecomputedArithmeticWithMovingAndStillControls)
{
    for (const int id : { oxideStack, finalSpool, pocketHiss })
        expectMatchesReference<TapeReference> (id);
}

TEST (Tape, FrameGuarantees)
{
    for (const int id : { oxideStack, finalSpool, pocketHiss })
    {
        expectNonFiniteActsAsZero (id, defaultsOf (id));
        for (const double sr : { 44100.0, 96000.0 })
            expectMixZeroIsAlignedInput (id, defaultsOf (id), sr);
        expectRePrepareActsFresh (id, defaultsOf (id));
        expectSilentSideStaysSilent (id, id == pocketHiss ? tapeSettings (id, { { 2, 0.0f } }) : defaultsOf (id));
    }
    expectSilenceStaysZero (oxideStack, defaultsOf (oxideStack));
    expectSilenceStaysZero (finalSpool, defaultsOf (finalSpool));
    expectSilenceStaysZero (pocketHiss, tapeSettings (pocketHiss, { { 2, 0.0f } }));
}

TEST (Tape, WithoutWowTheTapeReadsExactlyTheBaseDelay)
{
    // An impulse appears at exactly 176 samples (4 ms at 44.1 kHz) and not before.
    for (const int id : { oxideStack, pocketHiss })
    {
        // Row 3 is the modulation depth of both; row 2 is 21's bias and 23's noise.
        const auto p = tapeSettings (id, { { 3, 0.0f }, { 2, 0.0f } });
        const auto in = impulse (1000, 10);
        const auto out = renderFresh (id, 44100.0, in, in, p);
        for (size_t i = 0; i < 186; ++i)
            ASSERT_EQ (out.left[i], 0.0f) << id << " sample " << i;
        EXPECT_NE (out.left[186], 0.0f) << id;
    }
}

TEST (Tape, WowSwingsTheDelayAroundTheBaseWithinItsDepth)
{
    // Impulses one every 50 ms sample the transport over two wow cycles; the
    // delay must wander by at least a few samples but stay within 4 +- 1.15 ms.
    const double sr = 44100.0;
    const auto p = tapeSettings (oxideStack, { { 3, 1.0f } });
    qorsuite::ColourEngine engine (oxideStack);
    engine.prepare (sr, 512);
    std::vector<float> in (static_cast<size_t> (2.5 * sr), 0.0f);
    const size_t spacing = static_cast<size_t> (0.05 * sr);
    for (size_t at = spacing; at + spacing < in.size(); at += spacing)
        in[at] = 1.0f;
    const auto out = render (engine, in, in, p);

    size_t shortest = in.size(), longest = 0;
    for (size_t at = spacing; at + spacing < in.size(); at += spacing)
    {
        const std::vector<float> window (out.left.begin() + (std::ptrdiff_t) at, out.left.begin() + (std::ptrdiff_t) (at + spacing));
        const size_t delay = onset (window, 1e-3f);
        shortest = std::min (shortest, delay);
        longest = std::max (longest, delay);
    }
    const double swing = 1.15e-3 * sr; // about 50.7 samples
    EXPECT_GE (static_cast<double> (shortest), 176.0 - swing - 1.0);
    EXPECT_LE (static_cast<double> (longest), 176.0 + swing + 2.0);
    EXPECT_GT (longest - shortest, 40u);
}

TEST (Tape, FlutterBendsTheCassettePitch)
{
    // A steady tone comes out with a wobbling period; without flutter it does not.
    auto periodSpread = [] (float flutter) {
        const auto p = tapeSettings (pocketHiss, { { 0, 0.0f }, { 2, 0.0f }, { 3, flutter } });
        const auto in = sine (1000.0, 0.1, 48000.0, 96000);
        const auto out = renderFresh (pocketHiss, 48000.0, in, in, p);
        double shortest = 1e9, longest = 0.0, previous = -1.0;
        for (size_t i = 4801; i < out.left.size(); ++i)
            if (out.left[i - 1] < 0.0f && out.left[i] >= 0.0f)
            {
                const double at = (double) (i - 1) + out.left[i - 1] / (out.left[i - 1] - out.left[i]);
                if (previous >= 0.0)
                {
                    shortest = std::min (shortest, at - previous);
                    longest = std::max (longest, at - previous);
                }
                previous = at;
            }
        return longest - shortest;
    };
    EXPECT_LT (periodSpread (0.0f), 0.01);
    EXPECT_GT (periodSpread (1.0f), 0.2);
}

TEST (Tape, HfTrimOnlyMovesTheTopOfTheBand)
{
    double previousTop = -1e9;
    double firstBottom = 0.0;
    for (const float trim : { -12.0f, 0.0f, 6.0f })
    {
        const auto p = tapeSettings (oxideStack, { { 0, 0.0f }, { 3, 0.0f }, { 4, trim } });
        const double top = sineGainDb (oxideStack, p, 12000.0);
        const double bottom = sineGainDb (oxideStack, p, 300.0);
        EXPECT_GT (top, previousTop + 1.0) << trim;
        if (trim == -12.0f)
            firstBottom = bottom;
        else
            EXPECT_NEAR (bottom, firstBottom, 0.05) << trim;
        previousTop = top;
    }
}

TEST (Tape, HeadBumpAndHighTrimShapeTheirBands)
{
    struct Case
    {
        const char* what;
        float bump, air;
        double frequency;
        double minLift, maxLift;
    };
    const Case cases[] {
        { "bump lifts the lows", 8.0f, 0.0f, 40.0, 6.0, 8.1 },
        { "bump leaves the mids", 8.0f, 0.0f, 3000.0, -0.1, 0.2 },
        { "air cut darkens the top", 0.0f, -9.0f, 15000.0, -6.0, -2.5 },
        { "air cut leaves the lows", 0.0f, -9.0f, 200.0, -0.1, 0.1 },
        { "air boost brightens the top", 0.0f, 6.0f, 15000.0, 3.0, 6.0 },
    };
    const auto flat = tapeSettings (finalSpool, { { 0, 0.0f }, { 1, 0.0f }, { 2, 0.0f } });
    for (const auto& c : cases)
    {
        const auto p = tapeSettings (finalSpool, { { 0, 0.0f }, { 1, c.bump }, { 2, c.air } });
        const double lift = sineGainDb (finalSpool, p, c.frequency) - sineGainDb (finalSpool, flat, c.frequency);
        EXPECT_GE (lift, c.minLift) << c.what;
        EXPECT_LE (lift, c.maxLift) << c.what;
    }
}

TEST (Tape, HissIsIndependentPerChannelAndScalesWithNoise)
{
    const std::vector<float> zeros (48000, 0.0f);
    const auto p = tapeSettings (pocketHiss, { { 2, 1.0f } });
    const auto out = renderFresh (pocketHiss, 48000.0, zeros, zeros, p);
    // Uniform noise of peak 0.003 has an RMS of 0.003 / sqrt (3).
    EXPECT_NEAR (rms (out.left, 4800), 0.003 / std::sqrt (3.0), 0.0002);
    EXPECT_NEAR (rms (out.right, 4800), 0.003 / std::sqrt (3.0), 0.0002);
    double cross = 0.0;
    for (size_t i = 4800; i < zeros.size(); ++i)
        cross += (double) out.left[i] * out.right[i];
    const double correlation = cross / (rms (out.left, 4800) * rms (out.right, 4800) * (double) (zeros.size() - 4800));
    EXPECT_LT (std::abs (correlation), 0.05);
}

TEST (Tape, NoiseGeneratorRunsOnWhenNoiseIsOff)
{
    // Two draws per frame even at zero noise, so raising the control later
    // continues the same sequence.
    qorsuite::ColourEngine engine (pocketHiss), generator (pocketHiss);
    engine.prepare (48000.0, 64);
    const auto p = tapeSettings (pocketHiss, { { 2, 0.0f } });
    for (int i = 0; i < 100; ++i)
    {
        float l = 0.1f, r = 0.1f;
        engine.processSample (l, r, p.data());
        generator.nextNoiseState();
        generator.nextNoiseState();
    }
    EXPECT_EQ (engine.nextNoiseState(), generator.nextNoiseState());
}
