// Note handling: allocation and stealing, the monophonic note stack, and the
// per-frame voice loop that runs envelopes and the product's generator.
#include "engines/instrument/EngineFrame.h"
#include "engines/instrument/Lanes.h"

#include <algorithm>
#include <cmath>

namespace qorsuite
{

using namespace instrument;

namespace
{
bool isMonophonic (int32_t id) noexcept { return id == 56 || id == 62; }

// General MIDI drum notes 35 to 59 to the kit's sounds; -1 where the kit has none.
int drumSoundFor (int note) noexcept
{
    static constexpr int8_t map[25] = {
        0, 0,                 // 35, 36 kick
        1, 1, 4, 1,           // 37, 38 snare, 39 clap, 40 snare
        5, 2, 5, 2, 5, 3, 5,  // 41 tom, 42 closed hat, 43 tom, 44 pedal hat, 45 tom, 46 open hat, 47 tom
        5, 6, 5, 6, 6, 6, -1, // 48 tom, 49 cymbal, 50 tom, 51 to 53 cymbal, 54 none
        6, 7, 6, -1, 6,       // 55 cymbal, 56 bell, 57 cymbal, 58 none, 59 cymbal
    };
    return (note < 35 || note > 59) ? -1 : map[note - 35];
}

constexpr float centreGain = 0.70710677f; // sqrt (1/2)
} // namespace

void InstrumentEngine::fadeOut (int v) noexcept
{
    // Free voices, and voices already at level 0 outside product 61, have nothing left to hear and
    // get no fading copy.
    if (voices.isFree (v) || (voices.level[v] <= 0.0f && productId != 61))
        return;
    // A free fading slot, else the one closest to silence.
    int slot = VoiceBank::firstFading;
    // The first free fading slot wins; otherwise the slot with the smallest fade, with ties kept
    // by the earlier slot. For example, fades 0.8, 0.3, 0.5 and 0.3 in slots 16 to 19 pick slot
    // 17.
    for (int s = VoiceBank::firstFading; s < VoiceBank::slots; ++s)
    {
        if (voices.isFree (s))
        {
            slot = s;
            break;
        }
        if (voices.fade[s] < voices.fade[slot])
            slot = s;
    }
    // The copy carries the stage, level and phases. It closes the gate and restarts fade at 1, so
    // the note drops by cutFadeStep each frame until advanceSlot or renderGroups frees it.
    voices.copy (v, slot);
    voices.gate[slot] = false;
    voices.fade[slot] = 1.0f;
}

void InstrumentEngine::startVoice (int v, int note, float velocity) noexcept
{
    // The fading copy must be taken before clear wipes the slot's state.
    fadeOut (v);
    voices.clear (v);
    voices.setNote (v, note);
    voices.gate[v] = true;
    voices.stage[v] = static_cast<int32_t> (EnvelopeStage::Attack);
    voices.velocity[v] = velocity;
    voices.pitch[v] = static_cast<double> (note);
    voices.fade[v] = 1.0f;
    // Each note-on takes a larger stamp, so chooseVoice can find the oldest voice by its smallest
    // stamp.
    voices.stamp[v] = ++noteCounter;
}

int InstrumentEngine::chooseVoice (int note) const noexcept
{
    // A repeated note reuses its own voice rather than taking a second one.
    for (int v = 0; v < voiceCount; ++v)
        if (voices.note[v] == note)
            return v;
    for (int v = 0; v < voiceCount; ++v)
        if (voices.isFree (v))
            return v;

    // Steal: released voices before held ones, the oldest first.
    int chosen = 0;
    // Released voices are taken before held ones, and older before newer. For gates held,
    // released, released with stamps 5, 9, 3: v1 replaces v0 as the released one, then v2 replaces
    // v1 as older.
    for (int v = 1; v < voiceCount; ++v)
    {
        const bool releasedInstead = voices.gate[chosen] && ! voices.gate[v];
        const bool olderAlike = voices.gate[chosen] == voices.gate[v] && voices.stamp[v] < voices.stamp[chosen];
        if (releasedInstead || olderAlike)
            chosen = v;
    }
    return chosen;
}

void InstrumentEngine::noteOn (int note, float velocity) noexcept
{
    // Out-of-range notes and a non-finite velocity are dropped; a velocity of 0 or below is
    // handled as a note-off, and anything above 1 is clamped.
    if (note < 0 || note > 127 || ! std::isfinite (velocity))
        return;
    if (velocity <= 0.0f)
    {
        noteOff (note);
        return;
    }
    velocity = std::min (velocity, 1.0f);

    if (isMonophonic (productId))
    {
        monoNoteOn (note, velocity);
        return;
    }

    int drum = 0;
    if (productId == 61)
    {
        drum = drumSoundFor (note);
        if (drum < 0)
            return;
        // Notes 42 and 44 silence any voice playing sound 3, which the map gives to note 46. Each
        // is faded out, then freed.
        if (note == 42 || note == 44)
            for (int v = 0; v < voiceCount; ++v)
                if (! voices.isFree (v) && voices.drumSound[v] == 3)
                {
                    fadeOut (v);
                    voices.clear (v);
                }
    }

    const int v = chooseVoice (note);
    startVoice (v, note, velocity);
    // drumSound is set after startVoice because its clear resets it to 0.
    voices.drumSound[v] = drum;
}

void InstrumentEngine::monoNoteOn (int note, float velocity) noexcept
{
    // The note stack records stamp c + 1 for this note. In the fresh-voice branch, startVoice's
    // increment brings the counter to c + 2, and the voice's stamp is set to match.
    const uint64_t c = noteCounter;
    noteCounter = c + 1;
    noteStamps[(size_t) note] = c + 1;
    noteVelocities[(size_t) note] = velocity;

    // While voice 0 is held, a new note is legato: only the target note and the stamp change, and
    // renderMono glides pitch toward the new note.
    if (! voices.isFree (0) && voices.gate[0])
    {
        // Legato: the envelope, phases and gliding pitch carry on.
        voices.note[0] = note;
        voices.stamp[0] = c + 1;
    }
    else
    {
        startVoice (0, note, velocity);
        noteCounter = c + 2;
        voices.stamp[0] = c + 2;
    }
    // Velocity follows the newest note in both branches.
    voices.velocity[0] = velocity;
}

void InstrumentEngine::monoNoteOff (int note) noexcept
{
    // A stamp of 0 takes the note off the stack. Releasing a note that is not sounding changes
    // nothing else.
    noteStamps[(size_t) note] = 0;
    if (note != voices.note[0])
        return;

    // The newest held note is the one with the largest stamp. With 60 at stamp 4 and 64 at stamp 7
    // held, releasing the sounding 67 returns voice 0 to 64 at its own velocity.
    int newest = -1;
    for (int k = 0; k < 128; ++k)
        if (noteStamps[(size_t) k] != 0 && (newest < 0 || noteStamps[(size_t) k] > noteStamps[(size_t) newest]))
            newest = k;
    if (newest >= 0)
    {
        voices.note[0] = newest;
        voices.velocity[0] = noteVelocities[(size_t) newest];
        return;
    }
    // Release begins only once no note is left held.
    voices.gate[0] = false;
    voices.stage[0] = static_cast<int32_t> (EnvelopeStage::Release);
}

void InstrumentEngine::noteOff (int note) noexcept
{
    // Product 61 ignores note-off, so its voices run until the envelope ends.
    if (note < 0 || note > 127 || productId == 61)
        return;
    if (isMonophonic (productId))
    {
        monoNoteOff (note);
        return;
    }
    for (int v = 0; v < voiceCount; ++v)
    {
        if (voices.note[v] == note)
        {
            voices.gate[v] = false;
            voices.stage[v] = static_cast<int32_t> (EnvelopeStage::Release);
        }
    }
}

void InstrumentEngine::allNotesOff() noexcept
{
    // The fading slots are cleared too, along with the note stack, the counter and the output
    // lowpass memory.
    for (int v = 0; v < VoiceBank::slots; ++v)
        voices.clear (v);
    noteStamps.fill (0);
    noteVelocities.fill (0.0f);
    noteCounter = 0;
    outputLowpass[0] = outputLowpass[1] = 0.0f;
}

// Envelope and fade of one slot for this frame; false when it has just been freed.
bool InstrumentEngine::advanceSlot (int v, const Frame& frame) noexcept
{
    // A false return from advanceEnvelope means the envelope has finished, so the slot is freed.
    if (! advanceEnvelope (voices.stage[v], voices.level[v], frame.envelope))
    {
        voices.clear (v);
        return false;
    }
    // Only fading slots lose cutFadeStep per frame, and they are freed once the fade reaches 0.
    if (v >= VoiceBank::firstFading)
    {
        voices.fade[v] -= cutFadeStep;
        if (voices.fade[v] <= 0.0f)
        {
            voices.clear (v);
            return false;
        }
    }
    return true;
}

InstrumentEngine::Doubles InstrumentEngine::groupFrequencies (int first) noexcept
{
    // The rule is 440 · 2^((t − 69) / 12) Hz, capped at 0.44 of the rate. For t = 81 this gives
    // 880 Hz; at 44100 the cap is 19404 Hz. Each four-slot group keeps its own cache.
    const Doubles pitchAndBend = loadDoubles (&voices.pitch[first]) + bendSemitones;
    return groupCaches[first / laneCount].frequency.get (pitchAndBend, cachesEnabled, [this] (const Doubles& t) {
        return minimum (440.0 * exp2Lanes ((t - 69.0) / 12.0), doubles (0.44 * sampleRate));
    });
}

double InstrumentEngine::voiceFrequency (int v) noexcept
{
    const double t = voices.pitch[v] + bendSemitones;
    // Only slot 0 goes through the single-value monoFrequency cache; other slots compute directly.
    if (v != 0)
        return std::min (440.0 * std::exp2 ((t - 69.0) / 12.0), 0.44 * sampleRate);
    return monoFrequency.get (t, cachesEnabled, [this] (double key) { return std::min (440.0 * std::exp2 ((key - 69.0) / 12.0), 0.44 * sampleRate); });
}

// Stereo gains of four voices from their positions q (-1 left to 1 right).
const InstrumentEngine::StereoGains& InstrumentEngine::placementGains (int first, const Frame& frame) noexcept
{
    const float spread = productId == 55 ? frame.p[14] : 0.0f;
    // The key pairs the four notes with the spread, so cached gains are reused while both stay
    // unchanged.
    const PlacementKey key { loadInts (&voices.note[first]), floats (spread) };
    return groupCaches[first / laneCount].placement.get (key, cachesEnabled, [this] (const PlacementKey& k) {
        StereoGains gains;
        for (int l = 0; l < laneCount; ++l)
        {
            // Regent Poly spreads chord notes over up to 70 % of the field;
            // Satin Keys places low keys left and high keys right.
            const float q = productId == 55 ? (static_cast<float> (k.notes[l] % 7) / 3.0f - 1.0f) * k.spread[l] * 0.7f
                                            : static_cast<float> (k.notes[l] - 60) * 0.25f / 60.0f;
            // Equal power: left² + right² = 1 for any q in −1 to 1. For product 59, note 120 gives
            // q = 0.25, so left ≈ 0.612 and right ≈ 0.791.
            gains.left[l] = std::sqrt ((1.0f - q) * 0.5f);
            gains.right[l] = std::sqrt ((1.0f + q) * 0.5f);
        }
        return gains;
    });
}

void InstrumentEngine::renderGroups (const Frame& frame, float& left, float& right) noexcept
{
    Group groups[maxGroups];
    int count = 0;
    for (int first = 0; first < VoiceBank::slots; first += laneCount)
    {
        // Each group covers four slots, with their sounding bits as its lane mask; a group with no
        // bit set is skipped.
        unsigned lanes = (voices.sounding >> first) & 15u;
        if (lanes == 0)
            continue;
        // (A polyphonic voice's pitch is its note from its note-on on: nothing to update.)
        Ints stage = loadInts (&voices.stage[first]);
        Floats level = loadFloats (&voices.level[first]);
        // Masking by lanes keeps free lanes from being counted as ended.
        unsigned ended = advanceEnvelopes (stage, level, frame.envelope) & lanes;
        store (&voices.stage[first], stage);
        store (&voices.level[first], level);
        if (first >= VoiceBank::firstFading)
        {
            const Floats fade = loadFloats (&voices.fade[first]) - cutFadeStep;
            // The select leaves free lanes' fade untouched.
            store (&voices.fade[first], select (floatMask (lanes), fade, loadFloats (&voices.fade[first])));
            const Ints faded = fade <= 0.0f;
            ended |= lanes & laneBits (faded);
        }
        // Each ended lane is cleared in turn, lowest bit first.
        for (unsigned bits = ended; bits != 0; bits &= bits - 1)
            voices.clear (first + __builtin_ctz (bits));
        lanes &= ~ended;
        if (lanes != 0)
            groups[count++] = { first, lanes, loadFloats (&voices.level[first]) };
    }
    if (count == 0)
        return;

    Floats samples[maxGroups] {};
    switch (productId)
    {
        case 55: regentPoly (groups, count, frame, samples); break;
        case 57: carrierQuartz (groups, count, frame, samples); break;
        case 58: spectraSkyline (groups, count, frame, samples); break;
        case 59: satinKeys (groups, count, frame, samples); break;
        case 60: gearworkManor (groups, count, frame, samples); break;
        default: break;
    }

    Floats sumLeft {}, sumRight {};
    for (int i = 0; i < count; ++i)
    {
        const int first = groups[i].first;
        Floats s = samples[i] * groups[i].level * loadFloats (&voices.velocity[first]) * loadFloats (&voices.fade[first]);
        // Lanes outside the mask are zeroed, since the generator computes all four lanes.
        s = select (floatMask (groups[i].lanes), s, Floats {});
        if (productId == 55 || productId == 59)
        {
            const auto& gains = placementGains (first, frame);
            sumLeft += s * gains.left;
            sumRight += s * gains.right;
        }
        else if (productId == 60)
        {
            sumLeft += s * frame.organLeft;
            sumRight += s * frame.organRight;
        }
        else
        {
            sumLeft += s * centreGain;
            sumRight += s * centreGain;
        }
        const Doubles time = loadDoubles (&voices.time[first]);
        // Time advances only in lanes that are still live.
        store (&voices.time[first], select (doubleMask (groups[i].lanes), time + inverseRate, time));
    }
    left = sum (sumLeft);
    right = sum (sumRight);
}

void InstrumentEngine::renderMono (const Frame& frame, float& left, float& right) noexcept
{
    const float glide = frame.p[productId == 56 ? 11 : 8];
    // This is a one-pole glide step. For g = 0.1 s at 48000, 1 − e^(−1/4800) ≈ 0.000208 per frame,
    // which covers about 63 % of the distance in 0.1 s.
    const double glideStep = glide > 0.0f ? glideGain.get (glide, cachesEnabled, [this] (float g) { return 1.0 - std::exp (-1.0 / (g * sampleRate)); }) : 0.0;

    // The loop visits every sounding slot, fading copies included, lowest first.
    for (uint32_t remaining = voices.sounding; remaining != 0; remaining &= remaining - 1)
    {
        const int v = __builtin_ctz (remaining);
        const auto target = static_cast<double> (voices.note[v]);
        if (glide > 0.0f)
            voices.pitch[v] += (target - voices.pitch[v]) * glideStep;
        else
            voices.pitch[v] = target;
        // Pitch is moved before advanceSlot. A slot freed there produces no sample and gets no
        // time step.
        if (! advanceSlot (v, frame))
            continue;

        float s = productId == 56 ? soloWire (v, frame) : depthCharge (v, frame);
        s = s * voices.level[v] * voices.velocity[v] * voices.fade[v];
        left += s * centreGain;
        right += s * centreGain;
        voices.time[v] += inverseRate;
    }
}

} // namespace qorsuite
