#include "engines/colour/PitchAnalysis.h"
#include "engines/colour/ScaleSnap.h"
#include "tests/engines/colour/ColourHarness.h"

#include <gtest/gtest.h>

using namespace qortest;
using qorsuite::ColourEngine;

namespace
{
constexpr int singerLantern = 49, pitchSteward = 50, choraleTower = 51;

float detectedAfter (int id, double frequency, double sampleRate, double amplitude = 0.5, double seconds = 0.5)
{
    ColourEngine engine (id);
    engine.prepare (sampleRate, 512);
    const auto in = sine (frequency, amplitude, sampleRate, static_cast<size_t> (seconds * sampleRate));
    render (engine, in, in, defaultsOf (id));
    return engine.detectedPitch();
}

// A single-precision glide stops once its step rounds away, within about
// 6e-5 of its target for the 20 ms and 40 ms glides (a tenth of a cent).
constexpr double glideResolution = 1e-4;

// Fractional MIDI note the engine derives from a detected frequency.
float noteOf (float frequency) { return 69.0f + 12.0f * std::log2 (frequency / 440.0f); }
} // namespace

TEST (VoiceModels, FrameGuarantees)
{
    for (const int id : { singerLantern, pitchSteward, choraleTower })
    {
        expectNonFiniteActsAsZero (id, defaultsOf (id));
        for (const double sr : { 44100.0, 48000.0 })
            expectMixZeroIsAlignedInput (id, defaultsOf (id), sr);
        expectSilenceStaysZero (id, defaultsOf (id));
        expectRePrepareActsFresh (id, defaultsOf (id));
        expectSilentSideStaysSilent (id, defaultsOf (id));
    }
}

TEST (SingerLantern, FrontZeroLeavesTheLevelAlone)
{
    // With flat bands and no front the model is the identity at any level.
    const auto p = settings (singerLantern, { { "front", 0.0f }, { "clarity", 0.0f }, { "weight", 0.0f } });
    for (const float amplitude : { 1e-6f, 0.5f, 8.0f })
    {
        const auto in = whiteNoise (4000, amplitude, 9);
        const auto out = renderFresh (singerLantern, 48000.0, in, in, p);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ (out.left[i], in[i]) << amplitude << " sample " << i;
    }
}

TEST (SingerLantern, FrontLiftsQuietAndLeansOnLoud)
{
    // Settled on a steady level the gain is 3 front - 0.6 front max (0, level + 24 front) dB.
    struct Case
    {
        float front, level, expectedDb;
    };
    const Case cases[] {
        { 1.0f, 1.0f, 3.0f - 0.6f * 24.0f }, // 0 dBFS: -11.4 dB
        { 1.0f, 0.1f, 3.0f - 0.6f * 4.0f },  // -20 dBFS: +0.6 dB
        { 1.0f, 0.01f, 3.0f },               // below the knee: the full lift
        { 0.5f, 1.0f, 1.5f - 0.3f * 12.0f },
    };
    for (const auto& c : cases)
    {
        const auto p = settings (singerLantern, { { "front", c.front }, { "clarity", 0.0f }, { "weight", 0.0f } });
        const std::vector<float> in (96000, c.level);
        const auto out = renderFresh (singerLantern, 48000.0, in, in, p);
        EXPECT_NEAR (decibels (out.left.back() / c.level), c.expectedDb, 0.01) << c.front << " at " << c.level;
    }
}

TEST (SingerLantern, ClarityAndWeightLiftTheirBands)
{
    const auto flat = settings (singerLantern, { { "front", 0.0f }, { "clarity", 0.0f }, { "weight", 0.0f } });
    const auto clear = settings (flat, singerLantern, { { "clarity", 12.0f } });
    const auto heavy = settings (flat, singerLantern, { { "weight", 9.0f } });
    expectBandLifts (singerLantern, flat,
                     {
                         { "clarity lifts the top", clear, 12000.0, 9.0, 12.0 },
                         { "clarity leaves the lows", clear, 100.0, 0.0, 0.5 },
                         { "weight lifts the body", heavy, 60.0, 7.0, 9.0 },
                         { "weight leaves the top", heavy, 8000.0, 0.0, 0.5 },
                     });
}

TEST (ScaleSnap, SnapsToTheNearestScaleNoteLowerOnTies)
{
    using qorsuite::colour::Scale;
    using qorsuite::colour::snapToScale;
    struct Case
    {
        float target;
        int key;
        Scale scale;
        int expected;
    };
    const Case cases[] {
        { 66.0f, 0, Scale::major, 65 },      // F sharp: F and G tie, the lower wins
        { 66.2f, 0, Scale::major, 67 },
        { 64.4f, 0, Scale::major, 64 },
        { 61.0f, 0, Scale::major, 60 },      // C sharp: tie again
        { 64.0f, 0, Scale::minor, 63 },      // E in C minor: E flat and F tie
        { 57.17f, 9, Scale::minor, 57 },
        { 61.17f, 0, Scale::major, 62 },
        { 0.0f, 11, Scale::major, -1 },      // C in B major: B and C sharp tie, below the key
        { 68.0f, 9, Scale::minor, 67 },      // G sharp in A minor: G and A tie
        { -3.6f, 0, Scale::major, -3 },      // A below MIDI 0 is still in C major
        { 66.5f, 0, Scale::chromatic, 67 },  // halves go away from zero
        { 66.49f, 0, Scale::chromatic, 66 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (snapToScale (c.target, c.key, c.scale), c.expected) << c.target << " key " << c.key << " scale " << (int) c.scale;
}

TEST (ScaleSnap, DiscreteRowsTakeTheNearestWholeNumber)
{
    using qorsuite::colour::Scale;
    using qorsuite::colour::scaleFromRow;
    EXPECT_EQ (scaleFromRow (0.49f), Scale::chromatic);
    EXPECT_EQ (scaleFromRow (0.5f), Scale::major);
    EXPECT_EQ (scaleFromRow (1.49f), Scale::major);
    EXPECT_EQ (scaleFromRow (1.5f), Scale::minor);
    EXPECT_EQ (qorsuite::colour::nearestWhole (10.5f), 11);
    EXPECT_EQ (qorsuite::colour::nearestWhole (-0.5f), -1);
}

TEST (PitchDetector, FindsTheIntegerLagOfASteadyTone)
{
    struct Case
    {
        double rate, frequency;
        double decimatedRate;
        int lag;
    };
    const Case cases[] {
        { 48000.0, 220.0, 8000.0, 36 }, // about 222.2 Hz
        { 44100.0, 220.0, 8820.0, 40 }, // decimation 5
        { 48000.0, 70.0, 8000.0, 114 }, // a low note is not mistaken for the shortest lag
        { 48000.0, 440.0, 8000.0, 18 },
        { 96000.0, 110.0, 8000.0, 73 },
    };
    for (const int id : { pitchSteward, choraleTower })
        for (const auto& c : cases)
            EXPECT_EQ (detectedAfter (id, c.frequency, c.rate), static_cast<float> (c.decimatedRate / c.lag)) << id << ": " << c.frequency << " Hz at " << c.rate;
}

TEST (PitchDetector, GivesNoPitchForSilenceWeakOrAperiodicInput)
{
    EXPECT_EQ (detectedAfter (pitchSteward, 220.0, 48000.0, 0.0), 0.0f);
    // 512 samples of a 3e-4 sine hold about 2.3e-5 of energy: under the floor.
    EXPECT_EQ (detectedAfter (pitchSteward, 220.0, 48000.0, 3e-4), 0.0f);

    ColourEngine engine (pitchSteward);
    engine.prepare (48000.0, 512);
    const auto noise = whiteNoise (24000, 0.5f, 21);
    render (engine, noise, noise, defaultsOf (pitchSteward));
    EXPECT_EQ (engine.detectedPitch(), 0.0f);
}

TEST (PitchDetector, KeepsItsAnswerBetweenAnalysesAndRunsOnADecimatedHop)
{
    // At 48 kHz an analysis runs every 128 decimated samples, i.e. every 768 input samples.
    ColourEngine engine (pitchSteward);
    engine.prepare (48000.0, 512);
    const auto p = defaultsOf (pitchSteward);
    const auto in = sine (220.0, 0.5, 48000.0, 768 * 8);
    int changes = 0;
    float previous = 0.0f;
    for (size_t i = 0; i < in.size(); ++i)
    {
        float l = in[i], r = in[i];
        engine.processSample (l, r, p.data());
        if (engine.detectedPitch() != previous)
        {
            EXPECT_EQ ((i + 1) % 768, 0u) << i;
            ++changes;
            previous = engine.detectedPitch();
        }
    }
    EXPECT_GE (changes, 1);
    EXPECT_EQ (previous, 8000.0f / 36.0f);
}

TEST (PitchDetector, LagRangeFollowsTheRingRate)
{
    // A 100 Hz ring leaves no lags (2 > int (100 / 65)); a 4 kHz ring finds a
    // 100 Hz tone at lag 40.
    std::array<float, qorsuite::colour::pitchRingSize> ring {};
    for (size_t i = 0; i < ring.size(); ++i)
        ring[i] = static_cast<float> (std::sin (twoPi * 5.0 * (double) i / 100.0));
    EXPECT_EQ (qorsuite::colour::analysePitch (ring, 0, 100.0), 0.0f);
    for (size_t i = 0; i < ring.size(); ++i)
        ring[i] = static_cast<float> (std::sin (twoPi * 100.0 * (double) i / 4000.0));
    EXPECT_EQ (qorsuite::colour::analysePitch (ring, 0, 4000.0), 100.0f);
}

TEST (PitchSteward, AmountZeroGivesTheDelayedInput)
{
    for (const double sr : { 44100.0, 48000.0 })
    {
        ColourEngine engine (pitchSteward);
        engine.prepare (sr, 512);
        const auto latency = static_cast<size_t> (engine.latencySamples());
        const auto in = sine (233.0, 0.5, sr, static_cast<size_t> (sr));
        const auto out = render (engine, in, in, settings (pitchSteward, { { "amount", 0.0f } }));
        EXPECT_GT (engine.detectedPitch(), 0.0f);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ (out.left[i], i < latency ? 0.0f : in[i - latency]) << sr << " sample " << i;
    }
}

TEST (PitchSteward, PullsTheToneOntoTheScale)
{
    // 220 Hz reads as 222.2 Hz (lag 36), note 57.17; in A minor it is pulled to 57.
    ColourEngine engine (pitchSteward);
    engine.prepare (48000.0, 512);
    const auto p = settings (pitchSteward, { { "key", 9.0f }, { "scale", 2.0f }, { "retune", 40.0f }, { "amount", 1.0f } });
    const auto in = sine (220.0, 0.5, 48000.0, 96000);
    const auto out = render (engine, in, in, p);

    const float detected = noteOf (8000.0f / 36.0f);
    EXPECT_NEAR (detected, 57.17f, 0.01f);
    const double ratio = std::pow (2.0, (57.0 - detected) / 12.0);
    EXPECT_NEAR (engine.pitchCorrection(), ratio, glideResolution);
    EXPECT_NEAR (zeroCrossingFrequency (out.left, 48000, 48000.0), 220.0 * ratio, 0.3);
    EXPECT_NEAR (zeroCrossingFrequency (out.right, 48000, 48000.0), 220.0 * ratio, 0.3);
}

TEST (PitchSteward, HandsBackTheExactDryOnceTheCorrectionGlidesOut)
{
    // A corrected tone, then a signal too weak to analyse: the ratio glides
    // back to 1 and, once within 1e-4 of it, the output is the delayed input
    // itself, not the taps frozen wherever the shifter stopped.
    ColourEngine engine (pitchSteward);
    engine.prepare (48000.0, 512);
    const auto p = settings (pitchSteward, { { "key", 9.0f }, { "scale", 2.0f }, { "retune", 10.0f } });
    auto in = sine (220.0, 0.5, 48000.0, 96000);
    const auto faint = whiteNoise (48000, 1e-4f, 41);
    in.insert (in.end(), faint.begin(), faint.end());
    const auto out = render (engine, in, in, p);
    EXPECT_EQ (engine.detectedPitch(), 0.0f);
    EXPECT_LT (std::abs (engine.pitchCorrection() - 1.0f), 1e-4f);
    const auto latency = static_cast<size_t> (engine.latencySamples());
    for (size_t i = 120000; i < in.size(); ++i)
        ASSERT_EQ (out.left[i], in[i - latency]) << i;
}

TEST (PitchSteward, RetuneSetsHowFastTheCorrectionArrives)
{
    // One time constant after the first analysis the ratio has covered about 63 % of its way.
    auto coveredAfter = [] (float retuneMs, double seconds) {
        ColourEngine engine (pitchSteward);
        engine.prepare (48000.0, 512);
        const auto p = settings (pitchSteward, { { "key", 9.0f }, { "scale", 2.0f }, { "retune", retuneMs } });
        const auto in = sine (220.0, 0.5, 48000.0, 768 + static_cast<size_t> (seconds * 48000.0));
        render (engine, in, in, p);
        const double target = std::pow (2.0, (57.0 - noteOf (8000.0f / 36.0f)) / 12.0);
        return (1.0 - engine.pitchCorrection()) / (1.0 - target);
    };
    EXPECT_NEAR (coveredAfter (400.0f, 0.4), 1.0 - std::exp (-1.0), 0.01);
    EXPECT_GT (coveredAfter (1.0f, 0.01), 0.999);
}

TEST (ChoraleTower, VoicesSitAtScaleIntervalsFromMiddleCWithoutPitch)
{
    ColourEngine engine (choraleTower);
    engine.prepare (48000.0, 512);
    const std::vector<float> zeros (48000, 0.0f);
    render (engine, zeros, zeros, defaultsOf (choraleTower)); // key C, major, intervals 4 and 7
    EXPECT_NEAR (engine.harmonyRatio (0), std::pow (2.0, 4.0 / 12.0), glideResolution);
    EXPECT_NEAR (engine.harmonyRatio (1), std::pow (2.0, 7.0 / 12.0), glideResolution);
}

TEST (ChoraleTower, VoicesFollowTheDetectedNoteThroughTheScale)
{
    // Detected note 57.17: a third up snaps from 61.17 to D (62), a fifth to E (64).
    ColourEngine engine (choraleTower);
    engine.prepare (48000.0, 512);
    const auto in = sine (220.0, 0.5, 48000.0, 48000);
    render (engine, in, in, defaultsOf (choraleTower));
    const float detected = noteOf (8000.0f / 36.0f);
    EXPECT_NEAR (engine.harmonyRatio (0), std::pow (2.0, (62.0 - detected) / 12.0), glideResolution);
    EXPECT_NEAR (engine.harmonyRatio (1), std::pow (2.0, (64.0 - detected) / 12.0), glideResolution);
}

// The two taps of a voice sit half a window (20 ms) apart; a 250 Hz tone has a
// whole number of cycles in that span, so the crossfades add no phase drift
// and the zero crossings show the shifted pitch alone. 250 Hz is detected
// exactly (lag 32), note 59.21.
TEST (ChoraleTower, AnOctaveVoiceDoublesThePitch)
{
    const auto p = settings (choraleTower, { { "scale", 0.0f }, { "interval1", 12.0f }, { "interval2", 12.0f }, { "mix", 1.0f } });
    const auto in = sine (250.0, 0.5, 48000.0, 96000);
    const auto out = renderFresh (choraleTower, 48000.0, in, in, p);
    const double ratio = std::pow (2.0, (71.0 - noteOf (250.0f)) / 12.0); // snapped to B
    EXPECT_NEAR (zeroCrossingFrequency (out.left, 48000, 48000.0), 250.0 * ratio, 0.5);
}

TEST (ChoraleTower, SpreadSeparatesTheVoices)
{
    const auto in = sine (250.0, 0.5, 48000.0, 48000);
    // Without spread both channels carry both voices equally.
    const auto centred = renderFresh (choraleTower, 48000.0, in, in, settings (choraleTower, { { "spread", 0.0f } }));
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_TRUE (bitIdentical (centred.left[i], centred.right[i])) << i;

    // Full spread: each side holds one voice, two octaves apart.
    const auto p = settings (choraleTower, { { "scale", 0.0f }, { "interval1", -12.0f }, { "interval2", 12.0f }, { "spread", 1.0f }, { "mix", 1.0f } });
    const auto wide = renderFresh (choraleTower, 48000.0, in, in, p);
    const double leftHz = zeroCrossingFrequency (wide.left, 24000, 48000.0);
    const double rightHz = zeroCrossingFrequency (wide.right, 24000, 48000.0);
    EXPECT_NEAR (rightHz / leftHz, 4.0, 0.02);
}

TEST (ChoraleTower, ShiftedVoicesNeverClick)
{
    // Each tap jumps back a window when its phase wraps; the raised-cosine
    // weight must have silenced it there, so no step is larger than the
    // steepest slope of the shifted tone allows (0.3 at up to about 1 kHz).
    // At 220 Hz a window jump lands 0.8 cycles away, so a badly timed jump would show.
    const auto p = settings (choraleTower, { { "scale", 0.0f }, { "interval1", -12.0f }, { "interval2", 12.0f }, { "spread", 1.0f }, { "mix", 1.0f } });
    const auto in = sine (220.0, 0.5, 48000.0, 48000);
    const auto out = renderFresh (choraleTower, 48000.0, in, in, p);
    const double slope = twoPi * 1000.0 * 0.3 / 48000.0;
    for (size_t i = 24001; i < out.left.size(); ++i)
    {
        ASSERT_LT (std::abs (out.left[i] - out.left[i - 1]), 1.5 * slope) << i;
        ASSERT_LT (std::abs (out.right[i] - out.right[i - 1]), 1.5 * slope) << i;
    }
}
