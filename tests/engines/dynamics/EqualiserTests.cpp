#include "tests/engines/dynamics/DynamicsHarness.h"

#include "engines/dynamics/EqualiserCascade.h"

#include <complex>
#include <limits>

using namespace dyntest;
using qorsuite::EqualiserResponse;
using qorsuite::responseAt;

namespace
{
using Complex = std::complex<double>;

const int equaliserProducts[] { 11, 12, 13, 14, 15, 16, 17, 18 };

// The DFT of x at one frequency, by a rotating phasor (exact enough over 2^17 samples).
Complex dftAt (const std::vector<float>& x, double frequencyHz, double sampleRate)
{
    const Complex step = std::polar (1.0, -twoPi * frequencyHz / sampleRate);
    Complex phasor (1.0, 0.0), sum (0.0, 0.0);
    for (size_t n = 0; n < x.size(); ++n)
    {
        sum += static_cast<double> (x[n]) * phasor;
        phasor *= step;
        if (n % 4096 == 4095)
            phasor /= std::abs (phasor);
    }
    return sum;
}

// 40 log-spaced frequencies from 20 Hz to 0.45 of the rate, with the
// neighbourhood of every band of the cascade.
std::vector<double> probeFrequencies (int productId, const std::vector<float>& p, double rate)
{
    std::vector<double> f;
    for (int i = 0; i < 40; ++i)
        f.push_back (20.0 * std::pow (0.45 * rate / 20.0, i / 39.0));
    qorsuite::dynamics::EqualiserCascade cascade;
    qorsuite::dynamics::equaliserCascade (productId, p.data(), 0, nullptr, cascade);
    for (int k = 0; k < cascade.count; ++k)
        for (const double ratio : { 0.9, 1.0, 1.1 })
            f.push_back (std::min (cascade.bands[k].frequencyHz * ratio, 0.45 * rate));
    return f;
}

// |measured - predicted| within 1e-4 of the predicted magnitude (0.001 dB), plus a
// floor for deep notches; the engine rounds to float between sections.
::testing::AssertionResult responsesAgree (Complex measured, Complex predicted)
{
    const double error = std::abs (measured - predicted);
    if (error <= 1e-4 * std::abs (predicted) + 1e-6)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "measured " << measured << " (" << dbOf (std::abs (measured)) << " dB), predicted "
                                         << predicted << " (" << dbOf (std::abs (predicted)) << " dB)";
}

struct Setting
{
    int product;
    std::vector<float> p;
};

// The left and right impulse responses of a product, from a unit impulse into both
// channels or, for the side, into left and its negative into right.
Stereo impulseResponse (int productId, const std::vector<float>& p, double rate, bool side, size_t length)
{
    std::vector<float> left (length, 0.0f), right (length, 0.0f);
    left[0] = 1.0f;
    right[0] = side ? -1.0f : 1.0f;
    return renderFresh (productId, rate, left, right, p);
}
} // namespace

TEST (EqualiserResponse, EqualsTheEngineImpulseResponse)
{
    const std::vector<Setting> settingsTable {
        { 11, defaultsOf (11) },
        { 11, settings (11, { { 0, 12.0f }, { 1, 6.0f }, { 2, 100.0f }, { 3, 9.0f }, { 4, 4.0f }, { 5, 8000.0f }, { 6, 1.5f }, { 7, -3.0f } }) },
        { 11, settings (11, { { 0, 18.0f }, { 1, 18.0f }, { 2, 300.0f }, { 3, 18.0f }, { 4, 18.0f }, { 5, 16000.0f }, { 6, 3.0f }, { 7, 12.0f } }) },
        { 12, defaultsOf (12) },
        { 12, settings (12, { { 0, 120.0f }, { 1, -9.0f }, { 2, 2500.0f }, { 3, 12.0f }, { 4, 3.0f }, { 5, 6.0f }, { 6, 2.0f }, { 7, 70.0f } }) },
        { 13, settings (13, { { 0, 20000.0f }, { 1, 12.0f }, { 2, 0.25f }, { 3, -6.0f } }) },
        { 13, settings (13, { { 0, 4000.0f }, { 1, -18.0f }, { 2, 1.0f }, { 4, 50.0f } }) },
        { 14, defaultsOf (14) },
        { 14, settings (14, { { 0, 60.0f }, { 1, 120.0f }, { 2, 12.0f }, { 3, 3.0f }, { 4, -4.0f }, { 5, 80.0f } }) },
        { 15, settings (15, { { 0, -12.0f }, { 1, 6.0f }, { 3, 18.0f }, { 4, -6.0f }, { 5, 3.0f }, { 6, 1.5f }, { 7, 4.0f } }) },
        { 15, settings (15, { { 0, 9.0f }, { 2, -9.0f }, { 5, 12.0f }, { 6, 0.5f }, { 7, 0.25f } }) },
        { 16, settings (16, { { 0, 15.0f }, { 1, -15.0f }, { 2, 7.5f }, { 3, -7.5f }, { 4, 3.0f }, { 5, -3.0f }, { 6, 12.0f },
                              { 7, -12.0f }, { 8, 15.0f }, { 9, -15.0f }, { 10, 1.0f }, { 11, -1.0f }, { 12, -6.0f } }) },
        { 18, settings (18, { { 0, 6.0f }, { 1, -4.0f }, { 2, -8.0f }, { 3, 10.0f }, { 4, 300.0f }, { 5, 4000.0f }, { 6, 3.0f }, { 7, 60.0f } }) },
        { 18, settings (18, { { 0, -18.0f }, { 1, 18.0f }, { 2, 18.0f }, { 3, -18.0f }, { 4, 40.0f }, { 5, 16000.0f } }) },
    };
    const size_t length = 1u << 17;
    for (const auto& s : settingsTable)
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
            for (int curve = 0; curve < qorsuite::dynamics::curveCount (s.product); ++curve)
            {
                const auto h = impulseResponse (s.product, s.p, rate, curve == 1, length);
                const EqualiserResponse predicted (s.product, s.p.data(), rate, nullptr, curve);
                for (const double f : probeFrequencies (s.product, s.p, rate))
                {
                    EXPECT_TRUE (responsesAgree (dftAt (h.left, f, rate), predicted.at (f)))
                        << s.product << " curve " << curve << " at " << f << " Hz, " << rate << " Hz";
                    // The side comes out of the right channel inverted.
                    EXPECT_TRUE (responsesAgree (dftAt (h.right, f, rate), (curve == 1 ? -1.0 : 1.0) * predicted.at (f)))
                        << s.product << " right, curve " << curve << " at " << f << " Hz";
                }
            }
}

TEST (EqualiserResponse, TidalQuartetAtFullRangeEqualsItsActiveCurve)
{
    // Four loud tones hold every detector far over the threshold, so the bells sit
    // still at their full range and the engine is linear for a small probe on top:
    // the response is the difference of the runs with and without the probe.
    const double rate = 48000.0;
    const auto p = settings (17, { { 0, -9.0f }, { 1, 6.0f }, { 2, -14.0f }, { 3, 11.0f }, { 4, 1.3f }, { 5, 2.5f }, { 6, -60.0f }, { 7, 80.0f } });
    const size_t settle = 48000, length = 1u << 16;
    std::vector<float> pilot (settle + length);
    for (size_t i = 0; i < pilot.size(); ++i)
    {
        double x = 0.0;
        for (const double f : { 120.0 * 1.3, 600.0 * 1.3, 2800.0 * 1.3, 9000.0 * 1.3 })
            x += 0.1 * std::sin (twoPi * f * (double) i / rate);
        pilot[i] = (float) x;
    }
    auto probed = pilot;
    probed[settle] += 0.05f;

    auto withProbe = prepared (17, rate), without = prepared (17, rate);
    const auto a = render (withProbe, probed, probed, p);
    const auto b = render (without, pilot, pilot, p);
    std::vector<float> difference (length);
    for (size_t i = 0; i < length; ++i)
        difference[i] = (a.left[settle + i] - b.left[settle + i]) / 0.05f;

    float meters[4];
    for (int k = 0; k < 4; ++k)
    {
        meters[k] = withProbe.meterValue (k);
        EXPECT_EQ (meters[k], p[(size_t) k]) << "band " << k << " is at its full range";
    }
    const EqualiserResponse active (17, p.data(), rate, meters, 1);
    const EqualiserResponse range (17, p.data(), rate, nullptr, 0);
    for (const double f : probeFrequencies (17, p, rate))
    {
        // Float rounding of two loud runs is in the difference: a looser bound than the impulse test.
        const Complex measured = dftAt (difference, f, rate);
        EXPECT_LT (std::abs (measured - active.at (f)), 2e-3 * std::abs (active.at (f)) + 1e-4) << f << " Hz";
        EXPECT_EQ (active.at (f), range.at (f)) << f;
    }
    EXPECT_FLOAT_EQ (withProbe.reductionValue(), 14.0f);
}

TEST (EqualiserResponse, LimitsValuesAndRatesAsTheEngineDoes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const int id : equaliserProducts)
    {
        const auto d = qorsuite::describeProduct (id);
        auto defaults = defaultsOf (id), bad = defaultsOf (id), high = defaultsOf (id), max = defaultsOf (id);
        for (int i = 0; i < d.count; ++i)
        {
            bad[(size_t) i] = i % 2 == 0 ? nan : std::numeric_limits<float>::infinity();
            high[(size_t) i] = d.rows[i].max * 10.0f + 1000.0f;
            max[(size_t) i] = d.rows[i].max;
        }
        for (const double f : { 30.0, 1000.0, 15000.0 })
        {
            EXPECT_EQ (responseAt (id, bad.data(), f, 48000.0), responseAt (id, defaults.data(), f, 48000.0)) << id;
            EXPECT_EQ (responseAt (id, high.data(), f, 48000.0), responseAt (id, max.data(), f, 48000.0)) << id;
            // An unusable rate is run at 44100 Hz, by the engine and by the curve.
            EXPECT_EQ (responseAt (id, max.data(), f, 0.0), responseAt (id, max.data(), f, 44100.0)) << id;
            EXPECT_EQ (responseAt (id, max.data(), f, std::nan ("")), responseAt (id, max.data(), f, 44100.0)) << id;
        }
    }
    EXPECT_EQ (responseAt (25, defaultsOf (25).data(), 1000.0, 48000.0), Complex (1.0, 0.0));
    EXPECT_FALSE (EqualiserResponse (17, defaultsOf (17).data(), 48000.0, nullptr, 2).valid());
    EXPECT_TRUE (EqualiserResponse (18, defaultsOf (18).data(), 48000.0, nullptr, 1).valid());
}

TEST (Equalisers, FlatSettingsPassTheSignalUntouched)
{
    // Peak and shelf sections at 0 dB are identities, bit for bit; the mid/side pair
    // only rounds. Birch Desk and Bedrock Swell keep high-passing.
    const auto x = whiteNoise (24000, 0.7f, 31);
    const auto y = whiteNoise (24000, 0.7f, 32);
    const struct
    {
        int product;
        std::vector<float> p;
        float tolerance;
    } cases[] {
        { 11, defaultsOf (11), 0.0f },
        { 13, settings (13, { { 1, 0.0f } }), 0.0f },
        { 15, defaultsOf (15), 0.0f },
        { 15, settings (15, { { 6, 1.5f }, { 7, 10.0f } }), 0.0f },
        { 16, defaultsOf (16), 0.0f },
        { 17, settings (17, { { 0, 0.0f }, { 1, 0.0f }, { 2, 0.0f }, { 3, 0.0f }, { 6, -60.0f } }), 0.0f },
        { 18, defaultsOf (18), 3e-7f }, // a few float roundings of samples below 1
    };
    for (const auto& c : cases)
    {
        const auto out = renderFresh (c.product, 48000.0, x, y, c.p);
        for (size_t i = 0; i < x.size(); ++i)
        {
            ASSERT_NEAR (out.left[i], x[i], c.tolerance) << c.product << " sample " << i;
            ASSERT_NEAR (out.right[i], y[i], c.tolerance) << c.product << " sample " << i;
        }
    }

    for (const int id : { 12, 14 })
    {
        auto engine = prepared (id);
        const auto out = render (engine, constant (48000, 0.5f), constant (48000, 0.5f), defaultsOf (id));
        EXPECT_LT (std::fabs (out.left.back()), 1e-4f) << id << ": DC is blocked";
        const auto tone = sine (1000.0, 0.5, 48000.0, 24000);
        const auto passed = renderFresh (id, 48000.0, tone, tone, defaultsOf (id));
        EXPECT_NEAR (dbOf (magnitudeAt (passed.left, 12000, 1000.0, 48000.0) / 0.5), 0.0, 0.1) << id;
    }
}

TEST (Equalisers, BandsSitWhereTheirControlsPutThem)
{
    // (product, settings, rate, section, frequency, Q) of the designed section.
    struct Case
    {
        int product;
        std::vector<float> p;
        double rate;
        int section;
        double frequency, q;
    };
    const Case cases[] {
        { 13, settings (13, { { 0, 20000.0f } }), 44100.0, 0, 19845.0, 0.7f },
        { 15, settings (15, { { 6, 1.5f } }), 48000.0, 10, 18000.0, 1.0 },
        { 15, settings (15, { { 6, 1.5f } }), 44100.0, 10, 18000.0, 1.0 }, // still under 0.45 of the rate
        { 15, settings (15, { { 6, 1.5f } }), 32000.0, 10, 14400.0, 1.0 },
        { 15, settings (15, { { 6, 0.5f }, { 7, 0.25f } }), 48000.0, 5, 270.0, 0.25f },
        { 16, settings (16, { { 3, -15.0f } }), 48000.0, 6, 250.0, 1.1f + 0.09f * 15.0f },
        { 16, settings (16, { { 3, 0.0f } }), 48000.0, 6, 250.0, 1.1f },
        { 16, settings (16, { { 11, 15.0f } }), 48000.0, 23, 16000.0, 1.1f + 0.09f * 15.0f },
        { 11, settings (11, { { 2, 100.0f }, { 5, 10000.0f } }), 48000.0, 2, 1.8f * 100.0f, 0.55 },
        { 11, settings (11, { { 2, 100.0f }, { 5, 10000.0f } }), 48000.0, 6, 1.3f * 10000.0f, 0.65 },
        { 14, settings (14, { { 0, 40.0f }, { 3, 2.0f } }), 48000.0, 1, 40.0, 2.0 },
        { 17, settings (17, { { 4, 2.0f }, { 5, 3.0f } }), 48000.0, 7, 18000.0, 3.0 },  // a bell
        { 17, settings (17, { { 4, 2.0f }, { 5, 3.0f } }), 48000.0, 31, 18000.0, 3.0 }, // its detector
    };
    for (const auto& c : cases)
    {
        auto engine = prepared (c.product, c.rate);
        render (engine, whiteNoise (64, 0.1f, 2), whiteNoise (64, 0.1f, 3), c.p);
        EXPECT_NEAR (engine.section (c.section).designFrequency, c.frequency, 1e-9 * c.frequency) << c.product << " section " << c.section;
        EXPECT_NEAR (engine.section (c.section).designQ, c.q, 1e-12) << c.product << " section " << c.section;
    }
    EXPECT_NEAR (1.1f + 0.09f * 15.0f, 2.45f, 1e-6f);
}

TEST (Equalisers, WillowBoostAndCutTogetherShapeInsteadOfCancelling)
{
    // An 18 dB shelf up at 100 Hz and an 18 dB shelf down at 180 Hz with another
    // slope: they cancel far below and far above, and carve a dip between.
    const auto p = settings (11, { { 0, 18.0f }, { 1, 18.0f }, { 2, 100.0f } });
    const EqualiserResponse curve (11, p.data(), 48000.0);
    double dipDb = 100.0, dipHz = 0.0;
    for (double f = 20.0; f < 2000.0; f *= 1.02)
    {
        const double level = dbOf (std::abs (curve.at (f)));
        if (level < dipDb)
            dipDb = level, dipHz = f;
    }
    EXPECT_LT (dipDb, -4.0);
    EXPECT_GT (dipHz, 100.0);
    EXPECT_LT (dipHz, 200.0);
    EXPECT_NEAR (dbOf (std::abs (curve.at (5.0))), 0.0, 0.5);
    EXPECT_NEAR (dbOf (std::abs (curve.at (20000.0))), 0.0, 0.01);
}

TEST (PrismAxis, MonoInputIgnoresTheSideBands)
{
    const auto x = whiteNoise (24000, 0.7f, 4);
    const auto out = renderFresh (18, 48000.0, x, x, settings (18, { { 3, 6.0f }, { 2, -12.0f } }));
    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_NEAR (out.left[i], x[i], 2e-7f) << i;
        ASSERT_EQ (out.left[i], out.right[i]) << i;
    }
}

TEST (TidalQuartet, BandGainsFollowTheLevelInTheirOwnBand)
{
    const double rate = 48000.0;
    struct Case
    {
        std::vector<float> p;
        double toneHz, amplitude;
        float gains[4];
        float reduction;
    };
    const Case cases[] {
        { defaultsOf (17), 0.0, 0.0, { 0, 0, 0, 0 }, 0.0f }, // silence
        // Far over the threshold: the full range.
        { settings (17, { { 0, 0.0f }, { 1, -6.0f }, { 2, 0.0f }, { 3, 0.0f }, { 6, -40.0f } }), 600.0, 0.5, { 0, -6, 0, 0 }, 6.0f },
        // Boosts never count as reduction.
        { settings (17, { { 0, 9.0f }, { 1, 12.0f }, { 2, 6.0f }, { 3, 3.0f }, { 6, -60.0f } }), 600.0, 0.5, { 9, 12, 6, 3 }, 0.0f },
    };
    for (const auto& c : cases)
    {
        auto engine = prepared (17, rate);
        const auto x = c.amplitude > 0 ? sine (c.toneHz, c.amplitude, rate, 96000) : constant (96000, 0.0f);
        const auto out = render (engine, x, x, c.p);
        float meters[4];
        for (int k = 0; k < 4; ++k)
        {
            meters[k] = engine.meterValue (k);
            EXPECT_EQ (meters[k], c.gains[k]) << c.toneHz << " band " << k;
        }
        EXPECT_EQ (engine.reductionValue(), c.reduction) << c.toneHz;
        if (c.amplitude > 0.0)
            EXPECT_NEAR (dbOf (magnitudeAt (out.left, 48000, c.toneHz, rate) / c.amplitude),
                         dbOf (std::abs (responseAt (17, c.p.data(), c.toneHz, rate, meters, 1))), 0.02) << c.toneHz;
    }
}

TEST (TidalQuartet, DetectsOnTheDryInput)
{
    // A band that cuts and one that boosts by as much hear the same dry level, so
    // their gains are mirror images; a detector after the bell would hear the cut
    // band quieter and the boosted one louder.
    const double rate = 48000.0;
    const auto tone = sine (120.0, 0.1, rate, 96000);
    float gains[2];
    for (int i = 0; i < 2; ++i)
    {
        auto engine = prepared (17, rate);
        const auto p = settings (17, { { 0, i == 0 ? -18.0f : 18.0f }, { 6, -29.0f } });
        const auto out = render (engine, tone, tone, p);
        gains[i] = engine.meterValue (0);
        float meters[4] { engine.meterValue (0), engine.meterValue (1), engine.meterValue (2), engine.meterValue (3) };
        // The bell gain moves a little with the follower between the tone's peaks.
        EXPECT_NEAR (dbOf (magnitudeAt (out.left, 48000, 120.0, rate) / 0.1), dbOf (std::abs (responseAt (17, p.data(), 120.0, rate, meters, 1))), 0.5);
    }
    EXPECT_EQ (gains[0], -gains[1]);
    EXPECT_LT (gains[0], -4.0f); // about half way: -20 dB in the band against -29 and 18 dB of span
    EXPECT_GT (gains[0], -14.0f);
}

TEST (EqualisersAndFilters, RecoverAsSoonAsOrdinaryInputReturns)
{
    // A burst at the loudest level the frame admits (1e6) mixed with samples that
    // would overflow the sections (near the float limit), at every product's
    // extreme settings: every output stays finite and, once the admitted part of
    // the burst has died away, the output is that of an engine that never saw it.
    const double rate = 48000.0;
    for (int id = 11; id <= 20; ++id)
    {
        const auto d = qorsuite::describeProduct (id);
        for (int setting = 0; setting < 3; ++setting)
        {
            auto p = defaultsOf (id);
            for (int i = 0; setting > 0 && i < d.count; ++i)
                p[(size_t) i] = setting == 1 ? d.rows[i].min : d.rows[i].max;
            // The ladder's follower releases over three times its response row,
            // from 1e6 down to the programme's level.
            const double settleSeconds = id == 19 ? 3.0 * 3.0 * p[4] * 0.001 * std::log (1.0e7) + 1.0 : 4.0;
            const size_t burstStart = 4800, burstEnd = 9600;
            const auto length = burstEnd + (size_t) (settleSeconds * rate) + 12000;
            const auto programmeLeft = whiteNoise (length, 0.5f, 41);
            const auto programmeRight = whiteNoise (length, 0.5f, 42);
            auto burstLeft = programmeLeft, burstRight = programmeRight;
            for (size_t i = burstStart; i < burstEnd; ++i)
            {
                const float sign = (i / 3) % 2 == 0 ? 1.0f : -1.0f;
                burstLeft[i] = sign * (i % 5 == 0 ? 3.4e38f : 1.0e6f);
                burstRight[i] = -sign * (i % 7 == 0 ? 3.0e38f : 1.0e6f);
            }
            auto hit = prepared (id, rate), clean = prepared (id, rate);
            const auto a = render (hit, burstLeft, burstRight, p);
            const auto b = render (clean, programmeLeft, programmeRight, p);
            for (size_t i = 0; i < length; ++i)
            {
                ASSERT_TRUE (std::isfinite (a.left[i]) && std::isfinite (a.right[i])) << id << ", setting " << setting << ", sample " << i;
                ASSERT_LT (std::fabs (a.left[i]), 1.0e12f) << id << ", setting " << setting << ", sample " << i;
                if (i + 12000 >= length)
                {
                    ASSERT_NEAR (a.left[i], b.left[i], 1e-4f) << id << ", setting " << setting << ", sample " << i;
                    ASSERT_NEAR (a.right[i], b.right[i], 1e-4f) << id << ", setting " << setting << ", sample " << i;
                }
            }
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR (hit.meterValue (k), clean.meterValue (k), 1e-3f) << id << " band " << k;
        }
    }
}
