#include "tests/engines/colour/ColourHarness.h"

#include <gtest/gtest.h>

using namespace qortest;
using qorsuite::ColourEngine;

namespace
{
constexpr int riffKiln = 52, speakerDen = 53, lowAnvil = 54;

Stereo cabinetRun (const std::vector<float>& response, const std::vector<float>& in, const std::vector<float>& p,
                   qorsuite::colour::Evaluation evaluation = qorsuite::colour::fastestEvaluation())
{
    ColourEngine engine (speakerDen);
    engine.setEvaluation (evaluation);
    engine.prepare (48000.0, 512);
    engine.setImpulseResponse (response);
    return render (engine, in, in, p);
}
} // namespace

TEST (AmpCabinet, FrameGuarantees)
{
    for (const int id : { riffKiln, speakerDen, lowAnvil })
    {
        expectNonFiniteActsAsZero (id, defaultsOf (id));
        expectMixZeroIsAlignedInput (id, defaultsOf (id), 44100.0);
        expectSilenceStaysZero (id, defaultsOf (id));
        expectRePrepareActsFresh (id, defaultsOf (id));
        expectSilentSideStaysSilent (id, defaultsOf (id));
    }
}

TEST (SpeakerDen, UnitResponseLeavesOnlyTheTwoCuts)
{
    // With [1.0] and the room off the wet signal is the input through the
    // low-cut split and the high-cut low-pass, nothing else.
    const auto p = settings (speakerDen, { { "lowcut", 20.0f }, { "highcut", 18000.0f }, { "room", 0.0f } });
    const auto in = whiteNoise (4000, 1.0f, 4);
    const auto out = cabinetRun ({ 1.0f }, in, p);
    using namespace qorsuite::colour;
    const float lowCut = gainFromPole (poleFor (parameterCorner (20.0f, 48000.0), 48000.0));
    const float highCut = gainFromPole (poleFor (parameterCorner (18000.0f, 48000.0), 48000.0));
    float low = 0.0f, post = 0.0f;
    for (size_t i = 0; i < in.size(); ++i)
    {
        const float h = in[i] - onePoleStep (low, in[i], lowCut);
        ASSERT_EQ (out.left[i], onePoleStep (post, h, highCut)) << i;
    }
}

TEST (SpeakerDen, NewestSampleMeetsTheFirstTap)
{
    // A response of [0, 0, 0.5] is the unit response two samples later at half
    // level (up to the rounding of the dry/wet stage, which sees the undelayed dry).
    const auto p = settings (speakerDen, { { "room", 0.4f } });
    const auto in = whiteNoise (6000, 1.0f, 8);
    const auto unit = cabinetRun ({ 1.0f }, in, p);
    const auto delayed = cabinetRun ({ 0.0f, 0.0f, 0.5f }, in, p);
    EXPECT_EQ (delayed.left[0], 0.0f);
    EXPECT_EQ (delayed.left[1], 0.0f);
    for (size_t i = 2; i < in.size(); ++i)
        ASSERT_NEAR (delayed.left[i], 0.5f * unit.left[i - 2], 1e-6f) << i;
}

TEST (SpeakerDen, ExactEvaluationSumsInResponseOrder)
{
    // The reference the fast convolution is measured against. On a steady 1.0
    // the newest-first sum is 1 + 2^-24 and then four 2^-54 terms that each
    // round away, landing on the float tie that rounds to 1: the unit
    // response's output exactly. Summed in any other order the small terms
    // survive and the result rounds up.
    const std::vector<float> response { 1.0f, std::ldexp (1.0f, -24), std::ldexp (1.0f, -54), std::ldexp (1.0f, -54),
                                        std::ldexp (1.0f, -54), std::ldexp (1.0f, -54) };
    const auto p = settings (speakerDen, { { "lowcut", 20.0f }, { "highcut", 18000.0f }, { "room", 0.0f } });
    const std::vector<float> ones (64, 1.0f);
    const auto exact = qorsuite::colour::Evaluation::exact;
    const auto summed = cabinetRun (response, ones, p, exact);
    const auto unit = cabinetRun ({ 1.0f }, ones, p, exact);
    for (size_t i = 0; i < ones.size(); ++i)
        ASSERT_TRUE (bitIdentical (summed.left[i], unit.left[i])) << i;
}

TEST (SpeakerDen, NewResponseStartsFromAnEmptyHistory)
{
    // After loud input, a stretch of silence lets the filters settle to exact
    // zero while the history still holds the loud part; a new long response
    // must not hear it.
    ColourEngine engine (speakerDen);
    engine.prepare (48000.0, 512);
    engine.setImpulseResponse ({ 1.0f });
    const auto p = settings (speakerDen, { { "lowcut", 500.0f }, { "highcut", 1000.0f }, { "room", 0.0f } });
    render (engine, whiteNoise (3000, 1.0f, 2), whiteNoise (3000, 1.0f, 3), p);
    const std::vector<float> quiet (1000, 0.0f);
    const auto settle = render (engine, quiet, quiet, p);
    ASSERT_EQ (settle.left.back(), 0.0f);

    engine.setImpulseResponse (std::vector<float> (2048, 0.25f));
    const auto after = render (engine, quiet, quiet, p);
    for (size_t i = 0; i < quiet.size(); ++i)
    {
        ASSERT_EQ (after.left[i], 0.0f) << i;
        ASSERT_EQ (after.right[i], 0.0f) << i;
    }
}

TEST (SpeakerDen, EarlyReflectionsArriveAtTheirTaps)
{
    // Left hears its first reflection 23 ms late, right 31 ms; both hear 47 ms.
    const auto p = settings (speakerDen, { { "lowcut", 20.0f }, { "highcut", 18000.0f }, { "room", 1.0f } });
    const auto in = impulse (4800);
    const auto out = cabinetRun ({ 1.0f }, in, p);
    struct Case
    {
        const char* what;
        const std::vector<float>* channel;
        size_t at;
        bool present;
    };
    const Case cases[] {
        { "left early", &out.left, 1104, true },
        { "right early", &out.right, 1488, true },
        { "left late", &out.left, 2256, true },
        { "right late", &out.right, 2256, true },
        { "no right tap on the left", &out.left, 1488, false },
        { "no left tap on the right", &out.right, 1104, false },
    };
    const float direct = out.left[0];
    for (const auto& c : cases)
    {
        const float jump = (*c.channel)[c.at] - (*c.channel)[c.at - 1];
        if (c.present)
            EXPECT_GT (jump, 0.1f * direct) << c.what;
        else
            EXPECT_LT (std::abs (jump), 0.001f * direct) << c.what;
    }
}

TEST (Preamps, ToneStackBandsLiftTheirRegions)
{
    // One-pole bands overlap broadly, so each boost is judged against a region
    // well away from it.
    // Low drive keeps the curves near linear at this level.
    const auto guitarFlat = settings (riffKiln, { { "gain", 0.0f }, { "bass", 0.0f }, { "mid", 0.0f }, { "treble", 0.0f } });
    const auto bassFlat = settings (lowAnvil, { { "drive", 0.0f }, { "low", 0.0f }, { "mid", 0.0f }, { "high", 0.0f } });
    struct Case
    {
        const char* what;
        int id;
        const std::vector<float>& flat;
        const char* band;
        double inside, outside;
    };
    const Case cases[] {
        { "guitar bass", riffKiln, guitarFlat, "bass", 60.0, 6000.0 },
        { "guitar mid", riffKiln, guitarFlat, "mid", 900.0, 30.0 },
        { "guitar treble", riffKiln, guitarFlat, "treble", 7000.0, 60.0 },
        { "bass low", lowAnvil, bassFlat, "low", 40.0, 6000.0 },
        { "bass mid", lowAnvil, bassFlat, "mid", 700.0, 20.0 },
        { "bass high", lowAnvil, bassFlat, "high", 7000.0, 40.0 },
    };
    for (const auto& c : cases)
    {
        const auto boosted = settings (c.flat, c.id, { { c.band, 12.0f } });
        const double inside = liftDb (c.id, boosted, c.flat, c.inside);
        EXPECT_GT (inside, 6.0) << c.what;
        EXPECT_GT (inside - liftDb (c.id, boosted, c.flat, c.outside), 4.0) << c.what;
    }
}

TEST (Preamps, FlatStackPassesTheInputToTheCurve)
{
    // With 0 dB bands the three bands sum back to the input, so at low level
    // the bass preamp sounds like the shaper alone: the wavefolder at fold 1
    // is exactly that (identity curve, same smoothing and DC blocker).
    const auto flat = settings (lowAnvil, { { "drive", 0.0f }, { "low", 0.0f }, { "mid", 0.0f }, { "high", 0.0f } });
    const auto shaperOnly = settings (29, { { "fold", 1.0f }, { "symmetry", 1.0f }, { "offset", 0.0f } });
    for (const double hz : { 40.0, 1000.0, 8000.0 })
        EXPECT_NEAR (sineGainDb (lowAnvil, flat, hz), sineGainDb (29, shaperOnly, hz), 0.01) << hz;
}

TEST (Preamps, PresenceOpensTheGuitarTop)
{
    const auto closed = settings (riffKiln, { { "gain", 0.0f }, { "presence", 0.0f } });
    const auto open = settings (riffKiln, { { "gain", 0.0f }, { "presence", 1.0f } });
    EXPECT_GT (sineGainDb (riffKiln, open, 9000.0) - sineGainDb (riffKiln, closed, 9000.0), 3.0);
    EXPECT_NEAR (sineGainDb (riffKiln, open, 200.0) - sineGainDb (riffKiln, closed, 200.0), 0.0, 0.1);
}

TEST (Preamps, HeavyDriveHoldsTheCeiling)
{
    // Low Anvil's curve never exceeds 1 / sqrt (g); the guitar curve never 0.55.
    struct Case
    {
        int id;
        std::vector<float> p;
        double ceiling;
    };
    const Case cases[] { { lowAnvil, settings (lowAnvil, { { "drive", 30.0f } }), 1.0 / std::sqrt (std::pow (10.0, 1.5)) },
                         { riffKiln, settings (riffKiln, { { "gain", 42.0f } }), 0.55 } };
    for (const auto& c : cases)
        for (const double amplitude : { 1.0, 1000.0 })
        {
            const auto in = sine (1000.0, amplitude, 48000.0, 24000);
            const auto out = renderFresh (c.id, 48000.0, in, in, c.p);
            float peak = 0.0f;
            for (size_t i = 12000; i < out.left.size(); ++i)
                peak = std::max (peak, std::abs (out.left[i]));
            EXPECT_LT (peak, c.ceiling * 1.15) << c.id << " at " << amplitude;
            EXPECT_GT (peak, c.ceiling * 0.5) << c.id << " at " << amplitude;
        }
}
