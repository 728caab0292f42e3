#include "tests/engines/dynamics/DynamicsHarness.h"

using namespace dyntest;

namespace
{
// Gain in dB of a quiet steady tone through a product, measured after it settles.
double toneGainDb (int productId, const std::vector<float>& p, double frequencyHz, double amplitude = 0.001,
                   double rate = 48000.0)
{
    const auto x = sine (frequencyHz, amplitude, rate, (size_t) rate);
    const auto out = renderFresh (productId, rate, x, x, p);
    return dbOf (magnitudeAt (out.left, (size_t) rate / 2, frequencyHz, rate) / amplitude);
}

std::vector<float> ladder (float cutoff, float resonance, float tracking = 0.0f)
{
    return settings (19, { { 0, cutoff }, { 1, resonance }, { 2, 0.0f }, { 3, tracking } });
}
} // namespace

TEST (VortexHowl, QuietSignalSeesAFourPoleLowPass)
{
    // Four one-pole stages at the cutoff give -12 dB there; an octave further up
    // each loses another 7 dB or so, and the slope tends to 24 dB per octave.
    const auto p = ladder (1000.0f, 0.0f);
    EXPECT_NEAR (toneGainDb (19, p, 50.0), 0.0, 0.1);
    EXPECT_NEAR (toneGainDb (19, p, 1000.0), -12.0, 0.3);
    const double twoOctaves = toneGainDb (19, p, 4000.0);
    const double threeOctaves = toneGainDb (19, p, 8000.0);
    EXPECT_NEAR (twoOctaves - threeOctaves, 24.0, 2.0);
    EXPECT_LT (threeOctaves, -60.0);
}

TEST (VortexHowl, ResonanceRingsAtTheCutoffAndIsCompensated)
{
    // With the loop closed at k = 3.95 the pass band drops to 1 / (1 + k) and the
    // compensation puts 1.5 back; near the cutoff the response peaks.
    const auto p = ladder (1000.0f, 1.0f);
    const double passBand = toneGainDb (19, p, 50.0);
    EXPECT_NEAR (passBand, dbOf (1.5 / 4.95), 0.1);
    EXPECT_GT (toneGainDb (19, p, 1000.0) - passBand, 15.0);

    // Half resonance: the loop gain and the compensation both scale.
    EXPECT_NEAR (toneGainDb (19, ladder (1000.0f, 0.5f), 50.0), dbOf (1.25 / (1.0 + 0.5 * 3.95)), 0.1);
}

TEST (VortexHowl, CutoffFollowsTheLevelWithinItsLimits)
{
    const double rate = 44100.0;
    // Outputs of identical runs: clamped settings must give the very same bits.
    const auto run = [rate] (const std::vector<float>& p, float amplitude)
    {
        return renderFresh (19, rate, sine (3000.0, amplitude, rate, 22050), sine (3000.0, amplitude, rate, 22050), p).left;
    };
    // 20000 Hz is above 0.4 of 44.1 kHz: run at 17640 Hz.
    EXPECT_EQ (run (ladder (20000.0f, 0.3f), 0.5f), run (ladder (17640.0f, 0.3f), 0.5f));
    EXPECT_NE (run (ladder (17000.0f, 0.3f), 0.5f), run (ladder (17640.0f, 0.3f), 0.5f));
    // Tracked below 20 Hz: held at 20 Hz, as if untracked.
    EXPECT_EQ (run (ladder (20.0f, 0.3f, -4.0f), 0.5f), run (ladder (20.0f, 0.3f, 0.0f), 0.5f));

    // A loud signal opens a tracked filter (up to 16 times the cutoff), a quiet one hardly.
    const auto level = [rate] (const std::vector<float>& p, float amplitude)
    {
        const auto x = sine (6000.0, amplitude, rate, 44100);
        const auto out = renderFresh (19, rate, x, x, p);
        return dbOf (magnitudeAt (out.left, 22050, 6000.0, rate) / amplitude);
    };
    EXPECT_GT (level (ladder (500.0f, 0.0f, 4.0f), 0.9f) - level (ladder (500.0f, 0.0f, 0.0f), 0.9f), 40.0);
    EXPECT_NEAR (level (ladder (500.0f, 0.0f, 4.0f), 0.0005f), level (ladder (500.0f, 0.0f, 0.0f), 0.0005f), 0.5);
    EXPECT_LT (level (ladder (4000.0f, 0.0f, -4.0f), 0.9f), level (ladder (4000.0f, 0.0f, 0.0f), 0.9f) - 20.0);
}

TEST (VortexHowl, DriveSaturatesAndOutputAndMixScale)
{
    const auto quiet = toneGainDb (19, settings (19, { { 2, 0.0f } }), 100.0);
    EXPECT_NEAR (toneGainDb (19, settings (19, { { 2, 12.0f } }), 100.0) - quiet, 12.0, 0.1) << "a quiet signal is driven linearly";
    EXPECT_NEAR (toneGainDb (19, settings (19, { { 2, 0.0f }, { 5, -9.0f } }), 100.0) - quiet, -9.0, 0.01);
    // Full scale with 30 dB of drive: tanh holds the stages near 1.
    const auto loud = renderFresh (19, 48000.0, sine (100.0, 1.0, 48000.0, 48000), sine (100.0, 1.0, 48000.0, 48000),
                                   settings (19, { { 1, 0.0f }, { 2, 30.0f }, { 5, 0.0f } }));
    EXPECT_LT (peakOf (loud.left, 24000), 1.3f);
    EXPECT_GT (peakOf (loud.left, 24000), 0.8f);

    // Mix 0 is the dry signal exactly.
    const auto x = whiteNoise (4000, 0.5f, 8);
    EXPECT_EQ (renderFresh (19, 48000.0, x, x, settings (19, { { 6, 0.0f } })).left, x);
}

TEST (MouthDrift, FormantsGlideBetweenVowels)
{
    // (vowel, morph, shift, rate) -> the three formant frequencies.
    struct Case
    {
        float vowel, morph, shift;
        double rate;
        double formants[3];
    };
    const Case cases[] {
        { 2.0f, 0.0f, 0.0f, 48000.0, { 300.0, 2200.0, 3000.0 } },
        { 2.5f, 0.0f, 0.0f, 48000.0, { std::sqrt (300.0 * 500.0), std::sqrt (2200.0 * 800.0), std::sqrt (3000.0 * 2600.0) } },
        { 4.0f, 1.0f, 0.0f, 48000.0, { 350.0, 650.0, 2400.0 } },   // beyond the last vowel: held
        { 0.0f, -1.0f, 0.0f, 48000.0, { 800.0, 1150.0, 2900.0 } }, // before the first: held
        { 3.0f, -0.75f, 0.0f, 48000.0, { std::sqrt (std::sqrt (300.0 * 300.0 * 300.0 * 500.0)), std::sqrt (std::sqrt (2200.0 * 2200.0 * 2200.0 * 800.0)),
                                         std::sqrt (std::sqrt (3000.0 * 3000.0 * 3000.0 * 2600.0)) } },
        { 0.0f, 0.0f, 12.0f, 48000.0, { 1600.0, 2300.0, 5800.0 } },
        { 0.0f, 0.0f, 12.0f, 8000.0, { 1600.0, 2300.0, 3600.0 } }, // 0.45 of the rate
        { 1.0f, 0.0f, -12.0f, 48000.0, { 200.0, 850.0, 1300.0 } },
    };
    for (const auto& c : cases)
    {
        auto engine = prepared (20, c.rate);
        render (engine, whiteNoise (32, 0.1f, 1), whiteNoise (32, 0.1f, 2),
                settings (20, { { 0, c.vowel }, { 1, c.morph }, { 3, 0.0f }, { 5, c.shift } }));
        for (int j = 0; j < 3; ++j)
        {
            EXPECT_NEAR (engine.section (2 * j).designFrequency, c.formants[j], 2e-6 * c.formants[j]) << c.vowel << " " << c.morph << " formant " << j;
            EXPECT_EQ (engine.section (2 * j + 1).designFrequency, engine.section (2 * j).designFrequency);
        }
    }
}

TEST (MouthDrift, LfoSweepsTheVowelAndRateZeroHoldsIt)
{
    const double rate = 48000.0;
    // 1 Hz, depth 1 around vowel 2: a quarter second in the sine peaks at vowel 3,
    // three quarters in it dips to vowel 1.
    auto engine = prepared (20, rate);
    const auto p = settings (20, { { 0, 2.0f }, { 2, 1.0f }, { 3, 1.0f } });
    const auto x = whiteNoise (48000, 0.2f, 5);
    float l = 0, r = 0;
    for (int i = 0; i <= 36000; ++i)
    {
        l = r = x[(size_t) i];
        engine.processSample (l, r, p.data());
        if (i == 12000)
            EXPECT_NEAR (engine.section (0).designFrequency, 500.0, 0.05);
        if (i == 36000)
            EXPECT_NEAR (engine.section (0).designFrequency, 400.0, 0.05);
    }

    // Rate 0: the position stays where the phase left it.
    auto still = prepared (20, rate);
    const auto held = settings (20, { { 0, 1.3f }, { 2, 0.0f }, { 3, 2.0f } });
    render (still, x, x, held);
    EXPECT_NEAR (still.section (2).designFrequency, std::exp (0.3 * std::log (2200.0) + 0.7 * std::log (1700.0)), 0.01);
}

TEST (MouthDrift, ResonatorsAreParallelAndWeighted)
{
    // Each formant sees the dry input: a tone at a formant comes out at that
    // formant's weight (a band-pass peaks at 0 dB), whatever the other two do.
    const auto p = settings (20, { { 0, 2.0f }, { 3, 0.0f }, { 4, 15.0f } });
    EXPECT_NEAR (toneGainDb (20, p, 300.0, 0.1), 0.0, 0.3);
    EXPECT_NEAR (toneGainDb (20, p, 2200.0, 0.1), dbOf (0.7), 0.3);
    EXPECT_LT (toneGainDb (20, p, 100.0, 0.1), -12.0);
    EXPECT_NEAR (toneGainDb (20, settings (20, { { 0, 2.0f }, { 3, 0.0f }, { 4, 15.0f }, { 6, 6.0f } }), 300.0, 0.1), 6.0, 0.3);
}
