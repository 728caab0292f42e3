#include "tests/engines/colour/ColourHarness.h"

#include <gtest/gtest.h>

using namespace qortest;
using qorsuite::ColourEngine;

namespace
{
constexpr int riffKiln = 52, speakerDen = 53, lowAnvil = 54;

std::vector<float> settings (int id, std::initializer_list<std::pair<int, float>> changes)
{
    auto p = defaultsOf (id);
    for (const auto& [index, value] : changes)
        p[(size_t) index] = value;
    return p;
}

struct PreampReference
{
    int id;
    double sr;
    reference::Shaper shaper[2];
    reference::DcBlocker dc[2];
    float low[2] {}, band[2] {}, post[2] {};

    PreampReference (int product, double rate) : id (product), sr (rate) {}

    void process (float& left, float& right, const std::vector<float>& p)
    {
        using namespace reference;
        float* io[2] { &left, &right };
        for (int c = 0; c < 2; ++c)
        {
            const float x = *io[c];
            const float u = step (low[c], x, fixedPole (id == 52 ? 180.0 : 120.0, sr));
            const float m = step (band[c], x, fixedPole (2200.0, sr));
            const float s = (x - m) * gain (p[3]) + (m - u) * gain (p[2]) + u * gain (p[1]);
            const float g = gain (p[0]);
            float d = 0.0f;
            if (id == 52)
            {
                d = shaper[c].run (s, sr, [&] (float v) { return std::tanh (1.5f * (std::tanh (2.0f * std::tanh (0.4f * g * v) + 0.08f) - 0.07982977f)) * 0.55f; });
                d = step (post[c], d, parameterPole (5000.0f * p[4] + 4500.0f, sr));
            }
            else
                d = shaper[c].run (s, sr, [&] (float v) { return std::tanh (g * v) / std::sqrt (g); });
            *io[c] = mixOut (dc[c].run (d), x, p);
        }
    }
};

struct CabinetReference
{
    double sr;
    std::vector<float> response;
    std::vector<float> history[2];
    std::vector<float> room[2];
    size_t write = 0, roomWrite = 0;
    float low[2] {}, post[2] {};

    CabinetReference (int, double rate) : sr (rate)
    {
        for (int c = 0; c < 2; ++c)
        {
            history[c].assign (2048, 0.0f);
            room[c].assign ((size_t) (int) (0.1 * rate) + 4, 0.0f);
        }
    }

    void process (float& left, float& right, const std::vector<float>& p)
    {
        using namespace reference;
        float* io[2] { &left, &right };
        for (int c = 0; c < 2; ++c)
        {
            const float x = *io[c];
            history[c][write] = x;
            double sum = 0.0;
            for (size_t j = 0; j < response.size(); ++j)
                sum += history[c][(write + 2048 - j) % 2048] * response[j];
            const auto conv = (float) sum;
            const float h = conv - step (low[c], conv, parameterPole (p[0], sr));
            const float k = step (post[c], h, parameterPole (p[1], sr));
            room[c][roomWrite] = k;
            const float a = read (room[c], roomWrite, (c == 0 ? 0.023 : 0.031) * sr);
            const float e = read (room[c], roomWrite, 0.047 * sr);
            *io[c] = mixOut ((0.4f * a + 0.2f * e) * p[2] + k, x, p);
        }
        write = (write + 1) % 2048;
        roomWrite = (roomWrite + 1) % room[0].size();
    }
};

std::vector<float> responseOf (size_t length, unsigned seed)
{
    auto r = whiteNoise (length, 0.05f, seed);
    for (size_t i = 0; i < length; ++i)
        r[i] *= std::exp (-3.0f * (float) i / (float) length); // a decaying tail spans many exponents
    return r;
}

Stereo cabinetRun (const std::vector<float>& response, const std::vector<float>& in, const std::vector<float>& p)
{
    ColourEngine engine (speakerDen);
    engine.prepare (48000.0, 512);
    engine.setImpulseResponse (response);
    return render (engine, in, in, p);
}
} // namespace

TEST (AmpCabinet, MatchesRecomputedArithmeticWithMovingAndStillControls)
{
    expectMatchesReference<PreampReference> (riffKiln);
    expectMatchesReference<PreampReference> (lowAnvil);
    // The procedural response, then full-length loaded ones.
    expectMatchesReference<CabinetReference> (speakerDen, 6000, [] (ColourEngine& engine, CabinetReference& ref) { ref.response = engine.response(); });
    for (const size_t length : { 2048u, 1000u, 1u })
        expectMatchesReference<CabinetReference> (speakerDen, 6000, [length] (ColourEngine& engine, CabinetReference& ref) {
            ref.response = responseOf (length, (unsigned) length);
            engine.setImpulseResponse (ref.response);
        });
}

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
    const auto p = settings (speakerDen, { { 0, 20.0f }, { 1, 18000.0f }, { 2, 0.0f } });
    const auto in = whiteNoise (4000, 1.0f, 4);
    const auto out = cabinetRun ({ 1.0f }, in, p);
    float low = 0.0f, post = 0.0f;
    for (size_t i = 0; i < in.size(); ++i)
    {
        const float h = in[i] - reference::step (low, in[i], reference::parameterPole (20.0f, 48000.0));
        const float k = reference::step (post, h, reference::parameterPole (18000.0f, 48000.0));
        ASSERT_EQ (out.left[i], k) << i;
    }
}

TEST (SpeakerDen, NewestSampleMeetsTheFirstTap)
{
    // A response of [0, 0, 0.5] is the unit response two samples later at half
    // level (up to the rounding of the dry/wet stage, which sees the undelayed dry).
    const auto p = settings (speakerDen, { { 2, 0.4f } });
    const auto in = whiteNoise (6000, 1.0f, 8);
    const auto unit = cabinetRun ({ 1.0f }, in, p);
    const auto delayed = cabinetRun ({ 0.0f, 0.0f, 0.5f }, in, p);
    EXPECT_EQ (delayed.left[0], 0.0f);
    EXPECT_EQ (delayed.left[1], 0.0f);
    for (size_t i = 2; i < in.size(); ++i)
        ASSERT_NEAR (delayed.left[i], 0.5f * unit.left[i - 2], 1e-6f) << i;
}

TEST (SpeakerDen, SumsInResponseOrder)
{
    // On a steady 1.0 the newest-first sum is 1 + 2^-24 and then four 2^-54
    // terms that each round away, landing on the float tie that rounds to 1.
    // Summed in any other order the small terms survive and the result rounds
    // up, so only the response order reproduces the transcription.
    const std::vector<float> response { 1.0f, std::ldexp (1.0f, -24), std::ldexp (1.0f, -54), std::ldexp (1.0f, -54),
                                        std::ldexp (1.0f, -54), std::ldexp (1.0f, -54) };
    const auto p = settings (speakerDen, { { 0, 20.0f }, { 1, 18000.0f }, { 2, 0.0f } });
    ColourEngine engine (speakerDen);
    engine.prepare (48000.0, 512);
    engine.setImpulseResponse (response);
    CabinetReference ref (speakerDen, 48000.0);
    ref.response = response;
    for (int i = 0; i < 64; ++i)
    {
        float l = 1.0f, r = 1.0f, rl = 1.0f, rr = 1.0f;
        engine.processSample (l, r, p.data());
        ref.process (rl, rr, p);
        ASSERT_TRUE (bitIdentical (l, rl)) << i;
        ASSERT_TRUE (bitIdentical (r, rr)) << i;
    }
}

TEST (SpeakerDen, NewResponseStartsFromAnEmptyHistory)
{
    // After loud input, a stretch of silence lets the filters settle to exact
    // zero while the history still holds the loud part; a new long response
    // must not hear it.
    ColourEngine engine (speakerDen);
    engine.prepare (48000.0, 512);
    engine.setImpulseResponse ({ 1.0f });
    const auto p = settings (speakerDen, { { 0, 500.0f }, { 1, 1000.0f }, { 2, 0.0f } });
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
    const auto p = settings (speakerDen, { { 0, 20.0f }, { 1, 18000.0f }, { 2, 1.0f } });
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
    struct Case
    {
        const char* what;
        int id, row;
        double inside, outside;
    };
    const Case cases[] {
        { "guitar bass", riffKiln, 1, 60.0, 6000.0 },
        { "guitar mid", riffKiln, 2, 900.0, 30.0 },
        { "guitar treble", riffKiln, 3, 7000.0, 60.0 },
        { "bass low", lowAnvil, 1, 40.0, 6000.0 },
        { "bass mid", lowAnvil, 2, 700.0, 20.0 },
        { "bass high", lowAnvil, 3, 7000.0, 40.0 },
    };
    for (const auto& c : cases)
    {
        // Low drive keeps the curves near linear at this level.
        auto flat = settings (c.id, { { 0, 0.0f }, { 1, 0.0f }, { 2, 0.0f }, { 3, 0.0f } });
        auto boosted = flat;
        boosted[(size_t) c.row] = 12.0f;
        const double inside = sineGainDb (c.id, boosted, c.inside) - sineGainDb (c.id, flat, c.inside);
        const double outside = sineGainDb (c.id, boosted, c.outside) - sineGainDb (c.id, flat, c.outside);
        EXPECT_GT (inside, 6.0) << c.what;
        EXPECT_GT (inside - outside, 4.0) << c.what;
    }
}

TEST (Preamps, FlatStackPassesTheInputToTheCurve)
{
    // With 0 dB bands the three bands sum back to the input, so at low level
    // the bass preamp sounds like the shaper alone: the wavefolder at fold 1
    // is exactly that (identity curve, same smoothing and DC blocker).
    const auto flat = settings (lowAnvil, { { 0, 0.0f }, { 1, 0.0f }, { 2, 0.0f }, { 3, 0.0f } });
    const auto shaperOnly = settings (29, { { 0, 1.0f }, { 1, 1.0f }, { 2, 0.0f } });
    for (const double hz : { 40.0, 1000.0, 8000.0 })
        EXPECT_NEAR (sineGainDb (lowAnvil, flat, hz), sineGainDb (29, shaperOnly, hz), 0.01) << hz;
}

TEST (Preamps, PresenceOpensTheGuitarTop)
{
    const auto closed = settings (riffKiln, { { 0, 0.0f }, { 4, 0.0f } });
    const auto open = settings (riffKiln, { { 0, 0.0f }, { 4, 1.0f } });
    EXPECT_GT (sineGainDb (riffKiln, open, 9000.0) - sineGainDb (riffKiln, closed, 9000.0), 3.0);
    EXPECT_NEAR (sineGainDb (riffKiln, open, 200.0) - sineGainDb (riffKiln, closed, 200.0), 0.0, 0.1);
}

TEST (Preamps, HeavyDriveHoldsTheCeiling)
{
    // Low Anvil's curve never exceeds 1 / sqrt (g); the guitar curve never 0.55.
    struct Case
    {
        int id;
        double ceiling;
    };
    const Case cases[] { { lowAnvil, 1.0 / std::sqrt (std::pow (10.0, 1.5)) }, { riffKiln, 0.55 } };
    for (const auto& c : cases)
        for (const double amplitude : { 1.0, 1000.0 })
        {
            auto p = settings (c.id, { { 0, c.id == lowAnvil ? 30.0f : 42.0f } });
            const auto in = sine (1000.0, amplitude, 48000.0, 24000);
            const auto out = renderFresh (c.id, 48000.0, in, in, p);
            float peak = 0.0f;
            for (size_t i = 12000; i < out.left.size(); ++i)
                peak = std::max (peak, std::abs (out.left[i]));
            EXPECT_LT (peak, c.ceiling * 1.15) << c.id << " at " << amplitude;
            EXPECT_GT (peak, c.ceiling * 0.5) << c.id << " at " << amplitude;
        }
}
