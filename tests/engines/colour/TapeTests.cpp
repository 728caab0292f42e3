/*
 * Tests three tape models of the colour engine through the harness: shared frame guarantees, then
 * transport delay, wow and flutter, tone bands and hiss. Each test builds parameter sets with
 * settings, renders them through a fresh or prepared ColourEngine, and checks the output sample by
 * sample or through a measured onset, zero-crossing period, sine gain or RMS. The pocketHiss model
 * adds hiss to silence when its noise control is up, so checks that need exact zeros or an exact
 * delay set noise to 0. The last test relies on the engine drawing two noise states per processed
 * frame whatever the noise level.
 */
#include "tests/engines/colour/ColourHarness.h"

#include <gtest/gtest.h>

using namespace qortest;

namespace
{
constexpr int oxideStack = 21, finalSpool = 22, pocketHiss = 23;

// First sample index whose magnitude exceeds a small threshold.
size_t onset (const std::vector<float>& x, float threshold = 1e-6f)
{
    // Returns x.size() when no sample exceeds the threshold, so a window with no visible impulse
    // reads as a delay as long as the window.
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) > threshold)
            return i;
    return x.size();
}
} // namespace

TEST (Tape, FrameGuarantees)
{
    for (const int id : { oxideStack, finalSpool, pocketHiss })
    {
        expectNonFiniteActsAsZero (id, defaultsOf (id));
        for (const double sr : { 44100.0, 96000.0 })
            expectMixZeroIsAlignedInput (id, defaultsOf (id), sr);
        expectRePrepareActsFresh (id, defaultsOf (id));
        // pocketHiss defaults would put hiss on the silent side, so its noise is zeroed there.
        expectSilentSideStaysSilent (id, id == pocketHiss ? settings (pocketHiss, { { "noise", 0.0f } }) : defaultsOf (id));
    }
    expectSilenceStaysZero (oxideStack, defaultsOf (oxideStack));
    expectSilenceStaysZero (finalSpool, defaultsOf (finalSpool));
    expectSilenceStaysZero (pocketHiss, settings (pocketHiss, { { "noise", 0.0f } }));
}

TEST (Tape, WithoutWowTheTapeReadsExactlyTheBaseDelay)
{
    // An impulse appears at exactly 176 samples (4 ms at 44.1 kHz) and not before.
    for (const int id : { oxideStack, pocketHiss })
    {
        // Each model has the parameters turned off that would move the read point or add output
        // before the impulse arrives.
        const auto p = id == oxideStack ? settings (id, { { "wow", 0.0f }, { "bias", 0.0f } })
                                        : settings (id, { { "flutter", 0.0f }, { "noise", 0.0f } });
        const auto in = impulse (1000, 10);
        const auto out = renderFresh (id, 44100.0, in, in, p);
        // Index 186 is the impulse position 10 plus the 176-sample base delay.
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
    const auto p = settings (oxideStack, { { "wow", 1.0f } });
    qorsuite::ColourEngine engine (oxideStack);
    engine.prepare (sr, 512);
    std::vector<float> in (static_cast<size_t> (2.5 * sr), 0.0f);
    // 2205 samples apart. The loop places 48 impulses, at 2205·k for k = 1 to 48, each followed by
    // a full empty window.
    const size_t spacing = static_cast<size_t> (0.05 * sr);
    for (size_t at = spacing; at + spacing < in.size(); at += spacing)
        in[at] = 1.0f;
    const auto out = render (engine, in, in, p);

    size_t shortest = in.size(), longest = 0;
    for (size_t at = spacing; at + spacing < in.size(); at += spacing)
    {
        const std::vector<float> window (out.left.begin() + (std::ptrdiff_t) at, out.left.begin() + (std::ptrdiff_t) (at + spacing));
        // Each window starts at its impulse, so the onset inside it is that impulse's delay. A
        // lost impulse gives 2205, which fails the upper bound.
        const size_t delay = onset (window, 1e-3f);
        shortest = std::min (shortest, delay);
        longest = std::max (longest, delay);
    }
    const double swing = 1.15e-3 * sr; // about 50.7 samples
    EXPECT_GE (static_cast<double> (shortest), 176.0 - swing - 1.0);
    EXPECT_LE (static_cast<double> (longest), 176.0 + swing + 2.0);
    // The full range is about 101.4 samples, so more than 40 shows that the wow really moves the
    // transport.
    EXPECT_GT (longest - shortest, 40u);
}

TEST (Tape, FlutterBendsTheCassettePitch)
{
    // A steady tone comes out with a wobbling period; without flutter it does not.
    auto periodSpread = [] (float flutter) {
        const auto p = settings (pocketHiss, { { "drive", 0.0f }, { "noise", 0.0f }, { "flutter", flutter } });
        const auto in = sine (1000.0, 0.1, 48000.0, 96000);
        const auto out = renderFresh (pocketHiss, 48000.0, in, in, p);
        double shortest = 1e9, longest = 0.0, previous = -1.0;
        // Starting at 4801 skips the first 0.1 s at 48 kHz and keeps i - 1 in range.
        for (size_t i = 4801; i < out.left.size(); ++i)
            if (out.left[i - 1] < 0.0f && out.left[i] >= 0.0f)
            {
                // Linear interpolation between the negative and the non-negative sample. For
                // example, -0.1 then 0.1 places the crossing 0.5 past i - 1. A clean 1 kHz period
                // is 48 samples.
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
        const auto p = settings (oxideStack, { { "drive", 0.0f }, { "wow", 0.0f }, { "tone", trim } });
        const double top = sineGainDb (oxideStack, p, 12000.0);
        const double bottom = sineGainDb (oxideStack, p, 300.0);
        // Every step up in trim must raise the 12 kHz gain by more than 1 dB, while 300 Hz stays
        // within 0.05 dB of its -12 dB reading.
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
    const auto flat = settings (finalSpool, { { "drive", 0.0f }, { "bump", 0.0f }, { "air", 0.0f } });
    const auto bump = settings (flat, finalSpool, { { "bump", 8.0f } });
    const auto airCut = settings (flat, finalSpool, { { "air", -9.0f } });
    const auto airBoost = settings (flat, finalSpool, { { "air", 6.0f } });
    expectBandLifts (finalSpool, flat,
                     {
                         { "bump lifts the lows", bump, 40.0, 6.0, 8.1 },
                         { "bump leaves the mids", bump, 3000.0, -0.1, 0.2 },
                         { "air cut darkens the top", airCut, 15000.0, -6.0, -2.5 },
                         { "air cut leaves the lows", airCut, 200.0, -0.1, 0.1 },
                         { "air boost brightens the top", airBoost, 15000.0, 3.0, 6.0 },
                     });
}

TEST (Tape, HissIsIndependentPerChannelAndScalesWithNoise)
{
    const std::vector<float> zeros (48000, 0.0f);
    const auto p = settings (pocketHiss, { { "noise", 1.0f } });
    // The first 4800 samples are left out of every measurement below.
    const auto out = renderFresh (pocketHiss, 48000.0, zeros, zeros, p);
    // Uniform noise of peak 0.003 has an RMS of 0.003 / sqrt (3).
    EXPECT_NEAR (rms (out.left, 4800), 0.003 / std::sqrt (3.0), 0.0002);
    EXPECT_NEAR (rms (out.right, 4800), 0.003 / std::sqrt (3.0), 0.0002);
    double cross = 0.0;
    for (size_t i = 4800; i < zeros.size(); ++i)
        cross += (double) out.left[i] * out.right[i];
    // Normalised zero-lag correlation of the two channels. It stays near 0 only if each channel's
    // hiss is drawn separately.
    const double correlation = cross / (rms (out.left, 4800) * rms (out.right, 4800) * (double) (zeros.size() - 4800));
    EXPECT_LT (std::abs (correlation), 0.05);
}

TEST (Tape, NoiseGeneratorRunsOnWhenNoiseIsOff)
{
    // Two draws per frame even at zero noise, so raising the control later
    // continues the same sequence.
    qorsuite::ColourEngine engine (pocketHiss), generator (pocketHiss);
    engine.prepare (48000.0, 64);
    const auto p = settings (pocketHiss, { { "noise", 0.0f } });
    for (int i = 0; i < 100; ++i)
    {
        float l = 0.1f, r = 0.1f;
        engine.processSample (l, r, p.data());
        generator.nextNoiseState();
        generator.nextNoiseState();
    }
    // After 100 frames both engines have made 200 draws, so their next states must match.
    EXPECT_EQ (engine.nextNoiseState(), generator.nextNoiseState());
}
