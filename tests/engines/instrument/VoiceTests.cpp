// Note handling shared by every instrument: allocation, stealing, the
// monophonic stack, envelope, bend, and input that is out of range.
#include "tests/engines/instrument/InstrumentHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using qorsuite::EnvelopeStage;
using qorsuite::InstrumentEngine;
using qortest::Player;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Carrier Quartz with its modulators silent is one sine per voice: clean to measure.
Player pureSines (double rate = 48000.0)
{
    Player player (57, rate);
    player.set ("index2", 0.0f).set ("index3", 0.0f).set ("index4", 0.0f).set ("feedback", 0.0f);
    return player;
}

int voiceOf (InstrumentEngine& engine, int note)
{
    for (int v = 0; v < InstrumentEngine::voiceCount; ++v)
        if (engine.voice (v).note == note)
            return v;
    return -1;
}
} // namespace

TEST (InstrumentVoices, SilentBeforePrepareAndWithoutNotes)
{
    InstrumentEngine engine (55);
    engine.noteOn (60, 1.0f);
    float l = 1.0f, r = 1.0f;
    engine.processSample (l, r, nullptr);
    EXPECT_EQ (l, 0.0f);
    EXPECT_EQ (r, 0.0f);

    Player player (55);
    player.runSeconds (0.1);
    EXPECT_EQ (qortest::peak (player.left, 0, player.frames()), 0.0);
    EXPECT_EQ (player->soundingVoices(), 0);
}

TEST (InstrumentVoices, PitchBendIsClampedAndNonFiniteIsZero)
{
    struct Case
    {
        float in;
        double stored;
    };
    const Case cases[] = { { 1.5f, 1.5 }, { -2.0f, -2.0 }, { 100.0f, 48.0 }, { -60.0f, -48.0 }, { notANumber, 0.0 }, { infinity, 0.0 }, { -infinity, 0.0 } };
    InstrumentEngine engine (55);
    engine.prepare (48000.0, 64);
    for (const auto& c : cases)
    {
        engine.pitchBend (7.0f);
        engine.pitchBend (c.in);
        EXPECT_EQ (engine.bend(), c.stored) << c.in;
    }
}

TEST (InstrumentVoices, NotesTakeVoicesInOrderAndRepeatsRestartTheirVoice)
{
    Player player (55);
    for (int i = 0; i < 5; ++i)
        player->noteOn (60 + i, 0.5f);
    for (int i = 0; i < 5; ++i)
    {
        const auto v = player->voice (i);
        EXPECT_EQ (v.note, 60 + i);
        EXPECT_TRUE (v.gate);
        EXPECT_EQ (v.stamp, (uint64_t) i + 1);
        EXPECT_EQ (v.stage, EnvelopeStage::Attack);
    }
    player.runSeconds (0.2);
    ASSERT_GT (player->voice (2).level, 0.5f);

    // The same note again: the same voice, from Attack at level 0, with a new stamp.
    player->noteOn (62, 0.9f);
    const auto again = player->voice (2);
    EXPECT_EQ (again.note, 62);
    EXPECT_EQ (again.stage, EnvelopeStage::Attack);
    EXPECT_EQ (again.level, 0.0f);
    EXPECT_EQ (again.velocity, 0.9f);
    EXPECT_EQ (again.stamp, 6u);
    EXPECT_EQ (player->soundingVoices(), 5);

    // A freed voice 0 is taken before the later free voices.
    player->noteOff (60);
    player.set ("release", 0.005f);
    player.runSeconds (0.05);
    ASSERT_EQ (player->voice (0).note, -1);
    player->noteOn (80, 0.5f);
    EXPECT_EQ (player->voice (0).note, 80);
}

TEST (InstrumentVoices, StealingTakesTheOldestReleasedVoiceThenTheOldestHeld)
{
    struct Case
    {
        const char* name;
        std::vector<int> released; // notes released before the seventeenth arrives
        int stolenNote;
    };
    const Case cases[] = {
        { "all held: the oldest", {}, 40 },
        { "one released: that one", { 47 }, 47 },
        { "two released: the older of them", { 52, 45 }, 45 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Player player (55);
        player.set ("release", 8.0f); // released voices keep sounding
        for (int i = 0; i < 16; ++i)
        {
            player->noteOn (40 + i, 0.7f);
            player.run (10);
        }
        for (const int note : c.released)
        {
            player->noteOff (note);
            player.run (10);
        }
        const int victim = voiceOf (*player, c.stolenNote);
        ASSERT_GE (victim, 0);
        player->noteOn (90, 0.7f);
        EXPECT_EQ (player->voice (victim).note, 90);
        EXPECT_EQ (voiceOf (*player, c.stolenNote), -1);
        EXPECT_EQ (player->soundingVoices(), 16);
        EXPECT_EQ (player->fadingVoices(), 1);
    }
}

// A stolen voice fades out over the stated time instead of stopping dead: the
// difference between playing it and never having played it shows its tail.
TEST (InstrumentVoices, AStolenVoiceFadesOutWithoutAClick)
{
    const int stealAt = 24109; // a quarter period past a zero crossing of the 110 Hz victim: a peak
    const auto play = [&] (bool withVictim) {
        Player player = pureSines();
        if (withVictim)
            player->noteOn (45, 1.0f);
        for (int i = 1; i < 16; ++i)
            player->noteOn (45 + 2 * i, 1.0f);
        player.run (stealAt);
        player->noteOn (100, 1.0f);
        player.run (4800);
        return player.left;
    };
    const auto with = play (true);
    const auto without = play (false);
    std::vector<float> victim (with.size());
    for (size_t i = 0; i < with.size(); ++i)
        victim[i] = with[i] - without[i];

    double steadyStep = 0.0, fadeStep = 0.0;
    for (int i = stealAt - 4800; i < stealAt - 1; ++i)
        steadyStep = std::max (steadyStep, (double) std::fabs (victim[(size_t) i + 1] - victim[(size_t) i]));
    const int fadeFrames = (int) std::ceil (InstrumentEngine::cutFadeSeconds * 48000.0);
    for (int i = stealAt - 1; i < stealAt + fadeFrames + 4; ++i)
        fadeStep = std::max (fadeStep, (double) std::fabs (victim[(size_t) i + 1] - victim[(size_t) i]));
    const double amplitude = qortest::peak (victim, stealAt - 4800, 4800);
    ASSERT_GT (amplitude, 0.01);
    // A dead stop would step by up to the whole amplitude in one sample.
    EXPECT_LT (fadeStep, steadyStep + 1.5 * amplitude / fadeFrames);
    EXPECT_LT (qortest::peak (victim, stealAt + fadeFrames + 8, 2000), 1e-5) << "gone after the fade";
}

TEST (InstrumentVoices, ReleaseFollowsTheReleaseTime)
{
    for (const float release : { 0.05f, 0.3f, 1.2f })
    {
        SCOPED_TRACE (release);
        Player player = pureSines();
        player.set ("release", release).set ("sustain", 1.0f);
        player->noteOn (81, 1.0f);
        player.runSeconds (0.2);
        const int off = player.frames();
        player->noteOff (81);
        EXPECT_EQ (player->voice (0).stage, EnvelopeStage::Release);
        player.runSeconds (release * 1.5);

        // Short enough that the decay within a window stays small, a few periods long.
        const int window = std::min (480, (int) (release * 48000.0 / 15.0));
        const double before = qortest::rms (player.left, off - window, window);
        // e^(-9 t / release): -26 dB a third of the way, -52 dB two thirds.
        for (const double part : { 1.0 / 3.0, 2.0 / 3.0 })
        {
            const int centre = off + (int) (part * release * 48000.0);
            const double expected = -9.0 * part * 20.0 / std::log (10.0);
            EXPECT_NEAR (qortest::decibels (qortest::rms (player.left, centre - window / 2, window) / before), expected, 1.5) << part;
        }
        // Freed once below -100 dB: ln (1e5) / 9 of the release time (float steps may
        // take a little longer), then silent but for the output smoothing's last drops.
        const double freeAfter = std::log (1.0e5) / 9.0 * release * 1.01;
        EXPECT_EQ (player->voice (0).note, -1);
        EXPECT_LT (qortest::peak (player.left, off + (int) (freeAfter * 48000.0) + 10, (int) (0.2 * release * 48000.0)), 1e-9);
    }
}

TEST (InstrumentVoices, EnvelopeStagesAndTimes)
{
    struct Case
    {
        float attack, decay, sustain;
    };
    // The first decays so slowly that a float step stalls short of the sustain level.
    const Case cases[] = { { 0.001f, 0.05f, 0.5f }, { 0.1f, 0.3f, 0.0f }, { 0.02f, 1.0f, 0.8f }, { 0.005f, 12.0f, 0.3f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attack);
        Player player = pureSines();
        player.set ("attack", c.attack).set ("decay", c.decay).set ("sustain", c.sustain);
        player->noteOn (60, 1.0f);
        // A linear rise: half-way at half the attack time.
        player.run ((int) std::lround (c.attack * 48000.0 * 0.5));
        EXPECT_NEAR (player->voice (0).level, 0.5f, 0.01f);
        EXPECT_EQ (player->voice (0).stage, EnvelopeStage::Attack);
        player.run ((int) std::lround (c.attack * 48000.0 * 0.5) + 2);
        EXPECT_EQ (player->voice (0).stage, EnvelopeStage::Decay);
        // e^(-6 t / decay) of the way down to sustain.
        player.run ((int) std::lround (c.decay * 48000.0 / 6.0));
        EXPECT_NEAR (player->voice (0).level, c.sustain + (1.0f - c.sustain) * std::exp (-1.0f), 0.01f);
        player.runSeconds (c.decay * 3.0);
        EXPECT_EQ (player->voice (0).stage, EnvelopeStage::Sustain);
        EXPECT_EQ (player->voice (0).level, c.sustain);
        // Sustain follows the control while held; a sustain of 0 stays allocated.
        EXPECT_EQ (player->soundingVoices(), 1);
    }
}

TEST (InstrumentVoices, BadNotesAndVelocitiesAreIgnoredOrClamped)
{
    Player player (55);
    for (const int note : { -1, 128, 1000, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() })
        player->noteOn (note, 0.8f);
    for (const float velocity : { notANumber, infinity, -infinity })
        player->noteOn (60, velocity);
    EXPECT_EQ (player->soundingVoices(), 0);
    for (const int note : { -1, 128, 60, 1000 })
        player->noteOff (note); // note-offs without notes change nothing
    EXPECT_EQ (player->soundingVoices(), 0);
    EXPECT_EQ (player->notesCounted(), 0u);

    // Velocity 0 or below is a note-off; above 1 plays as 1.
    player->noteOn (0, 2.0f);
    player->noteOn (127, 1.0f);
    EXPECT_EQ (player->voice (0).velocity, 1.0f);
    EXPECT_EQ (player->voice (1).velocity, 1.0f);
    player->noteOn (127, 0.0f);
    EXPECT_EQ (player->voice (1).stage, EnvelopeStage::Release);
    player->noteOn (0, -0.5f);
    EXPECT_EQ (player->voice (0).stage, EnvelopeStage::Release);
}

// Floods, extremes and cuts at every product: output finite and bounded, and
// every voice free once all is released.
TEST (InstrumentVoices, FloodsExtremesAndAllNotesOffLeaveNoHungNote)
{
    for (const int id : { 55, 56, 57, 58, 59, 60, 61, 62 })
    {
        SCOPED_TRACE (id);
        Player player (id);
        // Short releases; drum hits end on their own, after 15 decay scales.
        if (id == 61)
            player.set ("decay", 0.01f);
        else
            player.set ("release", 0.05f);
        for (int i = 0; i < 1000; ++i)
            player->noteOn ((i * 37) % 128, (float) (i % 10 + 1) / 10.0f);
        player->pitchBend (48.0f);
        player.runSeconds (0.05);
        player->pitchBend (-48.0f);
        player.runSeconds (0.05);
        EXPECT_LE (player->soundingVoices(), 16);

        // All notes off in the middle of a release silences at once.
        for (int note = 0; note < 128; ++note)
            player->noteOff (note);
        player.run (100);
        player->allNotesOff();
        EXPECT_EQ (player->soundingVoices() + player->fadingVoices(), 0);
        const int cut = player.frames();
        player.run (10);
        EXPECT_EQ (qortest::peak (player.left, cut, 10), 0.0);

        // Released notes end within their release; nothing hangs.
        player->pitchBend (0.0f);
        for (int note = 20; note < 110; note += 5)
            player->noteOn (note, 1.0f);
        player.runSeconds (0.1);
        for (int note = 20; note < 110; note += 5)
            player->noteOff (note);
        player.runSeconds (0.5);
        EXPECT_EQ (player->soundingVoices() + player->fadingVoices(), 0);

        for (size_t i = 0; i < player.left.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (player.left[i]) && std::isfinite (player.right[i])) << i;
            ASSERT_LT (std::fabs (player.left[i]), 4.0f) << i;
        }
    }
}

TEST (InstrumentVoices, NonFiniteParametersPlayAsTheDefaultsAndHugeOnesClamp)
{
    for (const int id : { 55, 56, 57, 58, 59, 60, 61, 62 })
    {
        SCOPED_TRACE (id);
        Player expected (id), actual (id);
        for (int i = 0; i < expected.descriptor.count; ++i)
        {
            const auto& row = expected.descriptor.rows[i];
            const float given[] = { notANumber, infinity, -infinity, 1.0e30f, -1.0e30f };
            const float meant[] = { row.defaultValue, row.defaultValue, row.defaultValue, row.max, row.min };
            actual.parameters[(size_t) i] = given[i % 5];
            expected.parameters[(size_t) i] = meant[i % 5];
        }
        for (auto* player : { &expected, &actual })
        {
            (*player)->noteOn (id == 61 ? 38 : 60, 0.8f);
            (*player)->noteOn (id == 61 ? 42 : 67, 0.6f);
            player->runSeconds (0.05);
        }
        EXPECT_EQ (actual.left, expected.left);
        EXPECT_EQ (actual.right, expected.right);
        EXPECT_GT (qortest::peak (actual.left, 0, actual.frames()), 0.0);
    }
}

TEST (InstrumentVoices, RatesFrom8To384kHzStayFiniteAndInTune)
{
    for (const double rate : { 8000.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        Player player = pureSines (rate);
        player->noteOn (69, 1.0f);
        player.runSeconds (0.6);
        for (const float x : player.left)
            ASSERT_TRUE (std::isfinite (x));
        const int from = (int) (0.1 * rate);
        EXPECT_NEAR (qortest::cents (qortest::measureFrequency (player.left, from, player.frames() - from, 440.0, rate), 440.0), 0.0, 1.0);
    }
    // A rate that cannot be used runs at 48 kHz.
    for (const double rate : { 0.0, -44100.0, 7999.0, (double) notANumber })
    {
        InstrumentEngine engine (55);
        engine.prepare (rate, 512);
        EXPECT_EQ (engine.rate(), 48000.0);
    }
}

TEST (MonoVoice, LegatoGlidesWithoutRetriggerAndReturnsToTheHeldNote)
{
    Player player (56);
    player.set ("glide", 0.1f).set ("sub", 0.0f);
    player->noteOn (60, 0.8f);
    player.runSeconds (0.3);
    const float levelBefore = player->voice (0).level;
    const auto stampBefore = player->voice (0).stamp;

    player->noteOn (64, 0.6f); // E while C is held
    auto v = player->voice (0);
    EXPECT_EQ (v.note, 64);
    EXPECT_NE (v.stage, EnvelopeStage::Attack);
    EXPECT_EQ (v.level, levelBefore);
    EXPECT_EQ (v.pitch, 60.0) << "the pitch glides from where it was";
    EXPECT_GT (v.stamp, stampBefore);
    EXPECT_EQ (v.velocity, 0.6f);
    EXPECT_EQ (player->fadingVoices(), 0);

    // One glide time later the pitch has gone 1 - 1/e of the way.
    const int legatoAt = player.frames();
    player.runSeconds (0.6);
    const int window = 1440;
    const int at = legatoAt + 4800 - window / 2;
    const double expectedNote = 60.0 + 4.0 * (1.0 - std::exp (-1.0));
    const double measured = qortest::measureFrequency (player.left, at, window, qortest::noteHz (expectedNote), 48000.0);
    EXPECT_NEAR (12.0 * std::log2 (measured / 440.0) + 69.0, expectedNote, 0.1);
    EXPECT_NEAR (player->voice (0).pitch, 64.0, 0.01);

    // The output never drops out at the legato change.
    const double steady = qortest::rms (player.left, legatoAt - 960, 960);
    for (int i = legatoAt; i < legatoAt + 4800; i += 240)
        EXPECT_GT (qortest::rms (player.left, i, 240), 0.5 * steady) << i - legatoAt;

    player->noteOff (64); // back to C, legato, with C's velocity
    v = player->voice (0);
    EXPECT_EQ (v.note, 60);
    EXPECT_TRUE (v.gate);
    EXPECT_EQ (v.velocity, 0.8f);
    player->noteOff (60);
    EXPECT_EQ (player->voice (0).stage, EnvelopeStage::Release);
    EXPECT_FALSE (player->voice (0).gate);
}

TEST (MonoVoice, ANoteAfterAllReleasedRetriggersWithoutGlide)
{
    Player player (56);
    player.set ("glide", 0.5f);
    player->noteOn (48, 1.0f);
    player.runSeconds (0.2);
    player->noteOff (48);
    player.runSeconds (0.05);
    ASSERT_EQ (player->voice (0).stage, EnvelopeStage::Release);
    player->noteOn (55, 0.7f);
    const auto v = player->voice (0);
    EXPECT_EQ (v.stage, EnvelopeStage::Attack);
    EXPECT_EQ (v.level, 0.0f);
    EXPECT_EQ (v.pitch, 55.0);
    // Each retrigger counts twice: the key's stamp, then the voice's.
    EXPECT_EQ (v.stamp, 4u);
    EXPECT_EQ (player->notesCounted(), 4u);
    EXPECT_EQ (player->heldStamp (55), 3u);
    // The release that was cut fades out on its own.
    EXPECT_EQ (player->fadingVoices(), 1);
    player.runSeconds (0.01);
    EXPECT_EQ (player->fadingVoices(), 0);
}

TEST (MonoVoice, ReleasingAnotherKeyLeavesTheSoundingNote)
{
    Player player (56);
    player->noteOn (60, 0.5f);
    player->noteOn (62, 0.5f);
    player->noteOn (64, 0.5f);
    player->noteOff (62); // not the sounding note: nothing moves
    EXPECT_EQ (player->voice (0).note, 64);
    player->noteOff (64); // back to the newest still held: 60
    EXPECT_EQ (player->voice (0).note, 60);
    EXPECT_TRUE (player->voice (0).gate);
}

// The modulation oscillator and the organ's wheels turn whether or not a note
// sounds, at the rate of the moment, and a bend retunes the wheels from its frame on.
TEST (InstrumentVoices, FreeRunningPartsKeepTurningWithoutNotes)
{
    Player player (55);
    player.set ("lforate", 5.0f);
    player.run (100000);
    player.set ("lforate", 0.3f);
    player.run (50000);
    const double expected = std::fmod (100000.0 * 5.0 / 48000.0 + 50000.0 * (double) 0.3f / 48000.0, 1.0);
    EXPECT_NEAR (player->modulationPhase(), expected, 1e-9);
    EXPECT_EQ (player->soundingVoices(), 0);

    Player organ (60);
    organ.run (70000);
    organ->pitchBend (12.0f);
    organ.run (30000);
    for (const int k : { 12, 81, 150 })
    {
        const double turns = 70000.0 * organ->noteFrequency (k) / 48000.0 + 30000.0 * organ->noteFrequency (k) * std::exp2 (1.0) / 48000.0;
        EXPECT_NEAR (organ->wheelPhase (k), turns - std::floor (turns), 1e-8) << k;
    }
}
