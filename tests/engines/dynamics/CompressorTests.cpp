/*
 * Checks products 2 to 5 by driving fresh engines with steady levels, noise, tones and level
 * steps, then reading `reductionValue` and the output. Expected values come from closed forms: a
 * hard or quadratic-knee static curve, a one-pole detector following linear level, and per-product
 * saturation bounds. Each case builds its control array with `settings`, which starts from the
 * catalog defaults and overrides rows by index. It lets the engine settle with `hold`, `render` or
 * `reductions` before comparing.
 */
#include "tests/engines/dynamics/DynamicsHarness.h"

using namespace dyntest;

namespace
{
// Reduction reported after each sample of a run.
std::vector<float> reductions (DynamicsEngine& engine, const std::vector<float>& left, const std::vector<float>& right,
                               const std::vector<float>& p)
{
    std::vector<float> r (left.size());
    for (size_t i = 0; i < left.size(); ++i)
    {
        float l = left[i], rr = right[i];
        engine.processSample (l, rr, p.data());
        // r[i] is read after sample i has been processed, so it holds the reduction i + 1 samples
        // into the run; callers therefore look up n samples into a step at index n - 1.
        r[i] = engine.reductionValue();
    }
    return r;
}

// Hard-knee reduction in dB of a one-pole detector, n samples into a step from level a to level b.
double detectorReduction (double a, double b, double n, double timeMs, double rate, double thresholdDb, double ratio)
{
    // The detector is modelled on linear amplitude, not dB: it moves from a towards b with a time
    // constant of rate * timeMs / 1000 samples. For example, 10 ms at 48 kHz gives 480 samples, so
    // at n = 480 the level is b + (a - b) / e.
    const double level = b + (a - b) * std::exp (-n / (rate * timeMs * 0.001));
    // Hard knee: each dB over the threshold costs (1 - 1/ratio) dB, and the result is clamped to 0
    // below the threshold. For example, threshold -30, ratio 4 and level -10 give 0.75 * 20 = 15
    // dB.
    return std::max (0.0, (1.0 - 1.0 / ratio) * (dbOf (level) - thresholdDb));
}
} // namespace

TEST (FalconGrip, FeedbackHoldsTheOutputAtOneOverRatioAboveMinus18)
{
    struct Case
    {
        float level, inputDb, ratio;
        double outputDb, reductionDb;
    };
    // With row 0 as input gain, the settled output sits at -18 + (in - (-18)) / ratio dB. First
    // case: 0 dB + 12 = 12 dB in, -18 + 30/4 = -10.5 dB out, and 12 - (-10.5) = 22.5 dB of
    // reduction. In the last case, 60 + 36 = 96 dB in is held to 72 dB of reduction.
    const Case cases[] {
        { 1.0f, 12.0f, 4.0f, -10.5, 22.5 },
        { 1.0f, 0.0f, 2.0f, -9.0, 9.0 },
        { 0.1f, 12.0f, 2.0f, -13.0, 5.0 },
        { 0.5f, 36.0f, 20.0f, -18.0 + (36.0 + dbOf (0.5) + 18.0) / 20.0, 36.0 + dbOf (0.5) + 18.0 - (36.0 + dbOf (0.5) + 18.0) / 20.0 },
        { 0.01f, 0.0f, 4.0f, -40.0, 0.0 },           // below the threshold: untouched
        { 1000.0f, 36.0f, 20.0f, 96.0 - 72.0, 72.0 }, // the reduction stops at 72 dB
    };
    for (const auto& c : cases)
    {
        auto engine = prepared (2);
        const auto p = settings (2, { { 0, c.inputDb }, { 3, c.ratio }, { 4, 0.0f }, { 5, 0.0f } });
        // The right channel is fed the negated left input, so the next checks show both channels
        // get the same gain.
        const auto [l, r] = hold (engine, c.level, -c.level, p, 96000);
        EXPECT_NEAR (dbOf (l), c.outputDb, 0.02) << c.level << " " << c.inputDb << " " << c.ratio;
        EXPECT_EQ (r, -l);
        EXPECT_NEAR (engine.reductionValue(), c.reductionDb, 0.02) << c.level << " " << c.inputDb << " " << c.ratio;
    }

    // Silent input must report exactly zero reduction, not a small leftover value.
    auto silent = prepared (2);
    hold (silent, 0.0f, 0.0f, defaultsOf (2), 4800);
    EXPECT_EQ (silent.reductionValue(), 0.0f);
}

TEST (FalconGrip, MixZeroIsTheInputWhileTheDetectorKeepsWorking)
{
    auto wet = prepared (2), dry = prepared (2);
    const auto input = whiteNoise (24000, 1.0f, 4);
    const auto full = render (wet, input, input, defaultsOf (2));
    const auto none = render (dry, input, input, settings (2, { { 6, 0.0f } }));
    // With row 6 at 0 the output is bit-identical to the input, yet the reduction equals the fully
    // wet engine's. The feedback detector must therefore hear the wet path, not the blended
    // output.
    EXPECT_EQ (none.left, input);
    EXPECT_EQ (none.right, input);
    EXPECT_GT (dry.reductionValue(), 3.0f);
    EXPECT_EQ (dry.reductionValue(), wet.reductionValue());
}

TEST (FalconGrip, IronIsTransparentWhenQuietAndBoundedWhenLoud)
{
    // Small signals pass at unity whatever the iron; loud ones never pass 1/1.8 at full iron.
    for (const float iron : { 0.0f, 0.5f, 1.0f })
    {
        auto engine = prepared (2);
        // At 0.001 (-60 dB) with 0 dB input gain the level is far under -18, so any gap from unity
        // here comes from the saturation on row 5, not from compression.
        const auto [l, r] = hold (engine, 0.001f, 0.001f, settings (2, { { 0, 0.0f }, { 4, 0.0f }, { 5, iron } }), 4800);
        EXPECT_NEAR (l, 0.001f, 1e-8f) << iron;
        EXPECT_EQ (l, r);
    }
    auto engine = prepared (2);
    const auto p = settings (2, { { 0, 36.0f }, { 3, 2.0f }, { 4, 0.0f }, { 5, 1.0f } });
    // 36 dB of gain on noise of amplitude 4 drives the saturation hard. The upper check bounds the
    // peak at 1/1.8, and the lower check shows the output actually gets close to that bound.
    const auto out = render (engine, whiteNoise (24000, 4.0f, 6), whiteNoise (24000, 4.0f, 7), p);
    EXPECT_LE (peakOf (out.left), 1.0f / 1.8f + 1e-5f);
    EXPECT_LE (peakOf (out.right), 1.0f / 1.8f + 1e-5f);
    EXPECT_GT (peakOf (out.left), 0.5f);
}

TEST (HarborBus, SteadyReductionFollowsThresholdRatioAndKnee)
{
    struct Case
    {
        float thresholdDb, ratio, kneeDb, levelDb;
        double reductionDb;
    };
    // The knee is quadratic: (1 - 1/R) * (over + W/2)^2 / (2W) for |over| < W/2. At the threshold
    // with W = 6 and R = 4 this gives 0.75 * 9 / 12 = 0.5625. At 3 dB over it gives 0.75 * 36 / 12
    // = 2.25, which matches the straight line.
    const Case cases[] {
        { -30.0f, 4.0f, 0.0f, -10.0f, 15.0 },
        { -30.0f, 4.0f, 0.0f, -35.0f, 0.0 },
        { -20.0f, 10.0f, 0.0f, 0.0f, 18.0 },
        { -20.0f, 4.0f, 6.0f, -17.0f, 2.25 },  // 3 dB over a 6 dB knee: where knee and line meet
        { -20.0f, 4.0f, 6.0f, -20.0f, 0.5625 }, // at the threshold
        { -20.0f, 4.0f, 6.0f, -23.0f, 0.0 },    // where the knee starts
        { -20.0f, 2.0f, 18.0f, -14.0f, 0.5 * 15.0 * 15.0 / 36.0 },
        { -40.0f, 1.0f, 6.0f, 0.0f, 0.0 },      // ratio 1: nothing
    };
    for (const auto& c : cases)
    {
        auto engine = prepared (3);
        const auto p = settings (3, { { 0, c.thresholdDb }, { 1, c.ratio }, { 5, c.kneeDb }, { 4, 20.0f } });
        // Alternating samples: the side-chain high-pass hands the detector a constant level.
        const auto x = nyquist (48000, gainOf (c.levelDb));
        // Row 4 at 20 Hz is the side-chain high-pass, low enough that the alternating-sign input
        // reaches the detector at its full level.
        const auto out = render (engine, x, x, p);
        EXPECT_NEAR (engine.reductionValue(), c.reductionDb, 0.01) << c.thresholdDb << " " << c.ratio << " " << c.kneeDb << " " << c.levelDb;
        // With the default rows the output level falls by exactly the reported reduction, so this
        // checks the gain that is applied, not just the meter.
        EXPECT_NEAR (dbOf (std::fabs (out.left.back())), c.levelDb - c.reductionDb, 0.01);
    }
}

TEST (HarborBus, AttackAndReleaseFollowTheirTimesOnTenDecibelSteps)
{
    const double rate = 48000.0;
    for (const auto [attackMs, releaseMs] : { std::pair { 10.0f, 200.0f }, std::pair { 1.0f, 50.0f }, std::pair { 50.0f, 1000.0f } })
    {
        auto engine = prepared (3, rate);
        const auto p = settings (3, { { 0, -30.0f }, { 1, 4.0f }, { 2, attackMs }, { 3, releaseMs }, { 4, 20.0f }, { 5, 0.0f } });
        const float quiet = gainOf (-20.0f), loud = gainOf (-10.0f);
        render (engine, nyquist (96000, quiet), nyquist (96000, quiet), p);
        // -20 dB input against -30 dB at 4:1 gives 0.75 * 10 = 7.5 dB. This is the starting point
        // of the attack step.
        ASSERT_NEAR (engine.reductionValue(), 7.5, 0.01);

        const auto up = reductions (engine, nyquist (96000, loud), nyquist (96000, loud), p);
        for (const double multiple : { 0.5, 1.0, 2.0 })
        {
            // For example, attack 10 ms at 48 kHz with multiple 0.5 gives n = 240, so the check
            // reads up[239].
            const double n = multiple * attackMs * rate * 0.001;
            EXPECT_NEAR (up[(size_t) n - 1], detectorReduction (quiet, loud, n, attackMs, rate, -30.0, 4.0), 0.05)
                << "attack " << attackMs << " ms, " << multiple << " time constants";
        }
        // Continues on the same engine from its loud settled state (15 dB of reduction), so the
        // release starts where the attack ended.
        const auto down = reductions (engine, nyquist (96000, quiet), nyquist (96000, quiet), p);
        for (const double multiple : { 0.5, 1.0, 2.0 })
        {
            const double n = multiple * releaseMs * rate * 0.001;
            EXPECT_NEAR (down[(size_t) n - 1], detectorReduction (loud, quiet, n, releaseMs, rate, -30.0, 4.0), 0.05)
                << "release " << releaseMs << " ms, " << multiple << " time constants";
        }
    }
}

TEST (HarborBus, SideChainHighPassIgnoresBassAndRatioOneIsMakeupOnly)
{
    const auto bass = sine (40.0, 0.5, 48000.0, 96000);
    auto filtered = prepared (3), open = prepared (3);
    // A 40 Hz sine at 0.5 peaks 24 dB over -30 dB. A 500 Hz side-chain high-pass hides it from the
    // detector (under 0.5 dB of reduction), while a 20 Hz one lets it through (over 12 dB).
    render (filtered, bass, bass, settings (3, { { 0, -30.0f }, { 4, 500.0f } }));
    render (open, bass, bass, settings (3, { { 0, -30.0f }, { 4, 20.0f } }));
    EXPECT_LT (filtered.reductionValue(), 0.5f);
    EXPECT_GT (open.reductionValue(), 12.0f);

    // Ratio 1 leaves only the makeup gain, sample for sample (exactly the input at 0 dB;
    // otherwise within the rounding of the dry/wet blend).
    for (const float makeup : { 0.0f, 6.0f, -12.0f })
    {
        auto engine = prepared (3);
        const auto x = whiteNoise (12000, 1.0f, 8);
        const auto out = render (engine, x, x, settings (3, { { 1, 1.0f }, { 0, -48.0f }, { 6, makeup } }));
        for (size_t i = 0; i < x.size(); ++i)
        {
            // Only 0 dB makeup has to be exact; other makeup gains pass through the dry/wet blend
            // rounding, hence the 2e-7 tolerance.
            if (makeup == 0.0f)
                ASSERT_EQ (out.left[i], x[i]) << "sample " << i;
            else
                ASSERT_NEAR (out.left[i], x[i] * gainOf (makeup), 2e-7f) << makeup << " sample " << i;
        }
        EXPECT_EQ (engine.reductionValue(), 0.0f);
    }
}

TEST (IvoryArc, RatioGrowsWithTheLevelOverTheThreshold)
{
    // A steady level whose detector reads exactly `overDb` against the threshold
    // (drive 6 dB, balance 0: the detected level is the input times the drive).
    struct Case
    {
        float overDb;
        double reductionDb;
    };
    // The ratio grows with level over the threshold as 1.25 + 3.75 * (1 - exp(-over/18)), rising
    // from 1.25 towards 5. At 12 dB over, the ratio is about 3.08 and the reduction about 8.1 dB.
    // The 0 dB case uses the quadratic knee: 0.2 * 36 / 24 = 0.3.
    const Case cases[] {
        { 0.0f, 0.3 },     // 1.25:1 inside a 12 dB knee
        { -6.0f, 0.0 },
        { -12.0f, 0.0 },
        { 12.0f, 12.0 * (1.0 - 1.0 / (1.25 + 3.75 * (1.0 - std::exp (-12.0 / 18.0)))) },
        { 24.0f, 24.0 * (1.0 - 1.0 / (1.25 + 3.75 * (1.0 - std::exp (-24.0 / 18.0)))) },
    };
    for (const auto& c : cases)
    {
        auto engine = prepared (4);
        const auto p = settings (4, { { 0, 6.0f }, { 1, -24.0f } });
        // The input is placed so that the input plus 6 dB of drive lands at threshold + over. For
        // example, over 0 gives -30 dB in, which is -24 dB after the drive.
        const float level = gainOf (-24.0f + c.overDb - 6.0f);
        hold (engine, level, level, p, 5 * 48000);
        EXPECT_NEAR (engine.reductionValue(), c.reductionDb, 0.005) << c.overDb;
    }
}

TEST (IvoryArc, LouderProgrammeRecoversMoreSlowly)
{
    const auto recoveryTime = [] (float level)
    {
        auto engine = prepared (4);
        const auto p = settings (4, { { 1, -36.0f } });
        hold (engine, level, level, p, 4 * 48000);
        const float start = engine.reductionValue();
        int n = 0;
        // Feeds silence one sample at a time until the reduction halves, capped at 20 s (960000
        // samples) so a stuck detector cannot loop forever.
        while (engine.reductionValue() > 0.5f * start && n < 20 * 48000)
        {
            hold (engine, 0.0f, 0.0f, p, 1);
            ++n;
        }
        return n;
    };
    const int loud = recoveryTime (1.0f);
    const int moderate = recoveryTime (0.05f);
    // A 0 dB programme must take over 1.3 times as long to halve as one at about -26 dB, so
    // release depends on the level that was held.
    EXPECT_GT (loud, 1.3 * moderate) << loud << " vs " << moderate;
}

TEST (IvoryArc, BalanceTiltsAndTheSaturationIsGentleThenBounded)
{
    // Quiet and steady: the 2x path settles at the driven input; balance tilts by +-p/2 dB.
    auto engine = prepared (4);
    const auto p = settings (4, { { 0, 0.0f }, { 3, 6.0f }, { 6, 0.0f }, { 5, 0.0f } });
    const auto [l, r] = hold (engine, 0.001f, 0.001f, p, 48000);
    EXPECT_EQ (engine.reductionValue(), 0.0f);
    // Row 3 at 6 dB tilts left up and right down by 3 dB each, at a level low enough that neither
    // saturation nor reduction plays a part.
    EXPECT_NEAR (dbOf (l / 0.001), 3.0, 0.01);
    EXPECT_NEAR (dbOf (r / 0.001), -3.0, 0.01);

    // Loud: never above 1/h, h = 1 + 3 warmth.
    for (const float warmth : { 0.0f, 1.0f })
    {
        auto loud = prepared (4);
        const auto out = render (loud, whiteNoise (24000, 1.0f, 2), whiteNoise (24000, 1.0f, 3),
                                 settings (4, { { 0, 24.0f }, { 1, 0.0f }, { 5, warmth }, { 6, 0.0f } }));
        // The bound is 1/(1 + 3 * warmth): 1 at warmth 0 and 0.25 at warmth 1. The lower check
        // shows the peak reaches at least half of that bound.
        EXPECT_LE (peakOf (out.left), 1.0f / (1.0f + 3.0f * warmth) + 1e-6f) << warmth;
        EXPECT_GT (peakOf (out.left), 0.5f / (1.0f + 3.0f * warmth)) << warmth;
    }
}

TEST (TwinHammer, CrushSetsThresholdRatioAndMakeup)
{
    struct Case
    {
        float crush, levelDb;
        double reductionDb, wetGainDb;
    };
    // The expected values follow a linear sweep between crush 0 (threshold -12, 4:1, no makeup)
    // and crush 100 (-48, 40:1, 24 dB), so crush 50 gives -30, 22:1 and 12 dB. At crush 100, -8 dB
    // is 40 dB over: 40 * 39/40 = 39 dB.
    const Case cases[] {
        { 0.0f, -2.0f, 7.5, -7.5 },             // -12 dB, 4:1, no makeup
        { 0.0f, -20.0f, 0.0, 0.0 },
        { 100.0f, -8.0f, 39.0, 24.0 - 39.0 },   // -48 dB, 40:1, 24 dB of makeup
        { 50.0f, -20.0f, (1.0 - 1.0 / 22.0) * 10.0, 12.0 - (1.0 - 1.0 / 22.0) * 10.0 },
    };
    for (const auto& c : cases)
    {
        auto engine = prepared (5);
        // Blend 100 and an open tone: the wet path alone, whose tanh is near linear this quiet.
        const auto p = settings (5, { { 0, c.crush }, { 3, 100.0f }, { 4, 18000.0f }, { 5, 0.0f } });
        const float level = gainOf (c.levelDb);
        const auto [l, r] = hold (engine, level, level, p, 48000);
        EXPECT_NEAR (engine.reductionValue(), c.reductionDb, 0.01) << c.crush << " " << c.levelDb;
        const double g = gainOf ((float) c.wetGainDb);
        // The wet gain is makeup minus reduction, applied before tanh(1.5x) / 1.5.
        EXPECT_NEAR (l, std::tanh (1.5 * g * level) / 1.5, 1e-4) << c.crush << " " << c.levelDb;
    }
}

TEST (TwinHammer, BlendZeroIsDryAndTheToneIsALowPass)
{
    auto dry = prepared (5);
    const auto x = whiteNoise (12000, 1.0f, 12);
    const auto out = render (dry, x, x, settings (5, { { 3, 0.0f } }));
    EXPECT_EQ (out.left, x);

    // Only the crushed copy is darkened: 12 kHz falls far more than 200 Hz with the tone at 1 kHz.
    auto dark = prepared (5);
    const auto quietLow = sine (200.0, 0.001, 48000.0, 24000);
    const auto quietHigh = sine (12000.0, 0.001, 48000.0, 24000);
    std::vector<float> both (24000);
    for (size_t i = 0; i < both.size(); ++i)
        both[i] = quietLow[i] + quietHigh[i];
    // Crush 0 puts the threshold at -12 dB, far above these -60 dB tones, so only the 1 kHz tone
    // filter shapes them.
    const auto wet = render (dark, both, both, settings (5, { { 0, 0.0f }, { 3, 100.0f }, { 4, 1000.0f } }));
    EXPECT_NEAR (dbOf (magnitudeAt (wet.left, 12000, 200.0, 48000.0) / 0.001), 0.0, 0.2);
    EXPECT_LT (dbOf (magnitudeAt (wet.left, 12000, 12000.0, 48000.0) / 0.001), -20.0);

    // The tone stays below 0.45 of the rate.
    auto slow = prepared (5, 32000.0);
    // One sample is enough to design the sections. At 32 kHz, an 18 kHz setting is limited to 0.45
    // * 32000 = 14400 Hz.
    hold (slow, 0.1f, 0.1f, settings (5, { { 4, 18000.0f } }), 1);
    EXPECT_EQ (slow.section (0).designFrequency, 14400.0);
    EXPECT_EQ (slow.section (1).designFrequency, 14400.0);
}

TEST (Compressors, AttackAndReleaseOfTheDirectDetectorOnTenDecibelSteps)
{
    // Twin Hammer's detector follows the input peak itself: a steady level makes a constant target.
    const double rate = 44100.0;
    for (const auto [attackMs, releaseMs] : { std::pair { 3.0f, 250.0f }, std::pair { 20.0f, 100.0f } })
    {
        auto engine = prepared (5, rate);
        const auto p = settings (5, { { 0, 0.0f }, { 1, attackMs }, { 2, releaseMs } });
        // Both levels are over -10.5 dB, the top of a 3 dB knee centred on -12, so the hard-knee
        // formula applies throughout both steps.
        const float lower = gainOf (-8.0f), upper = gainOf (2.0f); // both past the 3 dB knee over -12 dB
        hold (engine, lower, lower, p, 88200);
        const auto up = reductions (engine, constant (44100, upper), constant (44100, upper), p);
        // 88200 samples is 2 s, which covers three release time constants of 250 ms (33075
        // samples).
        const auto down = reductions (engine, constant (88200, lower), constant (88200, lower), p);
        for (const double multiple : { 0.5, 1.0, 3.0 })
        {
            const double na = multiple * attackMs * rate * 0.001;
            EXPECT_NEAR (up[(size_t) na - 1], detectorReduction (lower, upper, na, attackMs, rate, -12.0, 4.0), 0.02) << attackMs;
            const double nr = multiple * releaseMs * rate * 0.001;
            EXPECT_NEAR (down[(size_t) nr - 1], detectorReduction (upper, lower, nr, releaseMs, rate, -12.0, 4.0), 0.02) << releaseMs;
        }
    }
}
