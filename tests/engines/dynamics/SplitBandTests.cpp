/*
 * Checks two split-band products. HushWarden (product 8) must cut only the sibilant band, by no
 * more than its range. With rows 3 and 4 set, it must play a band-pass copy of the input, and at
 * zero range it must be bit-transparent. DeltaTiers (product 10) must give its input back exactly
 * at ratio 1, apart from makeup gain, and each band must answer only to its own threshold. Results
 * are judged by magnitudeAt at single frequencies after a settling half, by exact vector equality,
 * or by reductionValue.
 */
#include "tests/engines/dynamics/DynamicsHarness.h"

using namespace dyntest;
using qorsuite::dynamics::BiquadSection;
using qorsuite::dynamics::SectionType;

TEST (HushWarden, TurnsDownOnlyItsBand)
{
    const double rate = 48000.0;
    struct Case
    {
        float frequency, thresholdDb, rangeDb;
        double sibilantHz;
        double expectedCutDb;
    };
    const Case cases[] {
        { 6500.0f, -40.0f, 9.0f, 6500.0, 9.0 },   // far over: the range is the limit
        { 6500.0f, -40.0f, 24.0f, 6500.0, 24.0 },
        { 4000.0f, -40.0f, 9.0f, 4000.0, 9.0 },   // the band follows its frequency
        { 6500.0f, 0.0f, 9.0f, 6500.0, 0.0 },     // under the threshold: untouched
        { 6500.0f, -40.0f, 0.0f, 6500.0, 0.0 },   // no range
    };
    for (const auto& c : cases)
    {
        auto engine = prepared (8, rate);
        const auto p = settings (8, { { 0, c.frequency }, { 1, c.thresholdDb }, { 2, c.rangeDb } });
        const auto body = sine (200.0, 0.5, rate, 48000);
        const auto sibilance = sine (c.sibilantHz, 0.3, rate, 48000);
        std::vector<float> x (body.size());
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = body[i] + sibilance[i];
        const auto out = render (engine, x, x, p);
        // Measuring from sample 24000, the second half-second at 48 kHz, skips the detector's
        // attack.
        const size_t from = 24000;
        // The 200 Hz body must pass within 0.2 dB while the sibilant tone loses expectedCutDb
        // within 0.3 dB; for example, 6500 Hz far over -40 dB loses the whole 9 dB range.
        EXPECT_NEAR (dbOf (magnitudeAt (out.left, from, 200.0, rate) / magnitudeAt (x, from, 200.0, rate)), 0.0, 0.2) << c.frequency;
        EXPECT_NEAR (dbOf (magnitudeAt (out.left, from, c.sibilantHz, rate) / magnitudeAt (x, from, c.sibilantHz, rate)),
                     -c.expectedCutDb, 0.3) << c.frequency << " " << c.rangeDb;
        // Reported reduction may never exceed the range row.
        EXPECT_LE (engine.reductionValue(), c.rangeDb);
    }

    // A band far from the sibilance leaves it alone.
    auto elsewhere = prepared (8, rate);
    // A 3 kHz tone of amplitude 0.3, with the band set to 12 kHz and a -40 dB threshold, must lose
    // less than 1 dB.
    const auto tone = sine (3000.0, 0.3, rate, 48000);
    const auto out = render (elsewhere, tone, tone, settings (8, { { 0, 12000.0f }, { 1, -40.0f } }));
    EXPECT_GT (dbOf (magnitudeAt (out.left, 24000, 3000.0, rate) / 0.3), -1.0);
}

TEST (HushWarden, ListenPlaysTheDetectorBandAndRangeZeroIsTransparent)
{
    const auto x = whiteNoise (24000, 0.8f, 14);
    auto listening = prepared (8);
    // With rows 3 and 4 set this way, each output sample must match a BandPass section at 6500 Hz
    // fed the same input within 1e-6; that section is stepped once per sample, in order.
    const auto heard = render (listening, x, x, settings (8, { { 3, 1.0f }, { 4, 2.0f } }));
    BiquadSection band;
    band.design (SectionType::BandPass, 6500.0, 2.0, 0.0, 48000.0);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (heard.left[i], (float) band.process (x[i]), 1e-6f) << i;

    auto transparent = prepared (8);
    // Even with a -60 dB threshold, a range of 0 must return the input bit for bit and report zero
    // reduction.
    const auto out = render (transparent, x, x, settings (8, { { 1, -60.0f }, { 2, 0.0f } }));
    EXPECT_EQ (out.left, x);
    EXPECT_EQ (transparent.reductionValue(), 0.0f);
}

TEST (DeltaTiers, RatioOneGivesTheInputBackExactly)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        auto engine = prepared (10, rate);
        const auto left = concat ({ whiteNoise (20000, 1.5f, 2), constant (20000, 0.0f), sine (90.0, 0.9, rate, 20000) });
        const auto right = concat ({ sine (7000.0, 0.7, rate, 20000), whiteNoise (20000, 0.001f, 3), constant (20000, -0.4f) });
        // Ratio 1 with all three thresholds at -48 dB: signals far over threshold, including the
        // constant -0.4 and the 90 Hz sine, must come back bit-identical at both rates.
        const auto p = settings (10, { { 5, 1.0f }, { 2, -48.0f }, { 3, -48.0f }, { 4, -48.0f } });
        const auto out = render (engine, left, right, p);
        EXPECT_EQ (out.left, left) << rate;
        EXPECT_EQ (out.right, right) << rate;
        EXPECT_EQ (engine.reductionValue(), 0.0f);
    }

    auto madeUp = prepared (10);
    const auto x = whiteNoise (12000, 0.5f, 4);
    // Row 6 at 6 dB with ratio 1 must scale every sample by gainOf(6) within 1e-6, so only the
    // makeup changes the signal.
    const auto out = render (madeUp, x, x, settings (10, { { 5, 1.0f }, { 6, 6.0f } }));
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (out.left[i], x[i] * gainOf (6.0f), 1e-6f) << i;
}

TEST (DeltaTiers, EachBandAnswersToItsOwnThreshold)
{
    // A steady level lives entirely in the low band.
    struct Case
    {
        float levelDb, lowThresholdDb, ratio;
        double reductionDb;
    };
    const Case cases[] {
        { -10.0f, -30.0f, 3.0f, 20.0 * 2.0 / 3.0 },
        { -10.0f, -30.0f, 12.0f, 20.0 * 11.0 / 12.0 },
        { -10.0f, -10.0f, 3.0f, (2.0 / 3.0) * 9.0 / 12.0 }, // at the threshold, inside the 6 dB knee
        { -10.0f, -5.0f, 3.0f, 0.0 },
    };
    for (const auto& c : cases)
    {
        auto engine = prepared (10);
        // Mid and high thresholds at their lowest: they must not matter for a steady level.
        const auto p = settings (10, { { 2, c.lowThresholdDb }, { 3, -48.0f }, { 4, -48.0f }, { 5, c.ratio } });
        const float level = gainOf (c.levelDb);
        // hold renders 96000 samples of the constant level; l must sit reductionDb below the
        // input.
        const auto [l, r] = hold (engine, level, level, p, 96000);
        EXPECT_NEAR (engine.reductionValue(), c.reductionDb, 0.01) << c.lowThresholdDb << " " << c.ratio;
        EXPECT_NEAR (dbOf (l / level), -c.reductionDb, 0.01) << c.lowThresholdDb << " " << c.ratio;
    }

    // Alternating samples live in the high band: the low threshold changes nothing, the high one does.
    const auto x = nyquist (24000, 0.5f);
    const auto run = [&x] (float lowDb, float highDb)
    {
        auto engine = prepared (10);
        const auto out = render (engine, x, x, settings (10, { { 2, lowDb }, { 4, highDb } }));
        return std::make_pair (out.left, engine.reductionValue());
    };
    // Moving the low threshold from 0 to -36 dB must leave the output identical, while the high
    // threshold at 0 dB keeps reduction under 1 dB and at -30 dB pushes it above 10 dB.
    EXPECT_EQ (run (-36.0f, 0.0f).first, run (0.0f, 0.0f).first);
    EXPECT_LT (run (0.0f, 0.0f).second, 1.0f);
    EXPECT_GT (run (0.0f, -30.0f).second, 10.0f);
}
