// Satin Keys and Gearwork Manor, measured from what they play.
#include "tests/engines/instrument/InstrumentHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using qortest::Player;

namespace
{
const char* const drawbars[9] = { "draw16", "draw513", "draw8", "draw4", "draw223", "draw2", "draw135", "draw113", "draw1" };
const int drawbarSemitones[9] = { -12, 7, 0, 12, 19, 24, 28, 31, 36 }; // above the key

Player organ (const float (&settings)[9], float percussion = 0.0f, float leakage = 0.0f)
{
    Player player (60);
    for (int j = 0; j < 9; ++j)
        player.set (drawbars[j], settings[j]);
    player.set ("percussion", percussion).set ("leakage", leakage).set ("depth", 0.0f);
    return player;
}

double gainOf (float setting)
{
    if (setting <= 0.0f)
        return 0.0;
    const double g = std::pow (10.0, 0.15 * (setting - 8.0));
    return setting < 1.0f ? g * setting : g;
}
} // namespace

TEST (GearworkManor, EachDrawbarAddsItsWheelAtItsLevel)
{
    const float settings[][9] = {
        { 8, 5, 8, 5, 3, 2, 0, 0, 0 }, // the defaults
        { 0, 0, 8, 0, 0, 0, 0, 0, 0 },
        { 4, 8, 0.5f, 6, 7, 1, 2, 3, 8 },
    };
    for (const auto& setting : settings)
    {
        Player player = organ (setting);
        player->noteOn (48, 1.0f);
        player.runSeconds (0.5);
        const double eightFoot = qortest::amplitudeAt (player.left, 9600, 14400, qortest::noteHz (48), 48000.0);
        for (int j = 0; j < 9; ++j)
        {
            SCOPED_TRACE (std::string (drawbars[j]) + " at " + std::to_string (setting[j]));
            const double amplitude = qortest::amplitudeAt (player.left, 9600, 14400, qortest::noteHz (48 + drawbarSemitones[j]), 48000.0);
            if (setting[2] > 0.0f)
            {
                const double expected = gainOf (setting[j]) / gainOf (setting[2]);
                EXPECT_NEAR (amplitude / eightFoot, expected, 0.002 + 0.003 * expected);
            }
            else
            {
                EXPECT_LT (amplitude, 1e-6);
            }
        }
    }
    // A drawbar at 8 is the wheel at unit gain: 0.23 of it, through the envelope, velocity and output stage.
    const float eightOnly[9] = { 0, 0, 8, 0, 0, 0, 0, 0, 0 };
    Player unit = organ (eightOnly);
    unit->noteOn (60, 1.0f);
    unit.runSeconds (0.5);
    const double expected = 0.23 * std::pow (10.0, -9.0 / 20.0) * 0.35 * std::sqrt (0.5);
    EXPECT_NEAR (qortest::amplitudeAt (unit.left, 9600, 14400, qortest::noteHz (60), 48000.0), expected, expected * 0.01);

    const float none[9] {};
    Player silent = organ (none);
    silent->noteOn (60, 1.0f);
    silent.runSeconds (0.2);
    EXPECT_EQ (qortest::peak (silent.left, 0, silent.frames()), 0.0);
}

// Key 48's 8' wheel is key 60's 16' wheel: held together they add up exactly,
// whenever each was pressed, because it is one wheel.
TEST (GearworkManor, KeysThatShareAWheelAreCoherent)
{
    const float settings[9] = { 8, 0, 8, 0, 0, 0, 0, 0, 0 };
    Player alone = organ (settings), together = organ (settings);
    alone->noteOn (48, 1.0f);
    together->noteOn (48, 1.0f);
    alone.runSeconds (0.0371);
    together.runSeconds (0.0371);
    together->noteOn (60, 1.0f);
    alone.runSeconds (0.5);
    together.runSeconds (0.5);
    const double shared = qortest::noteHz (48);
    const double ratio = qortest::amplitudeAt (together.left, 14400, 9600, shared, 48000.0) / qortest::amplitudeAt (alone.left, 14400, 9600, shared, 48000.0);
    EXPECT_NEAR (ratio, 2.0, 0.005);
    EXPECT_EQ (together->wheelSine (60), alone->wheelSine (60));
}

TEST (GearworkManor, ABendRetunesEveryWheel)
{
    const float settings[9] = { 8, 0, 8, 0, 0, 8, 0, 0, 0 };
    Player player = organ (settings);
    player->noteOn (57, 1.0f);
    player.runSeconds (0.1);
    player->pitchBend (2.0f);
    const int from = player.frames();
    player.runSeconds (0.6);
    for (const int semitones : { -12, 0, 24 })
    {
        const double expected = qortest::noteHz (57 + semitones + 2);
        const double measured = qortest::measureFrequency (player.left, from, player.frames() - from, expected, 48000.0);
        EXPECT_NEAR (qortest::cents (measured, expected), 0.0, 1.0) << semitones;
    }
}

TEST (GearworkManor, PercussionPicksItsHarmonicDecaysAndRestartsWithEveryNote)
{
    struct Case
    {
        float harmonic;
        int semitones; // of the percussion wheel above the key
    };
    for (const auto& c : { Case { 2.0f, 12 }, Case { 2.49f, 12 }, Case { 2.5f, 19 }, Case { 3.0f, 19 } })
    {
        SCOPED_TRACE (c.harmonic);
        const float none[9] {};
        Player player = organ (none, 1.0f);
        player.set ("percharm", c.harmonic).set ("percdecay", 0.1f);
        player->noteOn (60, 1.0f);
        player.runSeconds (0.3);
        player->noteOn (64, 1.0f); // a second key, the first still held
        player.runSeconds (0.3);
        const double hz = qortest::noteHz (60 + c.semitones);
        // Only the percussion sounds: its wheel, decaying with a 0.1 s time constant.
        const double early = qortest::amplitudeAt (player.left, 480, 2400, hz, 48000.0);
        const double later = qortest::amplitudeAt (player.left, 480 + 4800, 2400, hz, 48000.0);
        EXPECT_NEAR (later / early, std::exp (-1.0), 0.02);
        EXPECT_NEAR (qortest::cents (qortest::measureFrequency (player.left, 0, 4800, hz, 48000.0), hz), 0.0, 2.0);
        // The second key strikes its own percussion.
        EXPECT_GT (qortest::amplitudeAt (player.left, 14400 + 480, 2400, qortest::noteHz (64 + c.semitones), 48000.0), 0.5 * early);
    }
}

TEST (GearworkManor, LeakageAndTheRotorPlacement)
{
    const float eightOnly[9] = { 0, 0, 8, 0, 0, 0, 0, 0, 0 };
    Player leaky = organ (eightOnly, 0.0f, 0.1f);
    leaky->noteOn (60, 1.0f);
    leaky.runSeconds (1.0);
    // A long window: the two partials are only a semitone apart.
    const double ratio = qortest::amplitudeAt (leaky.left, 4800, 43200, qortest::noteHz (61), 48000.0)
                       / qortest::amplitudeAt (leaky.left, 4800, 43200, qortest::noteHz (60), 48000.0);
    EXPECT_NEAR (ratio, 0.1, 0.002);
    EXPECT_EQ (leaky.left, leaky.right) << "no rotor depth: centred";

    // Depth 1 at 1 Hz: a quarter turn in the sound sits 0.7 to the right.
    Player rotor = organ (eightOnly);
    rotor.set ("depth", 1.0f).set ("rotary", 1.0f);
    rotor->noteOn (60, 1.0f);
    rotor.runSeconds (0.3);
    const double right = qortest::rms (rotor.right, 12000 - 480, 960), left = qortest::rms (rotor.left, 12000 - 480, 960);
    EXPECT_NEAR (right / left, std::sqrt (1.7 / 0.3), 0.05);
}

// Mode 0 alone, or the tine at exactly twice the pitch: periodic at the key's pitch.
// (The default inharmonicity stretches the tine's modulation off the harmonics.)
TEST (SatinKeys, InTuneAcrossTheKeys)
{
    for (const float tine : { 0.0f, 0.45f })
        for (const int note : { 21, 40, 60, 69, 88, 108 })
        {
            Player player (59);
            player.set ("tine", tine).set ("inharmonic", 0.0f);
            player->noteOn (note, 0.8f);
            player.runSeconds (0.6);
            const double expected = qortest::noteHz (note);
            const double measured = qortest::measureFrequency (player.left, 2400, player.frames() - 2400, expected, 48000.0);
            EXPECT_NEAR (qortest::cents (measured, expected), 0.0, 1.0) << note << ", tine " << tine;
        }
}

TEST (SatinKeys, VelocityBrightensTheStrikeAndTineZeroIsAPureMode)
{
    const double f = qortest::noteHz (81);
    const auto play = [] (float tine, float velocity) {
        Player player (59);
        player.set ("tine", tine).set ("inharmonic", 0.04f).set ("tremdepth", 0.0f);
        player->noteOn (81, velocity);
        player.runSeconds (0.3);
        return player.left;
    };
    // Tine 0: mode 0 alone, unmodulated; the pickup's tanh adds only odd harmonics
    // of it, never the stretched modes (2.08, 4.46 and 9.56 f with inharmonicity 0.04).
    const auto pure = play (0.0f, 1.0f);
    const double fundamental = qortest::amplitudeAt (pure, 480, 4800, f, 48000.0);
    for (const double mode : { 2.0 * 1.04, 3.98 * 1.16, 7.03 * 1.36 })
        EXPECT_LT (qortest::amplitudeAt (pure, 480, 4800, mode * f, 48000.0) / fundamental, 1e-4) << mode;
    EXPECT_GT (qortest::amplitudeAt (play (0.45f, 1.0f), 480, 4800, 2.08 * f, 48000.0) / fundamental, 0.01);
    // The strike's phase modulation by the tine grows with velocity: its sideband
    // at f + 2.08 f, well clear of the tanh's 3 f.
    const auto sideband = [f] (const std::vector<float>& x) {
        return qortest::amplitudeAt (x, 240, 4800, 3.08 * f, 48000.0) / qortest::amplitudeAt (x, 240, 4800, f, 48000.0);
    };
    EXPECT_GT (sideband (play (0.45f, 1.0f)), 3.0 * sideband (play (0.45f, 0.2f)));
}

TEST (SatinKeys, KeysSitFromLeftToRight)
{
    for (const int note : { 24, 60, 100 })
    {
        Player player (59);
        player->noteOn (note, 1.0f);
        player.runSeconds (0.2);
        const double q = (note - 60) * 0.25 / 60.0;
        EXPECT_NEAR (qortest::rms (player.right, 480, 4800) / qortest::rms (player.left, 480, 4800), std::sqrt ((1.0 + q) / (1.0 - q)), 1e-4) << note;
    }
}
