// Beat Current and Depth Charge, measured from what they play.
#include "tests/engines/instrument/InstrumentHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

using qortest::Player;

TEST (BeatCurrent, EachGeneralMidiNoteTriggersItsSoundAndTheRestAreSilent)
{
    // Note to sound; -1 where the kit has nothing.
    auto soundOf = [] (int note) {
        switch (note)
        {
            case 35: case 36: return 0;
            case 37: case 38: case 40: return 1;
            case 42: case 44: return 2;
            case 46: return 3;
            case 39: return 4;
            case 41: case 43: case 45: case 47: case 48: case 50: return 5;
            case 49: case 51: case 52: case 53: case 55: case 57: case 59: return 6;
            case 56: return 7;
            default: return -1;
        }
    };
    for (int note = 0; note < 128; ++note)
    {
        SCOPED_TRACE (note);
        Player player (61);
        player->noteOn (note, 1.0f);
        player.runSeconds (0.05);
        const int sound = soundOf (note);
        if (sound < 0)
        {
            EXPECT_EQ (player->soundingVoices(), 0);
            EXPECT_EQ (qortest::peak (player.left, 0, player.frames()), 0.0);
        }
        else
        {
            ASSERT_EQ (player->soundingVoices(), 1);
            EXPECT_EQ (player->voice (0).drumSound, sound);
            EXPECT_GT (qortest::peak (player.left, 0, player.frames()), 0.01);
        }
    }
}

TEST (BeatCurrent, AClosedHatChokesTheOpenHat)
{
    for (const int closing : { 42, 44 })
    {
        Player player (61);
        player->noteOn (46, 1.0f);
        player.runSeconds (0.05);
        player->noteOn (closing, 1.0f);
        int openVoices = 0;
        for (int v = 0; v < 16; ++v)
            openVoices += player->voice (v).drumSound == 3 ? 1 : 0;
        EXPECT_EQ (openVoices, 0);
        EXPECT_EQ (player->soundingVoices(), 1);
    }
}

TEST (BeatCurrent, AHitLastsFifteenDecayScalesAndIgnoresItsNoteOff)
{
    struct Case
    {
        float decay, tail;
    };
    for (const auto& c : { Case { 0.6f, 0.5f }, Case { 0.01f, 0.05f }, Case { 0.2f, 2.0f } })
    {
        Player player (61);
        player.set ("decay", c.decay).set ("tail", c.tail);
        player->noteOn (38, 1.0f);
        player->noteOff (38);
        player->noteOn (54, 1.0f); // nothing
        const double lasts = std::max (15.0 * (c.tail + 0.5) * c.decay, 0.1);
        player.runSeconds (lasts - 0.002);
        EXPECT_EQ (player->soundingVoices(), 1) << lasts;
        player.runSeconds (0.004);
        EXPECT_EQ (player->soundingVoices(), 0) << lasts;
    }
}

TEST (BeatCurrent, TomsFollowTheirNoteAndTheKitFollowsItsPitch)
{
    // After the strike's sweep a tom sounds the note three semitones above its own.
    for (const int note : { 41, 45, 50 })
    {
        Player player (61);
        player->noteOn (note, 1.0f);
        player.runSeconds (0.5);
        const double expected = qortest::noteHz (note + 3);
        EXPECT_NEAR (qortest::cents (qortest::measureFrequency (player.left, 9600, 9600, expected, 48000.0), expected), 0.0, 2.0) << note;
    }
    // The kick settles at 48 Hz times the kit pitch ratio.
    for (const float pitch : { 0.0f, 12.0f, -7.0f })
    {
        Player player (61);
        player.set ("pitch", pitch).set ("decay", 2.0f);
        player->noteOn (36, 1.0f);
        player.runSeconds (0.6);
        const double expected = 48.0 * std::pow (2.0, pitch / 12.0);
        EXPECT_NEAR (qortest::cents (qortest::measureFrequency (player.left, 9600, 19200, expected, 48000.0), expected), 0.0, 3.0) << pitch;
    }
}

TEST (BeatCurrent, TheAttackFadesIn)
{
    Player player (61);
    player.set ("attack", 0.01f).set ("tone", 0.0f);
    player->noteOn (36, 1.0f);
    player.run (1);
    EXPECT_EQ (player.left[0], 0.0f);
    player.runSeconds (0.02);
    // The kick's first hundredth of a second, weighted by t / attack, is quieter than the next.
    EXPECT_LT (qortest::rms (player.left, 0, 120), 0.5 * qortest::rms (player.left, 480, 120));
}

namespace
{
// Runs of random lengths (one frame to several stretches), each with still
// controls that change from run to run, and between runs notes that start
// voices, restart them (their cut copies fade), flood the kit past its sixteen
// voices, choke the open hat, and now and then stop everything. By runs or
// frame by frame, the same calls in the same order.
void playKit (Player& player, bool byRuns, float decay, float tail)
{
    std::mt19937 random (61);
    player.set ("decay", decay).set ("tail", tail);
    const int total = (int) (player.sampleRate * 0.6);
    while (player.frames() < total)
    {
        const int length = 1 + (int) (random() % 200) * (random() % 3 == 0 ? 3 : 1);
        const int start = player.frames();
        if (byRuns)
        {
            player.left.resize ((size_t) (start + length));
            player.right.resize ((size_t) (start + length));
            player->processFrames (player.left.data() + start, player.right.data() + start, length, player.parameters.data());
        }
        else
            player.run (length);

        const unsigned event = random() % 12;
        if (event < 6)
            player->noteOn (35 + (int) (random() % 25), 0.2f + 0.1f * (float) (random() % 9));
        else if (event == 6)
            for (int n = 0; n < 19; ++n)
                player->noteOn (35 + n, 0.8f);
        else if (event == 7)
            player->noteOn (42, 1.0f);
        else if (event == 8 && random() % 4 == 0)
            player->allNotesOff();
        else if (event == 9)
            player.set ("pitch", (float) (random() % 25) - 12.0f).set ("tone", 0.1f * (float) (random() % 11));
        else if (event == 10)
            player.set ("attack", 0.001f + 0.004f * (float) (random() % 3)).set ("body", 0.1f * (float) (random() % 11));
    }
}
} // namespace

// Runs of still controls take the voices a stretch of frames at a time, the
// frames side by side; they must give the bits of frame-by-frame processing,
// in the baseline lanes and the wide ones, with hits ending inside stretches
// (short decays), cut voices fading out, and at rates from 8 to 384 kHz.
TEST (BeatCurrent, RunsGiveTheBitsOfFrameByFrameBaselineAndWide)
{
    struct Case
    {
        double rate;
        float decay, tail;
    };
    for (const Case c : { Case { 48000.0, 0.6f, 0.5f }, Case { 48000.0, 0.01f, 0.05f }, Case { 8000.0, 0.01f, 0.05f },
                          Case { 384000.0, 0.02f, 0.05f }, Case { 96000.0, 12.0f, 2.0f } })
    {
        SCOPED_TRACE (std::to_string (c.rate) + " Hz, decay " + std::to_string (c.decay));
        Player frames (61, c.rate), baseline (61, c.rate), wide (61, c.rate);
        ASSERT_TRUE (baseline->setWideLanes (false));
        const bool hasWide = wide->setWideLanes (true);
        playKit (frames, false, c.decay, c.tail);
        playKit (baseline, true, c.decay, c.tail);
        EXPECT_EQ (frames.left, baseline.left);
        EXPECT_EQ (frames.right, baseline.right);
        if (hasWide)
        {
            playKit (wide, true, c.decay, c.tail);
            EXPECT_EQ (frames.left, wide.left);
            EXPECT_EQ (frames.right, wide.right);
        }
        // The pattern sounds: it is not silence that matches.
        EXPECT_GT (qortest::peak (frames.left, 0, frames.frames()), 0.01);
    }
}

TEST (DepthCharge, WithoutDropOrClickASaturatedSineAtTheTunedPitch)
{
    for (const float tune : { 0.0f, -12.0f, 7.0f })
    {
        Player player (62);
        player.set ("drop", 0.0f).set ("click", 0.0f).set ("pitch", tune).set ("sustain", 1.0f);
        player->noteOn (45, 1.0f);
        player.runSeconds (0.6);
        const double expected = qortest::noteHz (45 + tune);
        EXPECT_NEAR (qortest::cents (qortest::measureFrequency (player.left, 4800, player.frames() - 4800, expected, 48000.0), expected), 0.0, 1.0) << tune;
    }
}

TEST (DepthCharge, ThePitchDropLandsOnTheNoteInItsTime)
{
    for (const float decay : { 0.05f, 0.2f })
    {
        Player player (62);
        player.set ("drop", 12.0f).set ("dropdecay", decay).set ("click", 0.0f).set ("drive", 0.0f).set ("sustain", 1.0f);
        player->noteOn (45, 1.0f);
        player.runSeconds (12.0 * decay + 0.3);
        // One decay time in: 12 / e semitones above; ten in: on the note.
        const auto noteAt = [&] (double seconds) {
            const int window = 960;
            const int at = (int) (seconds * 48000.0) - window / 2;
            const double guess = qortest::noteHz (45 + 12.0 * std::exp (-seconds / decay));
            return 12.0 * std::log2 (qortest::measureFrequency (player.left, at, window, guess, 48000.0) / 440.0) + 69.0;
        };
        EXPECT_NEAR (noteAt (decay), 45.0 + 12.0 / std::exp (1.0), 0.15) << decay;
        const int landed = (int) (10.0 * decay * 48000.0);
        const double hz = qortest::measureFrequency (player.left, landed, player.frames() - landed, qortest::noteHz (45), 48000.0);
        EXPECT_NEAR (qortest::cents (hz, qortest::noteHz (45)), 0.0, 1.0) << decay;
    }
}
