#include "tests/engines/dynamics/DynamicsHarness.h"

using namespace dyntest;
using qorsuite::dynamics::levelDb;

namespace
{
// Feeds a steady level for some samples, reporting for each sample whether the gate is open.
std::vector<bool> feed (DynamicsEngine& engine, float level, size_t samples, const std::vector<float>& p,
                        std::vector<float>* detectorDb = nullptr)
{
    std::vector<bool> open (samples);
    for (size_t i = 0; i < samples; ++i)
    {
        float l = level, r = level;
        engine.processSample (l, r, p.data());
        open[i] = engine.gateIsOpen();
        if (detectorDb != nullptr)
            detectorDb->push_back (levelDb (engine.envelopeValue (0)));
    }
    return open;
}

size_t firstWhere (const std::vector<bool>& flags, bool value)
{
    return (size_t) (std::find (flags.begin(), flags.end(), value) - flags.begin());
}
} // namespace

TEST (LatchKeeper, OpensAtTheThresholdAndHysteresisKeepsItOpen)
{
    const auto p = settings (7, {}); // threshold -40, hysteresis 6, hold 50 ms
    struct Case
    {
        float levelDb;
        bool opens;
    };
    for (const Case c : { Case { -41.0f, false }, Case { -39.0f, true }, Case { -20.0f, true }, Case { -60.0f, false } })
    {
        auto engine = prepared (7);
        const auto open = feed (engine, gainOf (c.levelDb), 48000, p);
        EXPECT_EQ (open.back(), c.opens) << c.levelDb;
    }

    // Open at -30, then a fall to -44 stays inside the 6 dB band: open for good.
    auto engine = prepared (7);
    feed (engine, gainOf (-30.0f), 4800, p);
    const auto inside = feed (engine, gainOf (-44.0f), 5 * 48000, p);
    EXPECT_EQ (firstWhere (inside, false), inside.size());
    EXPECT_LT (engine.reductionValue(), 1e-3f);
}

TEST (LatchKeeper, HoldKeepsTheGateOpenForItsTimeBelowTheBand)
{
    for (const auto [holdMs, rate] : { std::pair { 50.0f, 48000.0 }, std::pair { 0.0f, 48000.0 }, std::pair { 500.0f, 44100.0 },
                                       std::pair { 12.5f, 96000.0 } })
    {
        auto engine = prepared (7, rate);
        const auto p = settings (7, { { 2, holdMs } });
        feed (engine, gainOf (-30.0f), 4800, p);
        std::vector<float> detector;
        const auto open = feed (engine, gainOf (-60.0f), (size_t) rate, p, &detector);
        // The first sample whose detector is below threshold - hysteresis.
        const auto below = (size_t) (std::find_if (detector.begin(), detector.end(), [] (float d) { return d < -46.0f; }) - detector.begin());
        const auto closed = firstWhere (open, false);
        ASSERT_LT (below, detector.size());
        EXPECT_EQ (closed - below, (size_t) (holdMs * rate * 0.001)) << holdMs << " ms at " << rate;
    }
}

TEST (LatchKeeper, ClosedDepthFollowsExpansionAndRange)
{
    struct Case
    {
        float thresholdDb, rangeDb, expansion, levelDb;
        double reductionDb;
    };
    const Case cases[] {
        { -40.0f, 60.0f, 8.0f, -90.0f, 60.0 },   // 7 x 50 dB, limited to the range
        { -40.0f, 60.0f, 2.0f, -50.0f, 10.0 },   // 1:2 below the threshold
        { -40.0f, 90.0f, 3.0f, -70.0f, 60.0 },
        { -40.0f, 60.0f, 1.0f, -90.0f, 0.0 },    // expansion 1: never attenuates
        { -20.0f, 12.0f, 20.0f, -120.0f, 12.0 },
        { -40.0f, 0.0f, 20.0f, -90.0f, 0.0 },    // no range, no gate
    };
    for (const auto& c : cases)
    {
        auto engine = prepared (7);
        const auto p = settings (7, { { 0, c.thresholdDb }, { 1, c.rangeDb }, { 6, c.expansion } });
        feed (engine, gainOf (c.levelDb), 4 * 48000, p);
        EXPECT_NEAR (engine.reductionValue(), c.reductionDb, 0.01) << c.levelDb << " " << c.expansion;
    }

    // Expansion 1 passes everything, bit for bit.
    auto open = prepared (7);
    const auto x = concat ({ whiteNoise (9600, 0.5f, 1), whiteNoise (9600, 0.0001f, 2), constant (9600, 0.0f), whiteNoise (9600, 0.3f, 3) });
    const auto out = render (open, x, x, settings (7, { { 6, 1.0f } }));
    EXPECT_EQ (out.left, x);
}

TEST (LatchKeeper, GainOpensWithTheAttackAndClosesWithTheRelease)
{
    const double rate = 48000.0;
    for (const auto [attackMs, releaseMs] : { std::pair { 1.0f, 100.0f }, std::pair { 10.0f, 400.0f } })
    {
        auto engine = prepared (7, rate);
        // Hold 0 and a hard 60 dB gate, so the gain target jumps between 1 and 0.001.
        const auto p = settings (7, { { 2, 0.0f }, { 3, releaseMs }, { 4, attackMs }, { 6, 20.0f } });
        feed (engine, 0.0f, (size_t) (20.0 * releaseMs * rate * 0.001), p);
        const float closedGain = engine.gainValue();
        ASSERT_NEAR (closedGain, 0.001f, 2e-6f); // a float glide with a long time stops an ulp or so short

        // Opening: the first loud sample opens the gate, and the gain is two thirds of the way up in the attack time.
        const auto attackSamples = (size_t) std::lround (attackMs * rate * 0.001);
        feed (engine, 0.5f, attackSamples, p);
        EXPECT_NEAR ((engine.gainValue() - closedGain) / (1.0f - closedGain), 1.0 - std::exp (-1.0), 0.002) << attackMs;
        feed (engine, 0.5f, (size_t) rate, p);
        ASSERT_NEAR (engine.gainValue(), 1.0f, 1e-4f);

        // Closing: the detector falls within a few ms, then the gain follows the release.
        const auto releaseSamples = (size_t) std::lround (releaseMs * rate * 0.001);
        std::vector<float> gains;
        std::vector<bool> open;
        for (size_t i = 0; i < (size_t) rate; ++i)
        {
            float l = 0.0f, r = 0.0f;
            engine.processSample (l, r, p.data());
            gains.push_back (engine.gainValue());
            open.push_back (engine.gateIsOpen());
        }
        const auto closedAt = firstWhere (open, false);
        ASSERT_LT (closedAt + releaseSamples, gains.size());
        EXPECT_NEAR (gains[closedAt - 1], 1.0f, 1e-4f);
        const float released = gains[closedAt + releaseSamples - 1];
        EXPECT_NEAR ((1.0f - released) / (1.0f - closedGain), 1.0 - std::exp (-1.0), 0.002) << releaseMs;
    }
}

TEST (StrikeCarver, SteadySignalsComeBackToUnity)
{
    for (const float level : { 0.5f, 0.01f, 0.0001f })
    {
        auto engine = prepared (6);
        const auto p = settings (6, { { 0, 12.0f }, { 1, -12.0f } });
        const auto [l, r] = hold (engine, level, -level, p, 96000);
        EXPECT_NEAR (dbOf (l / level), 0.0, 1e-3) << level;
        EXPECT_NEAR (dbOf (-r / level), 0.0, 1e-3) << level;
        EXPECT_LT (engine.reductionValue(), 1e-3f);
    }
}

TEST (StrikeCarver, OnsetsTakeTheAttackGainAtMost)
{
    for (const float attackDb : { 6.0f, -6.0f, 18.0f, -18.0f })
    {
        auto engine = prepared (6);
        const auto p = settings (6, { { 0, attackDb }, { 1, 0.0f } });
        hold (engine, 0.0f, 0.0f, p, 4800);
        // A fresh hit: the gain swings towards the attack setting, never past it.
        double extreme = 0.0;
        for (int i = 0; i < 2400; ++i)
        {
            float l = 0.5f, r = 0.5f;
            engine.processSample (l, r, p.data());
            const double g = dbOf (l / 0.5f);
            extreme = attackDb > 0.0f ? std::max (extreme, g) : std::min (extreme, g);
            ASSERT_LE (std::fabs (g), std::fabs (attackDb) + 1e-4) << attackDb;
        }
        EXPECT_GT (std::fabs (extreme), 0.8 * std::fabs (attackDb)) << attackDb;
        hold (engine, 0.5f, 0.5f, p, 24000);
        EXPECT_LT (engine.reductionValue(), 0.01f) << attackDb; // back to unity once the hit is a steady level
    }
}

TEST (StrikeCarver, SustainShapingFadesOutBelowTheFloor)
{
    // The same decaying tail, loud and 60 dB quieter: the quiet one (below the
    // -42.5 dB floor at 50 % sensitivity) is cut far less.
    const auto deepestCut = [] (float scale)
    {
        auto engine = prepared (6);
        const auto p = settings (6, { { 0, 0.0f }, { 1, -12.0f } });
        hold (engine, scale, scale, p, 24000);
        float deepest = 0.0f;
        for (int i = 0; i < 24000; ++i)
        {
            const float x = scale * std::exp (-(float) i / 1200.0f);
            float l = x, r = x;
            engine.processSample (l, r, p.data());
            deepest = std::max (deepest, engine.reductionValue());
        }
        return deepest;
    };
    const float loud = deepestCut (0.3f);
    const float quiet = deepestCut (0.0003f);
    EXPECT_GT (loud, 6.0f);
    EXPECT_LT (quiet, 0.3f * loud);
    EXPECT_GT (quiet, 0.0f);
}

TEST (StrikeCarver, MixZeroIsTheInput)
{
    auto engine = prepared (6);
    const auto x = concat ({ constant (2400, 0.0f), whiteNoise (9600, 0.8f, 5) });
    const auto out = render (engine, x, x, settings (6, { { 0, 18.0f }, { 5, 0.0f } }));
    EXPECT_EQ (out.left, x);
}
