#include "tests/engines/colour/ColourHarness.h"

#include <gtest/gtest.h>

using namespace qortest;

namespace
{
constexpr int glowHearth = 24, mixerPush = 26, junctionSnap = 27, buzzLoop = 28, creaseFurnace = 29, gritMill = 30;
const int driveProducts[] { glowHearth, mixerPush, junctionSnap, buzzLoop, creaseFurnace, gritMill };

// Second-harmonic level relative to the fundamental of a 1 kHz tone, in dB.
double secondHarmonicDb (int id, const std::vector<float>& p, double amplitude)
{
    const auto in = sine (1000.0, amplitude, 48000.0, 48000);
    const auto out = renderFresh (id, 48000.0, in, in, p);
    return decibels (magnitudeAt (out.left, 24000, 2000.0, 48000.0) / magnitudeAt (out.left, 24000, 1000.0, 48000.0));
}

// Settled output for a constant input (the filters pass DC once settled).
float settledOutput (const std::vector<float>& p, float level)
{
    const std::vector<float> in (20000, level);
    return renderFresh (gritMill, 48000.0, in, in, p).left.back();
}
} // namespace

TEST (Drive, FrameGuarantees)
{
    for (const int id : driveProducts)
    {
        expectNonFiniteActsAsZero (id, defaultsOf (id));
        expectMixZeroIsAlignedInput (id, defaultsOf (id), 44100.0);
        expectSilenceStaysZero (id, defaultsOf (id));
        // Without jitter the degrader's output does not depend on how many
        // holds the silence took at either rate.
        expectRePrepareActsFresh (id, id == gritMill ? settings (gritMill, { { "jitter", 0.0f } }) : defaultsOf (id));
        expectSilentSideStaysSilent (id, defaultsOf (id));
    }
}

TEST (Drive, CurveSymmetryDecidesEvenHarmonics)
{
    struct Case
    {
        const char* what;
        int id;
        std::vector<float> p;
        bool symmetric;
    };
    const Case cases[] {
        { "tube without asymmetry", glowHearth, settings (glowHearth, { { "bias", 0.0f } }), true },
        { "tube with asymmetry", glowHearth, settings (glowHearth, { { "bias", 0.12f } }), false },
        { "console", mixerPush, settings (mixerPush, { { "drive", 24.0f } }), true },
        { "diode at symmetry 1", junctionSnap, settings (junctionSnap, { { "symmetry", 1.0f } }), true },
        { "diode at symmetry 0.1", junctionSnap, settings (junctionSnap, { { "symmetry", 0.1f } }), false },
        { "fuzz without bias", buzzLoop, settings (buzzLoop, { { "bias", 0.0f } }), true },
        { "fuzz with bias", buzzLoop, settings (buzzLoop, { { "bias", 0.3f } }), false },
        { "folder, even", creaseFurnace, settings (creaseFurnace, { { "fold", 4.0f } }), true },
        { "folder, lopsided", creaseFurnace, settings (creaseFurnace, { { "fold", 4.0f }, { "symmetry", 0.5f } }), false },
        { "folder with offset", creaseFurnace, settings (creaseFurnace, { { "fold", 4.0f }, { "offset", 0.2f } }), false },
    };
    for (const auto& c : cases)
    {
        // An odd curve maps a negated input to the exactly negated output.
        const auto in = whiteNoise (4000, 0.8f, 5);
        std::vector<float> negated (in.size());
        for (size_t i = 0; i < in.size(); ++i)
            negated[i] = -in[i];
        const auto a = renderFresh (c.id, 48000.0, in, in, c.p);
        const auto b = renderFresh (c.id, 48000.0, negated, negated, c.p);
        bool mirrored = true;
        for (size_t i = 0; i < in.size(); ++i)
            mirrored = mirrored && a.left[i] == -b.left[i];
        EXPECT_EQ (mirrored, c.symmetric) << c.what;

        const double even = secondHarmonicDb (c.id, c.p, 0.5);
        if (c.symmetric)
            EXPECT_LT (even, -100.0) << c.what;
        else
            EXPECT_GT (even, -40.0) << c.what;
    }
}

TEST (Drive, DiodeSymmetrySetsTheNegativeCeiling)
{
    // Driven hard, the positive side reaches 1 and the negative side -symmetry
    // (both over sqrt g); a 1 kHz tone keeps the DC blocker's tilt small.
    const float drive = 36.0f;
    const double root = std::sqrt (std::pow (10.0, drive / 20.0));
    for (const float symmetry : { 1.0f, 0.5f, 0.1f })
    {
        const auto p = settings (junctionSnap, { { "drive", drive }, { "symmetry", symmetry }, { "tone", 18000.0f } });
        const auto in = sine (1000.0, 1.0, 48000.0, 24000);
        const auto out = renderFresh (junctionSnap, 48000.0, in, in, p);
        const auto [lo, hi] = std::minmax_element (out.left.begin() + 12000, out.left.end());
        EXPECT_NEAR ((*hi - *lo) * root, 1.0 + symmetry, 0.12 * (1.0 + symmetry)) << symmetry;
    }
}

TEST (Drive, FolderIsTransparentBelowOneAndFoldsAbove)
{
    const auto in = sine (500.0, 0.9, 48000.0, 48000);
    const auto identity = settings (creaseFurnace, { { "fold", 1.0f }, { "symmetry", 1.0f }, { "offset", 0.0f } });
    const auto out = renderFresh (creaseFurnace, 48000.0, in, in, identity);
    EXPECT_NEAR (decibels (rms (out.left, 24000) / rms (in, 24000)), 0.0, 0.1);
    EXPECT_LT (decibels (magnitudeAt (out.left, 24000, 1500.0, 48000.0) / 0.9), -80.0);

    // Folding at 4x puts strong odd harmonics into the same tone.
    const auto folded = renderFresh (creaseFurnace, 48000.0, in, in, settings (creaseFurnace, { { "fold", 4.0f } }));
    EXPECT_GT (decibels (magnitudeAt (folded.left, 24000, 1500.0, 48000.0) / magnitudeAt (folded.left, 24000, 500.0, 48000.0)), -20.0);
}

TEST (Drive, ToneControlsMoveTheTopOfTheBand)
{
    struct Case
    {
        const char* what;
        int id;
        std::vector<float> darker, brighter;
    };
    const Case cases[] {
        { "tube tone", glowHearth, settings (glowHearth, { { "drive", 0.0f }, { "tone", -1.0f } }), settings (glowHearth, { { "drive", 0.0f }, { "tone", 1.0f } }) },
        { "console pre-emphasis", mixerPush, settings (mixerPush, { { "tone", -6.0f }, { "drive", 0.0f } }), settings (mixerPush, { { "tone", 6.0f }, { "drive", 0.0f } }) },
        { "diode tone", junctionSnap, settings (junctionSnap, { { "drive", 0.0f }, { "tone", 1000.0f } }), settings (junctionSnap, { { "drive", 0.0f }, { "tone", 18000.0f } }) },
        { "fuzz tone", buzzLoop, settings (buzzLoop, { { "fuzz", 0.0f }, { "tone", 500.0f } }), settings (buzzLoop, { { "fuzz", 0.0f }, { "tone", 10000.0f } }) },
        { "degrader filter", gritMill, settings (gritMill, { { "rate", 48000.0f }, { "jitter", 0.0f }, { "filter", 500.0f } }), settings (gritMill, { { "rate", 48000.0f }, { "jitter", 0.0f }, { "filter", 18000.0f } }) },
    };
    for (const auto& c : cases)
    {
        const double topLift = sineGainDb (c.id, c.brighter, 8000.0, 0.01) - sineGainDb (c.id, c.darker, 8000.0, 0.01);
        const double bottomLift = sineGainDb (c.id, c.brighter, 150.0, 0.01) - sineGainDb (c.id, c.darker, 150.0, 0.01);
        EXPECT_GT (topLift, 6.0) << c.what;
        EXPECT_LT (std::abs (bottomLift), 1.0) << c.what;
    }
}

TEST (Drive, GritMillQuantisesToItsStep)
{
    struct Case
    {
        float bits, input, expected;
    };
    const Case cases[] {
        { 3.0f, 0.3f, 0.25f },    // levels are multiples of 0.25
        { 3.0f, 0.4f, 0.5f },
        { 3.0f, -0.375f, -0.5f }, // -1.5 steps rounds away from zero
        { 3.4f, 0.4f, 0.5f },     // bits take the nearest whole number
        { 3.5f, 0.4f, 0.375f },
        { 16.0f, 0.3f, 9830.0f / 32768.0f }, // step 2^-15
    };
    for (const auto& c : cases)
    {
        const auto p = settings (gritMill, { { "bits", c.bits }, { "rate", 48000.0f }, { "jitter", 0.0f } });
        EXPECT_NEAR (settledOutput (p, c.input), c.expected, 1e-6f) << c.bits << " bits, input " << c.input;
    }
}

TEST (Drive, GritMillHoldsAtItsRateAndAliases)
{
    // Nothing comes out before the first hold instant (about 48 samples at 1 kHz).
    const auto slow = settings (gritMill, { { "rate", 1000.0f }, { "jitter", 0.0f } });
    const std::vector<float> level (200, 0.5f);
    const auto first = renderFresh (gritMill, 48000.0, level, level, slow);
    for (size_t i = 0; i < 47; ++i)
        ASSERT_EQ (first.left[i], 0.0f) << i;
    EXPECT_GT (first.left[60], 0.1f);

    // Held at 8 kHz, a 5 kHz tone folds down to 3 kHz; held every sample it does not.
    auto alias = [] (float rate) {
        const auto p = settings (gritMill, { { "bits", 16.0f }, { "rate", rate }, { "jitter", 0.0f }, { "filter", 18000.0f } });
        const auto in = sine (5000.0, 0.5, 48000.0, 48000);
        const auto out = renderFresh (gritMill, 48000.0, in, in, p);
        return decibels (magnitudeAt (out.left, 4800, 3000.0, 48000.0) / magnitudeAt (out.left, 4800, 5000.0, 48000.0));
    };
    EXPECT_GT (alias (8000.0f), -10.0);
    EXPECT_LT (alias (48000.0f), -80.0);
}

TEST (Drive, GritMillJitterSmearsTheHoldClock)
{
    // Without jitter a 6 kHz hold on a 48 kHz stream lands on a fixed grid of
    // 8 samples; with jitter the spacing varies.
    auto spacings = [] (float jitter) {
        const auto p = settings (gritMill, { { "rate", 6000.0f }, { "jitter", jitter }, { "filter", 18000.0f } });
        std::vector<float> ramp (4800);
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = static_cast<float> (i) / 4800.0f;
        // A fresh hold shows as a jump of the filtered output; the filter makes
        // every later step smaller than the jump.
        const auto out = renderFresh (gritMill, 48000.0, ramp, ramp, p);
        std::vector<int> gaps;
        int last = -1;
        for (size_t i = 1; i < out.left.size(); ++i)
            if (out.left[i] - out.left[i - 1] > 0.5f * (8.0f / 4800.0f))
            {
                if (last >= 0)
                    gaps.push_back ((int) i - last);
                last = (int) i;
            }
        return gaps;
    };
    for (const int gap : spacings (0.0f))
        ASSERT_EQ (gap, 8);
    const auto jittered = spacings (0.8f);
    EXPECT_TRUE (std::any_of (jittered.begin(), jittered.end(), [] (int g) { return g != 8; }));
}
