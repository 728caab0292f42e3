#include "engines/dynamics/PeakTree.h"
#include "tests/engines/dynamics/DynamicsHarness.h"

#include <complex>
#include <limits>

using namespace dyntest;
using qorsuite::dynamics::BiquadSection;
using qorsuite::dynamics::SectionType;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// |H(e^jw)| of a designed section.
double responseDb (const BiquadSection& s, double frequency, double rate)
{
    const std::complex<double> z1 = std::polar (1.0, -twoPi * frequency / rate);
    const auto z2 = z1 * z1;
    const auto h = (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
    return dbOf (std::abs (h));
}
} // namespace

TEST (DynamicsBlocks, SectionDesignsHaveTheirTextbookResponses)
{
    const double rate = 48000.0;
    struct Case
    {
        SectionType type;
        double frequency, q, gain;
        double probeHz, expectedDb, toleranceDb;
    };
    const Case cases[] {
        { SectionType::LowPass, 1000.0, 0.7071, 0.0, 20.0, 0.0, 0.01 },       // flat pass band
        { SectionType::LowPass, 1000.0, 0.7071, 0.0, 1000.0, -3.01, 0.01 },   // Butterworth corner
        { SectionType::LowPass, 1000.0, 2.0, 0.0, 1000.0, 6.02, 0.01 },       // Q sets the corner gain
        { SectionType::HighPass, 100.0, 0.7071, 0.0, 100.0, -3.01, 0.01 },
        { SectionType::HighPass, 100.0, 0.7071, 0.0, 12.5, -36.1, 0.2 },      // 12 dB per octave, three octaves down
        { SectionType::BandPass, 6500.0, 1.0, 0.0, 6500.0, 0.0, 1e-9 },       // 0 dB at the centre
        { SectionType::BandPass, 6500.0, 1.0, 12.0, 6500.0, 0.0, 1e-9 },      // gain does not shape it
        { SectionType::Peak, 1000.0, 1.0, 9.0, 1000.0, 9.0, 1e-9 },
        { SectionType::Peak, 1000.0, 1.0, -9.0, 1000.0, -9.0, 1e-9 },
        { SectionType::Peak, 1000.0, 1.0, 9.0, 20.0, 0.0, 0.02 },
        { SectionType::LowShelf, 200.0, 0.7, 12.0, 10.0, 12.0, 0.05 },
        { SectionType::LowShelf, 200.0, 0.7, 12.0, 200.0, 6.0, 0.01 },        // half the gain at the corner
        { SectionType::LowShelf, 200.0, 0.7, 12.0, 15000.0, 0.0, 0.01 },
        { SectionType::HighShelf, 5000.0, 1.0, -12.0, 20000.0, -12.0, 0.2 },
        { SectionType::HighShelf, 5000.0, 1.0, -12.0, 5000.0, -6.0, 0.01 },
        { SectionType::HighShelf, 5000.0, 1.0, -12.0, 50.0, 0.0, 0.01 },
    };
    for (const auto& c : cases)
    {
        BiquadSection s;
        s.design (c.type, c.frequency, c.q, c.gain, rate);
        EXPECT_NEAR (responseDb (s, c.probeHz, rate), c.expectedDb, c.toleranceDb)
            << (int) c.type << " at " << c.frequency << " Hz, probed at " << c.probeHz;
    }
}

TEST (DynamicsBlocks, SectionLimitsItsInputsAndRedesignsOnlyOnChange)
{
    BiquadSection s;
    EXPECT_EQ (s.b0, 1.0);
    EXPECT_EQ (s.designGain, -999.0);

    // A Peak at 0 dB is the identity.
    s.design (SectionType::Peak, 1000.0, 1.0, 0.0, 48000.0);
    EXPECT_NEAR (s.b0, 1.0, 1e-15);
    EXPECT_NEAR (s.b1, s.a1, 1e-15);
    EXPECT_NEAR (s.b2, s.a2, 1e-15);

    // Frequencies within 5 Hz ... 0.45 rate, Q within 0.2 ... 20; NaN falls to the floor.
    const struct
    {
        double frequency, q, rate, designedHz, designedQ;
    } limits[] {
        { 20000.0, 1.0, 32000.0, 14400.0, 1.0 },
        { 18000.0, 0.707, 32000.0, 14400.0, 0.707 },
        { 1.0, 0.01, 48000.0, 5.0, 0.2 },
        { 1000.0, 50.0, 48000.0, 1000.0, 20.0 },
        { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(), 48000.0, 5.0, 0.2 },
    };
    for (const auto& l : limits)
    {
        BiquadSection limited;
        limited.design (SectionType::LowPass, l.frequency, l.q, 0.0, l.rate);
        EXPECT_EQ (limited.designFrequency, l.designedHz);
        EXPECT_EQ (limited.designQ, l.designedQ);
        EXPECT_TRUE (std::isfinite (limited.b0) && std::isfinite (limited.a1) && std::isfinite (limited.a2));
    }

    // Same inputs: nothing recomputed and the memories stay; a new rate alone forces a redesign.
    BiquadSection t;
    EXPECT_TRUE (t.design (SectionType::HighPass, 80.0, 0.707, 0.0, 48000.0));
    t.process (0.5f);
    const double z1 = t.z1;
    EXPECT_FALSE (t.design (SectionType::HighPass, 80.0, 0.707, 0.0, 48000.0));
    EXPECT_EQ (t.z1, z1);
    const double b0 = t.b0;
    EXPECT_TRUE (t.design (SectionType::HighPass, 80.0, 0.707, 0.0, 44100.0));
    EXPECT_NE (t.b0, b0);
    EXPECT_EQ (t.z1, z1);
    EXPECT_TRUE (t.design (SectionType::HighPass, 80.0, 0.707, 1.0, 44100.0)); // gain counts for every type
    EXPECT_TRUE (t.design (SectionType::LowPass, 80.0, 0.707, 1.0, 44100.0));
}

TEST (DynamicsBlocks, SectionTailsEndInExactZeros)
{
    BiquadSection s;
    s.design (SectionType::LowPass, 100.0, 5.0, 0.0, 48000.0);
    s.process (1.0f);
    int samples = 0;
    while ((s.z1 != 0.0 || s.z2 != 0.0) && samples < 1000000)
    {
        const double y = s.process (0.0f);
        // Nothing lingers between a trace and 0, so a float output is never subnormal.
        ASSERT_TRUE (y == 0.0 || std::fabs (y) >= 1e-30) << samples;
        ++samples;
    }
    EXPECT_LT (samples, 1000000);
}

TEST (DynamicsBlocks, LevelsGainsAndKnee)
{
    using namespace qorsuite::dynamics;
    EXPECT_FLOAT_EQ (levelDb (1.0f), 0.0f);
    EXPECT_FLOAT_EQ (levelDb (0.1f), -20.0f);
    EXPECT_FLOAT_EQ (levelDb (0.0f), -240.0f);
    EXPECT_FLOAT_EQ (levelDb (-1.0f), -240.0f);
    EXPECT_EQ (dbToGain (0.0f), 1.0f);
    EXPECT_EQ (dbToGain (-0.0f), 1.0f);
    EXPECT_FLOAT_EQ (dbToGain (-20.0f), 0.1f);
    EXPECT_EQ (dbToGain (6.0f), std::pow (10.0f, 0.3f));

    struct Case
    {
        float over, width, slope, expected;
    };
    const Case knee[] {
        { 10.0f, 0.0f, 0.75f, 7.5f },    // hard knee
        { -10.0f, 0.0f, 0.75f, 0.0f },
        { 3.0f, 6.0f, 0.75f, 2.25f },    // where the knee meets the straight line
        { 0.0f, 6.0f, 0.75f, 0.5625f },  // at the threshold: slope w / 8
        { -3.0f, 6.0f, 0.75f, 0.0f },
        { -2.0f, 6.0f, 0.5f, 0.5f * 1.0f / 12.0f },
        { 6.0f, 12.0f, 0.2f, 1.2f },
        { 0.0f, 12.0f, 0.2f, 0.3f },
        { 40.0f, 6.0f, 0.0f, 0.0f },     // ratio 1
    };
    for (const auto& c : knee)
        EXPECT_FLOAT_EQ (kneeReduction (c.over, c.width, c.slope), c.expected) << c.over << " " << c.width;

    // The knee is continuous and never decreasing.
    float previous = 0.0f;
    for (float over = -10.0f; over <= 10.0f; over += 0.01f)
    {
        const float r = kneeReduction (over, 6.0f, 0.75f);
        ASSERT_GE (r, previous - 1e-6f) << over;
        ASSERT_LT (r - previous, 0.01f) << over;
        previous = r;
    }
}

TEST (DynamicsBlocks, LevelDecisionsWithoutALogarithmAgreeWithLevelDb)
{
    // Models skip levelDb when a follower is certainly under (or over) a level;
    // whenever such a decision is taken it must be the one levelDb gives.
    using namespace qorsuite::dynamics;
    int belowTaken = 0, aboveTaken = 0;
    for (float level = -262.0f; level < 40.0f; level += 0.173f)
    {
        CachedLevel lower, upper;
        std::vector<float> values { 0.0f, 1.0e-13f, 1.0e-12f, 2.0e-12f };
        for (float offset = -0.05f; offset <= 0.05f; offset += 0.00125f)
        {
            const float v = std::pow (10.0f, 0.05f * (level + offset));
            values.insert (values.end(), { v, std::nextafter (v, 0.0f), std::nextafter (v, 1.0e30f) });
        }
        // The vectorised levels must agree with the decisions as well.
        std::vector<float> fastest (values.size());
        levelKernels (fastestEvaluation())->levelDb (values.data(), fastest.data(), (int) values.size());
        for (size_t i = 0; i < values.size(); ++i)
        {
            const float v = values[i];
            if (lower.below (v, level, true))
            {
                ++belowTaken;
                ASSERT_LT (levelDb (v), level) << v << " below " << level;
                ASSERT_LT (fastest[i], level) << v << " below " << level;
            }
            if (upper.above (v, level, true))
            {
                ++aboveTaken;
                ASSERT_GE (levelDb (v), level) << v << " above " << level;
                ASSERT_GE (fastest[i], level) << v << " above " << level;
            }
        }
    }
    EXPECT_GT (belowTaken, 30000);
    EXPECT_GT (aboveTaken, 30000);
}

TEST (DynamicsBlocks, FollowerCoversTwoThirdsOfAStepInItsTime)
{
    using namespace qorsuite::dynamics;
    for (const double rate : { 8000.0, 48000.0, 192000.0 })
        for (const double timeMs : { 0.3, 10.0, 250.0 })
        {
            FollowerTimes times;
            float state = 0.1f;
            // A whole number of samples near one time constant, and the share of the step it should cover.
            const auto n = std::max (1, (int) std::lround (timeMs * rate * 0.001));
            const double covered = 1.0 - std::exp (-n / (timeMs * rate * 0.001));
            for (int i = 0; i < n; ++i)
                envelopeStep (state, 0.316f, timeMs, 1.0, times, rate, true);
            EXPECT_NEAR ((state - 0.1f) / 0.216f, covered, 1e-4) << "attack " << timeMs << " at " << rate;
            for (int i = 0; i < n * 100; ++i)
                envelopeStep (state, 0.316f, timeMs, 1.0, times, rate, true);
            // Release: falls the same share of the way in its own time (a float follower
            // with a long time stops a little short of its target, hence the actual start).
            const float top = state;
            for (int i = 0; i < n; ++i)
                envelopeStep (state, 0.1f, 1.0, timeMs, times, rate, true);
            EXPECT_NEAR ((top - state) / (top - 0.1f), covered, 2e-4) << "release " << timeMs << " at " << rate;
        }

    // Decays end in an exact zero.
    FollowerTimes times;
    float state = 1.0f;
    int steps = 0;
    while (state != 0.0f && steps < 10000000)
    {
        envelopeStep (state, 0.0f, 1.0, 5.0, times, 48000.0, true);
        ASSERT_TRUE (state == 0.0f || state >= 1e-25f);
        ++steps;
    }
    EXPECT_EQ (state, 0.0f);
}

TEST (DynamicsBlocks, PeakTreeAnswersEveryWindowLikeAScan)
{
    using namespace qorsuite::dynamics;
    const uint64_t leaves = 16, used = 11;
    std::vector<float> tree (2 * leaves, 0.0f);
    std::vector<float> values (used, 0.0f);
    std::mt19937 random (5);
    std::uniform_real_distribution<float> level (0.0f, 2.0f);
    for (int round = 0; round < 400; ++round)
    {
        const auto position = (uint64_t) (round * 7 % used);
        // Falling values too: the early stop must not keep a stale maximum.
        values[position] = round % 5 == 0 ? 0.0f : level (random);
        setPeak (tree.data(), leaves, position, values[position]);
        for (uint64_t first = 0; first < used; ++first)
            for (uint64_t last = first + 1; last <= used; ++last)
                ASSERT_EQ (peakBetween (tree.data(), leaves, first, last),
                           *std::max_element (values.begin() + (long) first, values.begin() + (long) last))
                    << first << " " << last;
    }
}

TEST (DynamicsFrame, PrepareAcceptsUsableRatesAndSizesTheLimiter)
{
    struct Case
    {
        int product;
        double rate;
        double acceptedRate;
        int latency;
        uint64_t leaves;
    };
    const Case cases[] {
        { 9, 44100.0, 44100.0, 441, 512 },
        { 9, 48000.0, 48000.0, 480, 512 },
        { 9, 96000.0, 96000.0, 960, 1024 },
        { 9, 8000.0, 8000.0, 80, 128 },
        { 9, 384000.0, 384000.0, 3840, 4096 },
        { 9, 22050.0, 22050.0, 221, 256 },
        { 9, 0.0, 44100.0, 441, 512 },
        { 9, 7999.0, 44100.0, 441, 512 },
        { 9, std::numeric_limits<double>::quiet_NaN(), 44100.0, 441, 512 },
        { 9, std::numeric_limits<double>::infinity(), 44100.0, 441, 512 },
        { 9, -48000.0, 44100.0, 441, 512 },
        { 9, 1.0e12, 44100.0, 441, 512 },
        { 2, 48000.0, 48000.0, 0, 1 },
        { 3, 96000.0, 96000.0, 0, 1 },
        { 7, 7999.0, 44100.0, 0, 1 },
        { 10, 384000.0, 384000.0, 0, 1 },
    };
    for (const auto& c : cases)
    {
        DynamicsEngine engine (c.product);
        EXPECT_EQ (engine.rate(), 44100.0);
        engine.prepare (c.rate, 512);
        EXPECT_EQ (engine.rate(), c.acceptedRate) << c.product << " " << c.rate;
        EXPECT_EQ (engine.latencySamples(), c.latency) << c.product << " " << c.rate;
        EXPECT_EQ (engine.ringLength(), c.latency == 0 ? 0u : (size_t) c.latency + 1) << c.product << " " << c.rate;
        EXPECT_EQ (engine.leafCount(), c.leaves) << c.product << " " << c.rate;
        EXPECT_EQ (engine.treeLength(), c.latency == 0 ? 0u : (size_t) (2 * c.leaves)) << c.product << " " << c.rate;
    }

    // A product prepared again at another rate gets a ring for that rate.
    DynamicsEngine limiter (9);
    limiter.prepare (96000.0, 512);
    limiter.prepare (44100.0, 64);
    EXPECT_EQ (limiter.latencySamples(), 441);
    EXPECT_EQ (limiter.ringLength(), 442u);
}

TEST (DynamicsFrame, PlaceholdersPassTheSanitisedInputThrough)
{
    for (const int id : { 0, 1 })
    {
        EXPECT_EQ (qorsuite::describeProduct (id).count, 0);
        auto engine = prepared (id);
        const float inputs[][2] { { 0.25f, -0.5f }, { notANumber, 0.3f }, { inf, -inf }, { 3.0e38f, -2.0f }, { 1.0e-30f, -0.0f } };
        for (const auto& in : inputs)
        {
            float l = in[0], r = in[1];
            engine.processSample (l, r, nullptr);
            EXPECT_EQ (l, std::isfinite (in[0]) && std::fabs (in[0]) <= 1.0e6f ? in[0] : 0.0f);
            EXPECT_EQ (r, std::isfinite (in[1]) && std::fabs (in[1]) <= 1.0e6f ? in[1] : 0.0f);
            EXPECT_EQ (engine.reductionValue(), 0.0f);
        }
        for (int i = -2; i < 6; ++i)
            EXPECT_EQ (engine.meterValue (i), 0.0f);
    }
}

TEST (DynamicsFrame, ParametersAreClampedAndBadOnesTakeTheirDefault)
{
    // Harbor Bus on a loud tone: its reduction depends on every detector row.
    const auto loud = nyquist (24000, 0.8f);
    const auto run = [&loud] (const std::vector<float>& p, const float* pointer = nullptr)
    {
        auto engine = prepared (3);
        Stereo out { loud, loud };
        for (size_t i = 0; i < loud.size(); ++i)
            engine.processSample (out.left[i], out.right[i], pointer != nullptr ? pointer : p.data());
        return std::make_pair (out.left, engine.reductionValue());
    };
    const auto defaults = run (defaultsOf (3));
    EXPECT_GT (defaults.second, 1.0f);

    struct Case
    {
        int row;
        float given, meant;
    };
    const Case cases[] {
        { 0, 10.0f, 0.0f },      // threshold above its range: the row maximum
        { 0, -300.0f, -48.0f },
        { 1, 3.0e38f, 10.0f },
        { 1, notANumber, 4.0f },        // the row default
        { 0, inf, -18.0f },
        { 0, -inf, -18.0f },
        { 6, notANumber, 0.0f },
        { 7, 1000.0f, 100.0f },
    };
    for (const auto& c : cases)
    {
        const auto given = run (settings (3, { { c.row, c.given } }));
        const auto meant = run (settings (3, { { c.row, c.meant } }));
        EXPECT_EQ (given.first, meant.first) << "row " << c.row << " given " << c.given;
        EXPECT_EQ (given.second, meant.second) << "row " << c.row << " given " << c.given;
    }

    // No parameter array at all: every row at its default.
    const auto none = run ({}, nullptr);
    EXPECT_EQ (none.first, defaults.first);
}

TEST (DynamicsFrame, NonFiniteOrAbsurdSamplesActAsZero)
{
    // Everything the follower, filters and ring could carry must come out as if
    // the bad sample had been a 0: nothing lingers once it has passed.
    const float poison[] { notANumber, inf, -inf, 3.0e38f, -3.4e38f, 2.0e6f };
    for (const int id : familyIds)
        for (const float bad : poison)
        {
            auto withBad = prepared (id);
            auto withZero = prepared (id);
            auto p = defaultsOf (id);
            const auto left = whiteNoise (6000, 0.9f, 3);
            const auto right = sine (330.0, 0.7, 48000.0, 6000);
            for (size_t i = 0; i < left.size(); ++i)
            {
                const bool hit = (i % 997 == 5) || (i >= 3000 && i < 3040);
                float l1 = hit ? bad : left[i], r1 = right[i];
                float l2 = hit ? 0.0f : left[i], r2 = right[i];
                withBad.processSample (l1, r1, p.data());
                withZero.processSample (l2, r2, p.data());
                ASSERT_TRUE (std::isfinite (l1) && std::isfinite (r1)) << id << " sample " << i;
                ASSERT_TRUE (bitIdentical (l1, l2)) << id << " sample " << i << " after " << bad;
                ASSERT_TRUE (bitIdentical (r1, r2)) << id << " sample " << i << " after " << bad;
                ASSERT_TRUE (bitIdentical (withBad.reductionValue(), withZero.reductionValue())) << id << " sample " << i;
            }
        }
}

TEST (DynamicsFrame, LoudButPlausibleInputIsProcessedNotDropped)
{
    // +100 dBFS is far beyond any converter but still a level: the limiter holds it at the ceiling
    // (within the float resolution of a 1e5 dry sample that the wet one replaces).
    auto engine = prepared (9);
    const auto p = defaultsOf (9);
    const auto out = render (engine, constant (2000, 1.0e5f), constant (2000, -1.0e5f), p);
    EXPECT_NEAR (out.left.back(), gainOf (-1.0f), 1e-3f);
    EXPECT_NEAR (out.right.back(), -gainOf (-1.0f), 1e-3f);
    EXPECT_NEAR (engine.reductionValue(), 101.0f, 1e-3f);
}

TEST (DynamicsFrame, OnlyTheDynamicsProductsReportReductionAndNoneReportsBands)
{
    for (int id = 0; id <= 10; ++id)
    {
        auto engine = prepared (id);
        const auto p = defaultsOf (id);
        // Loud and busy enough to make every compressor, the de-esser and the limiter reduce;
        // the transient shaper and the gate are checked in their own tables.
        render (engine, whiteNoise (48000, 1.0f, 9), nyquist (48000, 1.0f), p);
        if (id >= 2 && id != 6 && id != 7)
            EXPECT_GT (engine.reductionValue(), 0.5f) << id;
        else if (id < 2)
            EXPECT_EQ (engine.reductionValue(), 0.0f) << id;
        EXPECT_GE (engine.reductionValue(), 0.0f) << id;
        for (int i = -1; i <= 7; ++i)
            EXPECT_EQ (engine.meterValue (i), 0.0f) << id << " band " << i;
    }
}
