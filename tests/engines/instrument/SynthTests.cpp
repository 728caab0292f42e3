// The four synthesisers: pitch, filter, modulation, the FM graph and the
// spectral tables, measured from what they play.
#include "tests/engines/instrument/InstrumentHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

using qorsuite::InstrumentEngine;
using qortest::Player;

namespace
{
// Settings under which a product plays one steady pitch.
Player steadyPlayer (int id, double rate = 48000.0)
{
    Player player (id, rate);
    switch (id)
    {
        case 55: player.set ("detune", 0.0f).set ("lfodepth", 0.0f); break;
        case 56: player.set ("sub", 0.0f).set ("glide", 0.0f); break;
        case 58: player.set ("scandepth", 0.0f); break;
        case 59: player.set ("tine", 0.0f); break;
        case 60:
            for (const char* id : { "draw16", "draw513", "draw4", "draw223", "draw2" })
                player.set (id, 0.0f);
            player.set ("percussion", 0.0f).set ("leakage", 0.0f).set ("depth", 0.0f);
            break;
        case 62: player.set ("drop", 0.0f).set ("click", 0.0f).set ("sustain", 1.0f); break;
        default: break;
    }
    return player;
}

double harmonicRatio (const std::vector<float>& x, int from, int length, double f, int k)
{
    return qortest::amplitudeAt (x, from, length, k * f, 48000.0) / qortest::amplitudeAt (x, from, length, f, 48000.0);
}

// Magnitude of the trapezoidal state-variable lowpass at f: the analogue
// two-pole response with both frequencies prewarped.
double lowpassGain (double f, double cutoff, double resonance, double rate)
{
    const double w = std::tan (qortest::twoPi * 0.5 * f / rate) / std::tan (qortest::twoPi * 0.5 * cutoff / rate);
    const double k = 2.0 - 1.85 * resonance;
    return 1.0 / std::sqrt ((1.0 - w * w) * (1.0 - w * w) + k * k * w * w);
}
} // namespace

TEST (Synthesisers, PlayInTuneAcrossTheRangeAndFollowTheBend)
{
    struct Case
    {
        int note;
        float bend;
    };
    const Case cases[] = { { 69, 0.0f }, { 24, 0.0f }, { 45, 2.0f }, { 57, -2.0f }, { 81, 12.0f }, { 93, -7.5f }, { 108, 0.0f }, { 33, 48.0f } };
    for (const int id : { 55, 56, 57, 58, 59, 60, 62 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE ("product " + std::to_string (id) + ", note " + std::to_string (c.note) + ", bend " + std::to_string (c.bend));
            Player player = steadyPlayer (id);
            player->noteOn (c.note, 0.9f);
            player.runSeconds (0.2);
            // The bend reaches the sounding voice.
            player->pitchBend (c.bend);
            const int from = player.frames() + 480;
            player.runSeconds (1.2);
            const double expected = qortest::noteHz (c.note + c.bend);
            const double measured = qortest::measureFrequency (player.left, from, player.frames() - from, expected, 48000.0);
            EXPECT_NEAR (qortest::cents (measured, expected), 0.0, 1.0) << measured << " Hz";
        }
}

TEST (RegentPoly, FilterCutoffFollowsKeyTrackingAndTheEnvelope)
{
    struct Case
    {
        int note;
        float cutoff, tracking, filterEnvelope, sustain;
        double effectiveCutoff;
    };
    const Case cases[] = {
        { 48, 1000.0f, 0.0f, 0.0f, 0.7f, 1000.0 },
        { 72, 1000.0f, 1.0f, 0.0f, 0.7f, 2000.0 },  // an octave above middle C: twice the cutoff
        { 48, 1000.0f, 0.5f, 0.0f, 0.7f, 707.107 }, // an octave below at half tracking
        { 48, 500.0f, 0.0f, 2.0f, 0.5f, 1000.0 },   // sustain 0.5 of two octaves
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.effectiveCutoff);
        const auto play = [&] (float cutoff) {
            Player player = steadyPlayer (55);
            player.set ("cutoff", cutoff).set ("tracking", c.tracking).set ("filterenv", c.filterEnvelope);
            player.set ("sustain", c.sustain).set ("decay", 0.05f).set ("resonance", 0.5f).set ("shape", 0.0f);
            player->noteOn (c.note, 1.0f);
            player.runSeconds (1.0);
            return player.left;
        };
        const auto filtered = play (c.cutoff);
        const auto open = play (18000.0f);
        const double f = qortest::noteHz (c.note);
        for (const int k : { 1, 3, 8, 16 })
        {
            const double measured = qortest::amplitudeAt (filtered, 24000, 19200, k * f, 48000.0) / qortest::amplitudeAt (open, 24000, 19200, k * f, 48000.0);
            const double expected = lowpassGain (k * f, c.effectiveCutoff, 0.5, 48000.0) / lowpassGain (k * f, 18000.0, 0.5, 48000.0);
            EXPECT_NEAR (qortest::decibels (measured), qortest::decibels (expected), 0.3) << "harmonic " << k;
        }
    }
}

TEST (RegentPoly, DetuneVibratoAndSpread)
{
    // Detune 0: both oscillators run in step.
    {
        Player player = steadyPlayer (55);
        player->noteOn (60, 1.0f);
        player.runSeconds (0.1);
        EXPECT_EQ (player->voice (0).phases[0], player->voice (0).phases[1]);
        player.set ("detune", 8.0f);
        player.runSeconds (0.1);
        EXPECT_NE (player->voice (0).phases[0], player->voice (0).phases[1]);
    }
    // Vibrato of one semitone at 1 Hz: up a quarter cycle in, down at three quarters.
    {
        Player player = steadyPlayer (55);
        player.set ("lfodepth", 1.0f).set ("lforate", 1.0f);
        player->noteOn (69, 1.0f);
        player.runSeconds (1.0);
        for (const auto& [seconds, note] : { std::pair { 0.25, 70.0 }, std::pair { 0.75, 68.0 } })
        {
            const int centre = (int) (seconds * 48000.0);
            const double hz = qortest::measureFrequency (player.left, centre - 960, 1920, qortest::noteHz (note), 48000.0);
            EXPECT_NEAR (12.0 * std::log2 (hz / 440.0) + 69.0, note, 0.02) << seconds;
        }
    }
    // Spread places notes by their note number modulo 7; at 0 all sit in the centre.
    struct Case
    {
        int note;
        float spread;
        double q;
    };
    const Case cases[] = { { 63, 1.0f, -0.7 }, { 62, 1.0f, 0.7 }, { 62, 0.5f, 0.35 }, { 60, 1.0f, 0.7 * (4.0 / 3.0 - 1.0) }, { 66, 1.0f, 0.0 }, { 62, 0.0f, 0.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        Player player = steadyPlayer (55);
        player.set ("spread", c.spread);
        player->noteOn (c.note, 1.0f);
        player.runSeconds (0.3);
        const double ratio = qortest::rms (player.right, 4800, 9600) / qortest::rms (player.left, 4800, 9600);
        EXPECT_NEAR (ratio, std::sqrt ((1.0 + c.q) / (1.0 - c.q)), 1e-4);
        if (c.spread == 0.0f)
        {
            EXPECT_EQ (player.left, player.right);
        }
    }
}

TEST (SoloWire, SubOscillatorSoundsAnOctaveDown)
{
    for (const float sub : { 0.0f, 1.0f })
    {
        Player player = steadyPlayer (56);
        player.set ("sub", sub).set ("cutoff", 18000.0f).set ("drive", 0.0f);
        player->noteOn (57, 1.0f);
        player.runSeconds (0.5);
        const double f = qortest::noteHz (57);
        const double below = qortest::amplitudeAt (player.left, 9600, 9600, 0.5 * f, 48000.0);
        const double fundamental = qortest::amplitudeAt (player.left, 9600, 9600, f, 48000.0);
        if (sub > 0.0f)
        {
            EXPECT_GT (below, 0.5 * fundamental);
        }
        else
        {
            EXPECT_LT (below, 1e-4 * fundamental);
        }
    }
}

TEST (CarrierQuartz, AlgorithmBlendAndPureCarrier)
{
    const double f = qortest::noteHz (48);
    const auto play = [] (float algorithm, float index2) {
        Player player (57);
        // Operator 3 runs unmodulated at 3 f; operator 2 reaches the carrier only through index 2.
        player.set ("index4", 0.0f).set ("feedback", 0.0f).set ("index3", 0.0f).set ("index2", index2).set ("algorithm", algorithm);
        player->noteOn (48, 1.0f);
        player.runSeconds (0.5);
        return player.left;
    };
    // Chain with no modulation: a sine at ratio 1 f, nothing at 2 f or 3 f.
    const auto chain = play (0.0f, 0.0f);
    EXPECT_LT (harmonicRatio (chain, 9600, 9600, f, 2), 1e-4);
    EXPECT_LT (harmonicRatio (chain, 9600, 9600, f, 3), 1e-4);
    // Parallel pairs: half the carrier and half of operator 3, at 3 f.
    const auto pairs = play (1.0f, 0.0f);
    EXPECT_NEAR (harmonicRatio (pairs, 9600, 9600, f, 3), 1.0, 0.01);
    // Half-way: a quarter of operator 3 against three quarters of carrier.
    const auto blend = play (0.5f, 0.0f);
    EXPECT_NEAR (harmonicRatio (blend, 9600, 9600, f, 3), 1.0 / 3.0, 0.01);
    // Operator 2 modulating the chain puts energy at f +- 2 f.
    const auto modulated = play (0.0f, 2.0f);
    EXPECT_GT (harmonicRatio (modulated, 9600, 9600, f, 3), 0.05);
}

TEST (CarrierQuartz, ModulatorEnvelopeDecaysToItsSustain)
{
    struct Case
    {
        float modSustain;
        bool brightLate;
    };
    for (const auto& c : { Case { 0.0f, false }, Case { 1.0f, true } })
    {
        Player player (57);
        player.set ("moddecay", 0.02f).set ("modsustain", c.modSustain).set ("index2", 3.0f);
        player->noteOn (48, 1.0f);
        player.runSeconds (1.0);
        const double f = qortest::noteHz (48);
        const double early = harmonicRatio (player.left, 0, 960, f, 3);
        const double late = harmonicRatio (player.left, 38400, 9600, f, 3);
        EXPECT_GT (early, 0.05) << c.modSustain;
        if (c.brightLate)
        {
            EXPECT_GT (late, 0.05);
        }
        else
        {
            EXPECT_LT (late, 1e-3);
        }
    }
}

TEST (CarrierQuartz, AnOperatorAboveFourFifthsOfTheRateStopsThere)
{
    for (const int note : { 115, 120 })
    {
        Player player (57);
        player.set ("index2", 0.0f).set ("index3", 0.0f).set ("index4", 0.0f).set ("feedback", 0.0f).set ("ratio1", 8.0f);
        player->noteOn (note, 1.0f);
        player.runSeconds (0.5);
        // 0.8 sr at the doubled rate is 38.4 kHz; the half-step average folds it to 9.6 kHz.
        const double measured = qortest::measureFrequency (player.left, 4800, 19200, 9600.0, 48000.0);
        EXPECT_NEAR (qortest::cents (measured, 9600.0), 0.0, 1.0) << note;
    }
}

namespace
{
// Harmonic amplitudes of table (family, table), written out here independently.
double tableHarmonic (int family, int table, int k)
{
    const double T = table;
    switch (family)
    {
        case 0: return std::pow (1.0 / k, 0.45 * T + 1.2) * (0.35 * std::cos ((0.3 * T + 0.6) * k) + 1.0);
        case 1: return ((k % 2 == 1) ? 1.0 : 0.12) * std::exp (-k / (14.0 * T + 8.0)) / std::sqrt ((double) k) * (0.4 * std::cos (0.7 * k + T) + 0.6);
        default: return std::pow (1.0 / k, 1.1) * (std::exp (-std::pow ((k - 5.0 * T - 3.0) / 3.0, 2.0)) + 0.2);
    }
}
} // namespace

TEST (SpectraSkyline, TablesHoldTheirSpectraAtEveryLevel)
{
    InstrumentEngine engine (58);
    engine.prepare (44100.0, 64);
    for (int family = 0; family < 3; ++family)
        for (int table = 0; table < 3; ++table)
        {
            double total = 0.0;
            for (int k = 1; k <= 128; ++k)
                total += std::fabs (tableHarmonic (family, table, k));
            for (const int level : { 0, 3, 7 })
            {
                const float* samples = engine.wavetable (family, table, level);
                ASSERT_NE (samples, nullptr);
                EXPECT_EQ (samples[1024], samples[0]);
                for (const int n : { 1, 100, 511, 777, 1023 })
                {
                    double expected = 0.0;
                    for (int m = 1; m <= (128 >> level); ++m)
                        expected += tableHarmonic (family, table, m) * std::sin (qortest::twoPi * m * n / 1024.0);
                    EXPECT_NEAR (samples[n], expected / total, 1e-6) << family << table << level << " " << n;
                }
            }
        }
    EXPECT_EQ (InstrumentEngine (57).wavetable (0, 0, 0), nullptr);
}

TEST (SpectraSkyline, PositionWarpAndFamilyPickTheTables)
{
    struct Case
    {
        float family, position;
        int expectedFamily, expectedTable;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, 0, 0 }, { 0.0f, 0.5f, 0, 1 }, { 0.0f, 1.0f, 0, 2 }, // warp 0.5 leaves the position as it is
        { 1.0f, 1.0f, 1, 2 }, { 2.0f, 0.5f, 2, 1 }, { 2.0f, 0.0f, 2, 0 },
    };
    const double f = qortest::noteHz (45);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.family) + " " + std::to_string (c.position));
        Player player (58);
        player.set ("table", c.family).set ("position", c.position).set ("warp", 0.5f).set ("scandepth", 0.0f);
        player.set ("cutoff", 18000.0f).set ("resonance", 0.0f);
        player->noteOn (45, 1.0f);
        player.runSeconds (0.5);
        for (const int k : { 2, 3, 5 })
        {
            const double expected = std::fabs (tableHarmonic (c.expectedFamily, c.expectedTable, k) / tableHarmonic (c.expectedFamily, c.expectedTable, 1))
                                  * lowpassGain (k * f, 18000.0, 0.0, 48000.0) / lowpassGain (f, 18000.0, 0.0, 48000.0);
            EXPECT_NEAR (harmonicRatio (player.left, 9600, 14400, f, k), expected, 0.005 + 0.01 * expected) << "harmonic " << k;
        }
    }
}

TEST (SpectraSkyline, MipLevelsKeepHarmonicsBelowTheBand)
{
    // Note 52's 128th harmonic is below 0.45 sr: level 1, 64 harmonics, is read.
    // Higher notes blend two levels; the fuller one sets the highest harmonic.
    struct Case
    {
        int note;
        int highestHarmonic;
    };
    for (const auto& c : { Case { 52, 64 }, Case { 76, 32 }, Case { 100, 8 } })
    {
        Player player (58);
        player.set ("scandepth", 0.0f).set ("cutoff", 18000.0f).set ("position", 0.0f).set ("table", 0.0f);
        player->noteOn (c.note, 1.0f);
        player.runSeconds (0.5);
        const double f = qortest::noteHz (c.note);
        EXPECT_GT (harmonicRatio (player.left, 9600, 14400, f, c.highestHarmonic), 1e-4) << c.note;
        for (int k = c.highestHarmonic + 1; k * f < 23000.0 && k <= c.highestHarmonic + 8; ++k)
            EXPECT_LT (harmonicRatio (player.left, 9600, 14400, f, k), 1e-5) << c.note << " harmonic " << k;
    }
}

// Every product, many voices, every control sweeping and the bend moving: the
// output stays finite and within a sane level.
TEST (Synthesisers, SixteenVoicesWithEveryControlMovingStayBounded)
{
    for (const int id : { 55, 56, 57, 58, 59, 60, 61, 62 })
    {
        SCOPED_TRACE (id);
        Player player (id);
        std::mt19937 random (id);
        for (int i = 0; i < 16; ++i)
            player->noteOn (id == 61 ? 35 + i : 30 + 5 * i, 1.0f);
        float worst = 0.0f;
        for (int block = 0; block < 400; ++block)
        {
            for (int i = 1; i < player.descriptor.count; ++i)
            {
                const auto& row = player.descriptor.rows[i];
                const float target = row.min + (row.max - row.min) * std::uniform_real_distribution<float> (0.0f, 1.0f) (random);
                player.parameters[(size_t) i] += (target - player.parameters[(size_t) i]) * 0.3f;
            }
            player.parameters[0] = 6.0f;
            player->pitchBend (std::sin (block * 0.1f) * 2.0f);
            const int start = player.frames();
            player.run (64);
            for (int i = start; i < player.frames(); ++i)
            {
                ASSERT_TRUE (std::isfinite (player.left[(size_t) i]) && std::isfinite (player.right[(size_t) i]));
                worst = std::max ({ worst, std::fabs (player.left[(size_t) i]), std::fabs (player.right[(size_t) i]) });
            }
        }
        EXPECT_LT (worst, 16.0f);
    }
}

namespace
{
// Notes coming, going, restarting (cut-off voices fade in the spare slots) and a
// bend now and then, with the controls still or moving at random.
void playSwept (Player& player, bool moving)
{
    std::mt19937 random (7);
    for (int block = 0; block < 120; ++block)
    {
        if (block % 10 == 0)
            player->noteOn (36 + (block * 7) % 60, 0.3f + 0.05f * (float) (block % 13));
        if (block % 15 == 7)
            player->noteOff (36 + ((block - 7) * 7) % 60);
        if (block % 40 == 20)
            player->pitchBend ((float) (block % 7) - 3.0f);
        if (moving)
            for (int i = 0; i < player.descriptor.count; ++i)
            {
                const auto& row = player.descriptor.rows[i];
                player.parameters[(size_t) i] = row.min + (row.max - row.min) * std::uniform_real_distribution<float> (0.0f, 1.0f) (random);
            }
        player.run (200);
    }
}
} // namespace

// With caches off every derived value is recomputed each frame; the bits must
// match the cached run, with controls still and moving.
TEST (Synthesisers, CachedAndUncachedRunsAreBitIdentical)
{
    for (const int id : { 55, 56, 57, 58, 59, 60, 61, 62 })
        for (const bool moving : { false, true })
        {
            SCOPED_TRACE (std::to_string (id) + (moving ? " moving" : " still"));
            Player cached (id), uncached (id);
            uncached->setCachesEnabled (false);
            playSwept (cached, moving);
            playSwept (uncached, moving);
            EXPECT_EQ (cached.left, uncached.left);
            EXPECT_EQ (cached.right, uncached.right);
        }
}

// The wide registers bundle groups in pairs (an odd one alone) and must not
// change a voice by a bit; Satin Keys' voices are grouped the same way.
TEST (Synthesisers, WideAndBaselineLanesAreBitIdentical)
{
    if (! Player (55)->setWideLanes (true))
        GTEST_SKIP() << "this build or processor has no wide lanes";
    for (const int id : { 55, 57, 59 })
        for (const bool moving : { false, true })
        {
            SCOPED_TRACE (std::to_string (id) + (moving ? " moving" : " still"));
            Player wide (id), baseline (id);
            ASSERT_TRUE (baseline->setWideLanes (false));
            for (auto* player : { &wide, &baseline })
            {
                // Four groups, then five with three cut-off voices fading, then
                // three once four notes have died away.
                for (int n = 0; n < 13; ++n)
                    (*player)->noteOn (40 + 3 * n, 0.4f + 0.04f * (float) n);
                player->run (2000);
                for (int n = 0; n < 3; ++n)
                    (*player)->noteOn (40 + 3 * n, 0.9f);
                player->run (2000);
                for (int n = 9; n < 13; ++n)
                    (*player)->noteOff (40 + 3 * n);
                player->run (48000);
                playSwept (*player, moving);
            }
            EXPECT_EQ (wide.left, baseline.left);
            EXPECT_EQ (wide.right, baseline.right);
        }
}
