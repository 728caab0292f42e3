/*
 * Checks ColourEngine's frame-level behaviour one property at a time, plus free helpers from the
 * colour namespace. Each test builds fresh engines from a product id, calls prepare before feeding
 * samples through processSample, and then reads accessors such as latencySamples, response and
 * clockSeconds. Parameter vectors follow the catalog record from describeProduct, whose last two
 * rows are output gain and mix. Comparisons are exact or bit-identical wherever the engine is
 * expected to be deterministic.
 */
#include "engines/colour/OversampledShaper.h"
#include "tests/engines/colour/ColourHarness.h"

#include <gtest/gtest.h>

#include <numeric>

using qorsuite::ColourEngine;
using qortest::colourProducts;

TEST (ColourFrame, ParameterCountMatchesTheCatalog)
{
    // The engine's parameter count must agree with the catalog row count for every listed product.
    for (const int id : colourProducts)
        EXPECT_EQ (ColourEngine (id).parameters(), qorsuite::describeProduct (id).count) << id;
    // Id 99 is not in the list, and the expected count of 2 matches a record holding only output
    // and mix.
    EXPECT_EQ (ColourEngine (99).parameters(), 2) << "the fallback record: output and mix";
}

TEST (ColourFrame, PrepareSizesLinesAndLatencyFromTheRate)
{
    // One expected prepare result: latency, decimation factor and delay line lengths for a product
    // at a given rate.
    struct Case
    {
        int product;
        double rate;
        int latency;
        int decimation;
        size_t tapeLine, roomLine;
    };
    // Line lengths grow with the rate: the tape line is 5296 at 44100 Hz and 5764 at 48000 Hz.
    // Decimation stays at 1 for both 8000 and 7000 Hz. Product 25 reports no latency.
    const Case cases[] {
        { 21, 44100.0, 176, 5, 5296, 4414 },
        { 23, 44100.0, 176, 5, 5296, 4414 },
        { 50, 44100.0, 1323, 5, 5296, 4414 },
        { 51, 44100.0, 1323, 5, 5296, 4414 },
        { 25, 44100.0, 0, 5, 5296, 4414 },
        { 25, 48000.0, 0, 6, 5764, 4804 },
        { 50, 8000.0, 240, 1, 964, 804 },
        { 50, 7000.0, 210, 1, 844, 704 },
        { 21, 384000.0, 1536, 48, 46084, 38404 },
    };
    for (const auto& c : cases)
    {
        ColourEngine engine (c.product);
        engine.prepare (c.rate, 512);
        EXPECT_EQ (engine.latencySamples(), c.latency) << c.product << " @ " << c.rate;
        EXPECT_EQ (engine.decimationFactor(), c.decimation) << c.product << " @ " << c.rate;
        EXPECT_EQ (engine.tapeLineLength(), c.tapeLine) << c.product << " @ " << c.rate;
        // The pitch line is expected to share the tape line's length.
        EXPECT_EQ (engine.pitchLineLength(), c.tapeLine) << c.product << " @ " << c.rate;
        EXPECT_EQ (engine.roomLineLength(), c.roomLine) << c.product << " @ " << c.rate;
    }
}

TEST (ColourFrame, FixedCornersFollowNyquistAtLowRates)
{
    using qorsuite::colour::fixedCorner;
    using qorsuite::colour::parameterCorner;
    // Both clamped values come to 0.45 of the rate: 135 of 300 Hz, and 14400 of 32000 Hz. At 48000
    // Hz, 180 passes unchanged.
    EXPECT_DOUBLE_EQ (fixedCorner (180.0, 300.0), 135.0);
    EXPECT_DOUBLE_EQ (fixedCorner (180.0, 48000.0), 180.0);
    EXPECT_DOUBLE_EQ (parameterCorner (18000.0f, 32000.0), 14400.0);
    // Parameter corners have a floor of 5 Hz, and NaN lands on that same floor.
    EXPECT_DOUBLE_EQ (parameterCorner (1.0f, 48000.0), 5.0);
    EXPECT_DOUBLE_EQ (parameterCorner (std::numeric_limits<float>::quiet_NaN(), 48000.0), 5.0);
}

TEST (ColourFrame, ProceduralCabinetIsBuiltOnceAndNormalised)
{
    ColourEngine engine (53);
    // The procedural cabinet does not exist before the first prepare.
    EXPECT_TRUE (engine.response().empty());
    engine.prepare (48000.0, 512);
    ASSERT_EQ (engine.response().size(), 256u);
    double magnitude = 0.0;
    for (float h : engine.response())
        magnitude += std::abs (h);
    // Normalised so that the magnitudes sum to 1 / 0.45.
    EXPECT_NEAR (magnitude, 1.0 / 0.45, 1e-4);
    EXPECT_EQ (engine.response()[0], 0.0f); // both sines start at zero

    // Re-preparing at the same rate must reproduce exactly the same taps.
    const auto built = engine.response();
    engine.prepare (48000.0, 512);
    EXPECT_EQ (engine.response(), built);

    // A new rate gets the response built for that rate, not the old one replayed faster.
    ColourEngine atNewRate (53);
    // A fresh engine at 96000 Hz serves as the reference for what a rate change must rebuild.
    atNewRate.prepare (96000.0, 512);
    engine.prepare (96000.0, 512);
    EXPECT_EQ (engine.response(), atNewRate.response());
    EXPECT_NE (engine.response(), built);
}

TEST (ColourFrame, ImpulseResponseSetterCutsAndDefaults)
{
    ColourEngine engine (53);
    engine.prepare (48000.0, 512);

    // A response longer than 2048 taps is cut to 2048.
    engine.setImpulseResponse (std::vector<float> (5000, 0.25f));
    EXPECT_EQ (engine.response().size(), 2048u);

    // An empty response becomes a single unit tap, which passes the signal through.
    engine.setImpulseResponse ({});
    ASSERT_EQ (engine.response().size(), 1u);
    EXPECT_EQ (engine.response()[0], 1.0f);

    const std::vector<float> loaded { 0.5f, -0.25f, 0.125f };
    engine.setImpulseResponse (loaded);
    // Unlike the procedural response, a loaded one survives a prepare at another rate unchanged.
    engine.prepare (44100.0, 512);
    EXPECT_EQ (engine.response(), loaded);
}

TEST (ColourFrame, ClockWrapsAtOneThousandSeconds)
{
    ColourEngine engine (25);
    engine.prepare (8000.0, 512);
    const float p[] { 6.0f, 3.0f, 12000.0f, 0.0f, 1.0f };
    float l = 0.0f, r = 0.0f;
    // 8000 × 1000 + 4000 samples at 8000 Hz makes 1000.5 s, so after wrapping the clock should
    // read 0.5.
    for (int i = 0; i < 8000 * 1000 + 4000; ++i)
        engine.processSample (l, r, p);
    EXPECT_NEAR (engine.clockSeconds(), 0.5, 1e-6);
}

TEST (ColourFrame, NoiseIsUniformInMinusOneToOne)
{
    ColourEngine engine (23);
    double sum = 0.0, low = 1.0, high = -1.0;
    for (int i = 0; i < 100000; ++i)
    {
        // Draws 100000 values; each must fall in [-1, 1). The mean and the extremes must also show
        // the range is covered evenly.
        const double v = engine.noiseValue();
        ASSERT_GE (v, -1.0);
        ASSERT_LT (v, 1.0);
        sum += v;
        low = std::min (low, v);
        high = std::max (high, v);
    }
    EXPECT_NEAR (sum / 100000.0, 0.0, 0.01);
    EXPECT_LT (low, -0.99);
    EXPECT_GT (high, 0.99);
}

TEST (ColourFrame, OutputGainAndMixApplyToEveryProduct)
{
    // Output gain only scales the wet path: at mix 1, +6 dB doubles the output.
    for (const int id : colourProducts)
    {
        const int count = qorsuite::describeProduct (id).count;
        const auto descriptor = qorsuite::describeProduct (id);
        // Both vectors are 32 long; rows beyond the product's count stay 0.
        std::vector<float> unity (32), louder (32);
        for (int i = 0; i < count; ++i)
            unity[(size_t) i] = louder[(size_t) i] = descriptor.rows[i].defaultValue;
        unity[(size_t) count - 2] = 0.0f;
        // 20·log10(2) is about 6.02 dB, an amplitude factor of exactly 2.
        louder[(size_t) count - 2] = 20.0f * std::log10 (2.0f);
        unity[(size_t) count - 1] = louder[(size_t) count - 1] = 1.0f;

        ColourEngine a (id), b (id);
        a.prepare (48000.0, 64);
        b.prepare (48000.0, 64);
        for (int i = 0; i < 64; ++i)
        {
            float la = 0.1f, ra = -0.1f, lb = 0.1f, rb = -0.1f;
            a.processSample (la, ra, unity.data());
            b.processSample (lb, rb, louder.data());
            ASSERT_NEAR (lb, 2.0f * la, 1e-5f) << id;
            ASSERT_NEAR (rb, 2.0f * ra, 1e-5f) << id;
        }
    }
}

TEST (ColourFrame, RecoversAfterAnOverflowingInput)
{
    // One absurd but finite sample may overflow a model's memories; the product
    // must come back by itself instead of staying silent until the next prepare.
    for (const int id : colourProducts)
    {
        const int count = qorsuite::describeProduct (id).count;
        const auto descriptor = qorsuite::describeProduct (id);
        std::vector<float> p (32);
        for (int i = 0; i < count; ++i)
            p[(size_t) i] = descriptor.rows[i].defaultValue;
        // Mix set to 1 so the output is all wet and a silenced model cannot hide behind the dry
        // path.
        p[(size_t) count - 1] = 1.0f;

        ColourEngine engine (id);
        engine.prepare (48000.0, 512);
        double energy = 0.0;
        bool finiteAtEnd = true;
        for (int i = 0; i < 48000; ++i)
        {
            float l = 0.3f * std::sin (0.05f * (float) i), r = l;
            // A full-scale positive sample followed by a full-scale negative one, both finite.
            if (i == 1000 || i == 1001)
                l = r = (i == 1000 ? 3.0e38f : -3.0e38f);
            engine.processSample (l, r, p.data());
            // Only the last 8000 samples, from 40000 to 47999, are judged, giving the engine about
            // 39000 samples to recover.
            if (i >= 40000)
            {
                finiteAtEnd = finiteAtEnd && std::isfinite (l) && std::isfinite (r);
                energy += (double) l * l;
            }
        }
        EXPECT_TRUE (finiteAtEnd) << id;
        EXPECT_GT (energy / 8000.0, 1e-6) << id << " is still silent";
    }
}

TEST (ColourFrame, ShaperSmoothingFlushesAtTheStepThatFallsBelowTheThreshold)
{
    // Left decays from just above the flush threshold: its first step lands
    // below it and must become 0 there, and stay 0 (without the flush it would
    // crawl on through ever smaller values). Right carries an ordinary signal
    // that the left's flush must leave as it is beside an ordinary left.
    using qorsuite::colour::flushThreshold;
    using qortest::bitIdentical;
    struct Case
    {
        float start, gain, input;
    };
    // Starts lie between 1.1 and 1.5 thresholds, with both signs and two gains.
    const Case cases[] { { 1.5f * flushThreshold, 0.5f, 0.0f }, { -1.5f * flushThreshold, 0.5f, 0.0f }, { 1.1f * flushThreshold, 0.25f, 0.0f } };
    for (const auto& c : cases)
    {
        float stage1[2] { c.start, 0.25f }, stage2[2] { c.start, 0.5f };
        // The eight values alternate left and right: the left ones carry the case input, the right
        // ones carry 1.0.
        const float v[8] { c.input, 1.0f, c.input, 1.0f, c.input, 1.0f, c.input, 1.0f };
        const auto out = qorsuite::colour::smoothStages (stage1, stage2, v, c.gain);
        EXPECT_TRUE (bitIdentical (stage1[0], 0.0f)) << c.start << ": " << stage1[0];
        EXPECT_TRUE (bitIdentical (stage2[0], 0.0f)) << c.start << ": " << stage2[0];
        EXPECT_TRUE (bitIdentical (out.left(), 0.0f)) << c.start;
        // The right channel as it goes beside an ordinary left one.
        float plain1[2] { 0.5f, 0.25f }, plain2[2] { 0.5f, 0.5f };
        const float w[8] { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
        // A run with an ordinary left gives the reference values the right channel must match bit
        // for bit.
        const auto plain = qorsuite::colour::smoothStages (plain1, plain2, w, c.gain);
        EXPECT_NE (plain1[0], 0.0f);
        EXPECT_TRUE (bitIdentical (stage1[1], plain1[1])) << c.start;
        EXPECT_TRUE (bitIdentical (stage2[1], plain2[1])) << c.start;
        EXPECT_TRUE (bitIdentical (out.right(), plain.right())) << c.start;
    }
}
