#include "tests/engines/colour/ColourHarness.h"

#include <gtest/gtest.h>

using namespace qortest;

namespace
{
constexpr int coilMantle = 25;
} // namespace

TEST (CoilMantle, FrameGuarantees)
{
    const auto defaults = defaultsOf (coilMantle);
    expectSilenceStaysZero (coilMantle, defaults);
    expectNonFiniteActsAsZero (coilMantle, defaults);
    expectSilentSideStaysSilent (coilMantle, defaults);
    expectRePrepareActsFresh (coilMantle, defaults);
    // Mix 0 gives the input whatever the rest does, even driven to the limits.
    const auto extreme = settings (coilMantle, { { "drive", 30.0f }, { "low", 12.0f }, { "damp", 1000.0f } });
    for (const double sr : { 44100.0, 48000.0 })
        expectMixZeroIsAlignedInput (coilMantle, extreme, sr);
}

TEST (CoilMantle, DecaysToExactZeroAfterSignalStops)
{
    auto in = sine (100.0, 0.5, 48000.0, 48000);
    in.resize (48000 * 8, 0.0f);
    const auto out = renderFresh (coilMantle, 48000.0, in, in, defaultsOf (coilMantle));
    // The DC blocker has no flush, but its input reaches exact zero, so only
    // its own decay remains; it must have fallen below audibility.
    EXPECT_LT (std::abs (out.left.back()), 1e-12f);
}

TEST (CoilMantle, NearUnityWhenNeutral)
{
    const auto neutral = settings (coilMantle, { { "drive", 0.0f }, { "low", 0.0f }, { "damp", 18000.0f } });
    EXPECT_NEAR (sineGainDb (coilMantle, neutral, 1000.0), 0.0, 0.1);
}

TEST (CoilMantle, LowEmphasisLiftsBassNotTreble)
{
    const auto flat = settings (coilMantle, { { "drive", 0.0f }, { "low", 0.0f } });
    const auto emphasised = settings (coilMantle, { { "drive", 0.0f }, { "low", 12.0f } });
    expectBandLifts (coilMantle, flat,
                     { { "bass", emphasised, 50.0, 11.5, 11.9 }, { "treble", emphasised, 5000.0, 0.0, 0.4 } });
}

TEST (CoilMantle, DampingCornerIsClampedBelowNyquist)
{
    // 18000 Hz at 32 kHz must behave as 14400 Hz, not as an unstable or aliased corner.
    const auto at = [] (float damp) {
        return sineGainDb (coilMantle, settings (coilMantle, { { "drive", 0.0f }, { "low", 0.0f }, { "damp", damp } }), 10000.0, 0.001, 32000.0);
    };
    EXPECT_DOUBLE_EQ (at (18000.0f), at (14400.0f));
}

TEST (CoilMantle, HeavyDriveHoldsTheCeilingWhateverTheLevel)
{
    const auto p = settings (coilMantle, { { "drive", 30.0f }, { "low", 0.0f }, { "damp", 18000.0f } });
    const double ceiling = 1.0 / std::sqrt (std::pow (10.0, 1.5)); // about 0.178

    float previousPeak = 0.0f;
    for (const double amplitude : { 1.0, 100.0, 1.0e6 })
    {
        const auto in = sine (1000.0, amplitude, 48000.0, 24000);
        const auto out = renderFresh (coilMantle, 48000.0, in, in, p);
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
