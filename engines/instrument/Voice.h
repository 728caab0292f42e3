#pragma once

#include <cstdint>

namespace qorsuite
{

enum class EnvelopeStage : int32_t
{
    Idle = 0,
    Attack = 1,
    Decay = 2,
    Sustain = 3,
    Release = 4
};

// One voice, whole; what the engine hands out when asked about a voice.
struct InstrumentVoice
{
    int32_t note = -1; // -1 when free
    EnvelopeStage stage = EnvelopeStage::Idle;
    int32_t drumSound = 0;
    bool gate = false;
    uint64_t stamp = 0;
    double pitch = 60.0; // as a MIDI note number
    double time = 0.0;   // seconds since the note started
    float velocity = 0.0f;
    float level = 0.0f;
    float feedback = 0.0f;
    float filterState1 = 0.0f;
    float filterState2 = 0.0f;
    float noiseLowpass = 0.0f;
    double phases[6] {}; // cycles, 0 to 1
};

namespace instrument
{

// Per-frame steps of the envelope, derived in double precision and applied in float.
struct EnvelopeCoefficients
{
    float attackStep = 0.0f;  // 1 / (attack sr): a linear rise
    float decayGain = 0.0f;   // 1 - e^(-6 / (decay sr)): about -52 dB of the distance per decay time
    float sustain = 0.0f;
    float releaseGain = 0.0f; // e^(-9 / (release sr)): about -78 dB per release time
};

// The sixteen playable voices and four fading copies of voices that a new note
// cut off, stored field by field so that four neighbouring slots compute side
// by side (Lanes.h). Slot 16 onwards are the fading copies.
struct VoiceBank
{
    static constexpr int voices = 16;
    static constexpr int slots = 20;
    static constexpr int firstFading = voices;

    alignas (32) double phases[6][slots];
    alignas (32) double pitch[slots];
    alignas (32) double time[slots];
    alignas (32) float velocity[slots];
    alignas (32) float level[slots];
    alignas (32) float feedback[slots];
    alignas (32) float filterState1[slots];
    alignas (32) float filterState2[slots];
    alignas (32) float noiseLowpass[slots];
    alignas (32) float fade[slots]; // fading copies: the remaining gain, 1 down to 0
    int32_t note[slots];
    int32_t stage[slots];
    int32_t drumSound[slots];
    bool gate[slots];
    uint64_t stamp[slots];
    uint32_t sounding = 0; // bit per slot whose note is not -1

    VoiceBank() noexcept
    {
        for (int v = 0; v < slots; ++v)
            clear (v);
    }

    bool isFree (int v) const noexcept { return note[v] < 0; }

    // Free: note -1, pitch 60, everything else 0.
    void clear (int v) noexcept
    {
        for (auto& phase : phases)
            phase[v] = 0.0;
        pitch[v] = 60.0;
        time[v] = 0.0;
        velocity[v] = level[v] = feedback[v] = 0.0f;
        filterState1[v] = filterState2[v] = noiseLowpass[v] = 0.0f;
        fade[v] = 0.0f;
        note[v] = -1;
        stage[v] = static_cast<int32_t> (EnvelopeStage::Idle);
        drumSound[v] = 0;
        gate[v] = false;
        stamp[v] = 0;
        sounding &= ~(1u << v);
    }

    void copy (int from, int to) noexcept
    {
        for (auto& phase : phases)
            phase[to] = phase[from];
        pitch[to] = pitch[from];
        time[to] = time[from];
        velocity[to] = velocity[from];
        level[to] = level[from];
        feedback[to] = feedback[from];
        filterState1[to] = filterState1[from];
        filterState2[to] = filterState2[from];
        noiseLowpass[to] = noiseLowpass[from];
        fade[to] = fade[from];
        note[to] = note[from];
        stage[to] = stage[from];
        drumSound[to] = drumSound[from];
        gate[to] = gate[from];
        stamp[to] = stamp[from];
        if (note[to] >= 0)
            sounding |= 1u << to;
        else
            sounding &= ~(1u << to);
    }

    void setNote (int v, int32_t newNote) noexcept
    {
        note[v] = newNote;
        sounding |= 1u << v;
    }

    InstrumentVoice read (int v) const noexcept
    {
        InstrumentVoice out;
        out.note = note[v];
        out.stage = static_cast<EnvelopeStage> (stage[v]);
        out.drumSound = drumSound[v];
        out.gate = gate[v];
        out.stamp = stamp[v];
        out.pitch = pitch[v];
        out.time = time[v];
        out.velocity = velocity[v];
        out.level = level[v];
        out.feedback = feedback[v];
        out.filterState1 = filterState1[v];
        out.filterState2 = filterState2[v];
        out.noiseLowpass = noiseLowpass[v];
        for (int k = 0; k < 6; ++k)
            out.phases[k] = phases[k][v];
        return out;
    }
};

} // namespace instrument
} // namespace qorsuite
