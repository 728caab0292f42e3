/*
 * Checks dynamics engines under hostile conditions, looping over every product in familyIds.
 * Digital silence must come out as exact zeros at every rate and control extreme. Noise followed
 * by a long silence must end in exact zeros, with no subnormal sample anywhere. Non-finite or
 * oversized control values must behave exactly like the row's default or nearest limit. Steady
 * gain reduction must match a fixed figure at every sample rate. Parameter vectors come from
 * defaultsOf, settings or extremes, and each case renders on a newly made engine.
 */
#include "tests/engines/dynamics/DynamicsHarness.h"

#include <cfloat>
#include <limits>

using namespace dyntest;

namespace
{
// Every row at its minimum, or at its maximum.
std::vector<float> extremes (int productId, bool maximum)
{
    const auto d = qorsuite::describeProduct (productId);
    // The vector always has 32 slots and only rows below d.count are filled, so the rest stay 0
    // and every product gets the same size of parameter array.
    std::vector<float> p (32, 0.0f);
    for (int i = 0; i < d.count; ++i)
        p[(size_t) i] = maximum ? d.rows[i].max : d.rows[i].min;
    return p;
}

// Zero is excluded so exact-zero tails pass; any other value below FLT_MIN in magnitude is
// subnormal.
bool subnormal (float x) { return x != 0.0f && std::fabs (x) < FLT_MIN; }
} // namespace

TEST (DynamicsRobustness, SilenceStaysExactlyZero)
{
    for (const int id : familyIds)
        for (const double rate : { 8000.0, 44100.0, 384000.0 })
            for (int setting = 0; setting < 3; ++setting)
            {
                // Setting 0 uses the defaults, 1 puts every row at its minimum and 2 every row at
                // its maximum.
                const auto p = setting == 0 ? defaultsOf (id) : extremes (id, setting == 2);
                const auto zeros = constant (20000, 0.0f);
                const auto out = renderFresh (id, rate, zeros, zeros, p);
                for (size_t i = 0; i < zeros.size(); ++i)
                {
                    ASSERT_EQ (out.left[i], 0.0f) << id << " at " << rate << ", setting " << setting << ", sample " << i;
                    ASSERT_EQ (out.right[i], 0.0f) << id << " at " << rate << ", setting " << setting << ", sample " << i;
                }
            }
}

TEST (DynamicsRobustness, TailsEndInExactZerosWithoutSubnormals)
{
    for (const int id : familyIds)
        for (int setting = 0; setting < 3; ++setting)
        {
            const auto p = setting == 0 ? defaultsOf (id) : extremes (id, setting == 2);
            auto engine = prepared (id);
            // 24000 samples of excitation, noise on the left and a sine on the right, followed by
            // 8 * 48000 zeros, so the silent tail is far longer than the signal.
            const auto left = concat ({ whiteNoise (24000, 0.8f, 1), constant (8 * 48000, 0.0f) });
            const auto right = concat ({ sine (150.0, 0.5, 48000.0, 24000), constant (8 * 48000, 0.0f) });
            const auto out = render (engine, left, right, p);
            for (size_t i = 0; i < out.left.size(); ++i)
            {
                ASSERT_FALSE (subnormal (out.left[i]) || subnormal (out.right[i])) << id << ", setting " << setting << ", sample " << i;
                // Only the last 48000 samples must be exact zeros; earlier tail samples may still
                // be decaying, but the subnormal check above covers every sample.
                if (i + 48000 >= out.left.size())
                {
                    ASSERT_EQ (out.left[i], 0.0f) << id << ", setting " << setting << ", sample " << i;
                    ASSERT_EQ (out.right[i], 0.0f) << id << ", setting " << setting << ", sample " << i;
                }
            }
        }
}

TEST (DynamicsRobustness, BadParameterValuesActAsTheirDefaultOrLimit)
{
    // 3.0e38 is finite but beyond any row's range, so it must clamp to max, or to min when
    // negated, while NaN and both infinities must fall back to the default.
    const float huge = 3.0e38f;
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const auto x = concat ({ whiteNoise (2400, 1.2f, 6), constant (600, 0.0f), nyquist (1200, 0.4f) });
    for (const int id : familyIds)
    {
        const auto d = qorsuite::describeProduct (id);
        for (int row = 0; row < d.count; ++row)
        {
            const struct
            {
                float given, meant;
            } cases[] { { notANumber, d.rows[row].defaultValue }, { infinity, d.rows[row].defaultValue },
                        { -infinity, d.rows[row].defaultValue }, { huge, d.rows[row].max }, { -huge, d.rows[row].min } };
            for (const auto& c : cases)
            {
                auto given = defaultsOf (id), meant = defaultsOf (id);
                given[(size_t) row] = c.given;
                meant[(size_t) row] = c.meant;
                // Two newly prepared engines per case, so neither inherits state; outputs are
                // compared exactly, not within a tolerance.
                auto a = prepared (id), b = prepared (id);
                const auto outA = render (a, x, x, given);
                const auto outB = render (b, x, x, meant);
                ASSERT_EQ (outA.left, outB.left) << id << " row " << row << " given " << c.given;
                ASSERT_EQ (a.reductionValue(), b.reductionValue()) << id << " row " << row;
            }
        }
    }
}

TEST (DynamicsRobustness, SteadyReductionIsTheSameAtEveryRate)
{
    struct Case
    {
        int product;
        std::vector<float> p;
        float level;
        bool alternating;
        double reductionDb;
    };
    const std::vector<Case> cases {
        { 2, defaultsOf (2), 1.0f, false, 22.5 },
        { 3, settings (3, { { 0, -30.0f }, { 5, 0.0f }, { 4, 20.0f } }), gainOf (-10.0f), true, 15.0 },
        { 4, settings (4, { { 0, 6.0f }, { 1, -24.0f } }), gainOf (-6.0f), false, 24.0 * (1.0 - 1.0 / (1.25 + 3.75 * (1.0 - std::exp (-24.0 / 18.0)))) },
        { 5, settings (5, { { 0, 0.0f } }), gainOf (-2.0f), false, 7.5 },
        { 6, defaultsOf (6), 0.5f, false, 0.0 },
        { 7, defaultsOf (7), 0.0f, false, 60.0 },
        { 9, settings (9, { { 3, 12.0f } }), 1.0f, false, 13.0 },
        { 10, settings (10, { { 2, -30.0f } }), gainOf (-10.0f), false, 20.0 * 2.0 / 3.0 },
    };
    for (const auto& c : cases)
        for (const double rate : { 8000.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0 })
        {
            auto engine = prepared (c.product, rate);
            // Four seconds at each rate, with n scaled by the rate so the followers settle over
            // the same time before the reduction is read.
            const auto n = (size_t) (4.0 * rate);
            // alternating picks nyquist's alternating-sign samples instead of a constant level.
            const auto x = c.alternating ? nyquist (n, c.level) : constant (n, c.level);
            render (engine, x, x, c.p);
            // For product 10: 20 dB over a -30 dB threshold at ratio 3 leaves 20/3 dB, so 13.33 dB
            // of reduction, the same figure the split-band tests derive.
            EXPECT_NEAR (engine.reductionValue(), c.reductionDb, 0.02) << c.product << " at " << rate;
        }

    // The de-esser's band stays below 0.45 of the rate; a 2 kHz band works at every rate.
    for (const double rate : { 8000.0, 44100.0, 384000.0 })
    {
        auto engine = prepared (8, rate);
        const auto tone = sine (2000.0, 0.3, rate, (size_t) rate);
        render (engine, tone, tone, settings (8, { { 0, 2000.0f }, { 1, -40.0f } }));
        // The expected 9 dB is compared exactly, with no tolerance, at all three rates.
        EXPECT_EQ (engine.reductionValue(), 9.0f) << rate;
    }
}
