#pragma once

// The drum voices over a stretch of frames, the frames side by side in the
// lanes of F (four or eight floats), steady oscillators side by side in the
// lanes of P (their angles in A): each frame does exactly the arithmetic the
// voice does frame by frame (DrumBassModels.cpp), so the stretch keeps its
// bits. The serial parts (time, noise and its lowpass, phases, the fade) stay
// in order.
// Included by the baseline file and the AVX2 one.

#include "engines/instrument/EngineFrame.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace qorsuite
{
// The 32-bit xorshift (13, 17, 5) on a state or the lanes of a vector of
// them, and the noise value of a state, in -1..1.
template <typename U>
inline U nextState (U& s) noexcept
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}
// (Through a signed integer, the same value, which converts a register at a time.)
inline double noiseValue (uint32_t s) noexcept { return static_cast<double> (static_cast<int32_t> (s >> 8)) * 1.1920930e-07 - 1.0; }

namespace
{
// The six metal partials above their base.
constexpr double metalRatios[6] = { 1.0, 1.342, 1.791, 2.137, 2.641, 3.173 };

// The frequencies of a drum sound's oscillators that run at a steady
// frequency (kit ratio r), and how many there are.
inline int steadyOscillators (int sound, double r, double* frequency) noexcept
{
    const auto metal = [frequency] (double base) {
        for (int k = 0; k < 6; ++k)
            frequency[k] = base * metalRatios[k];
        return 6;
    };
    switch (sound)
    {
        case 1: // snare
            frequency[0] = 180.0 * r;
            frequency[1] = 330.0 * r;
            return 2;
        case 2: // closed hat
        case 3: // open hat
            return metal (3700.0 * r);
        case 6: // cymbal
            return metal (1290.0 * r);
        case 7: // bell
            frequency[0] = 540.0 * r;
            frequency[1] = 800.0 * r;
            frequency[2] = 1130.0 * r;
            return 3;
        default: // kick, clap and tom: none
            return 0;
    }
}

// Applies a lane function (expLanes, sinLanes) to count values, a register at a time.
template <typename F, typename Function>
inline void lanesInPlace (float* x, int count, Function function) noexcept
{
    for (int k = 0; k < count; k += (int) (sizeof (F) / sizeof (float)))
    {
        F v;
        std::memcpy (&v, x + k, sizeof v);
        v = function (v);
        std::memcpy (x + k, &v, sizeof v);
    }
}

template <typename F>
inline void expInPlace (float* x, int count) noexcept
{
    lanesInPlace<F> (x, count, [] (F v) { return instrument::expLanes (v); });
}

template <typename F>
inline void sinInPlace (float* x, int count) noexcept
{
    lanesInPlace<F> (x, count, [] (F v) { return instrument::sinLanes (v); });
}
} // namespace

// A stretch of frames: each sounding voice's times, noise and noise lowpass,
// then each voice over the stretch (its frames in the lanes of F, its steady
// oscillators in the lanes of P, their angles in A). U holds the noise
// generator's state in its first lane (a register whose shifts need no
// copies where the instructions allow it).
template <typename F, typename P, typename A, typename U>
void InstrumentEngine::drumStretchIn (const Frame& frame, int count, float* sums) noexcept
{
    using instrument::VoiceBank;
    int order[VoiceBank::slots], lasting[VoiceBank::slots];
    bool ends[VoiceBank::slots];
    int voicesNow = 0;
    for (uint32_t remaining = voices.sounding; remaining != 0; remaining &= remaining - 1)
        order[voicesNow++] = __builtin_ctz (remaining);

    auto& times = drumScratch.times;
    auto& noise = drumScratch.noise;
    auto& low = drumScratch.low;
    const float gain = frame.noiseGain;
    U state {};
    state[0] = noiseState;
    const auto draw = [&state] () noexcept { return static_cast<float> (noiseValue (nextState (state)[0])); };

    // The steady oscillators of every voice side by side in the lanes of P,
    // as many as a few registers hold: their chains overlap, and a voice's
    // odd oscillators share a register with the next voice's. (A voice that
    // stops inside the stretch steps on to its end: it is cleared.)
    constexpr int group = (int) (sizeof (P) / sizeof (double));
    constexpr int most = DrumStretch::steadyRows;
    static_assert (most % group == 0, "the rows fill whole registers");
    auto& angles = drumScratch.angles;
    int firstRow[VoiceBank::slots];
    double frequency[most + 6];
    int rows = 0;
    for (int j = 0; j < voicesNow && rows <= most; ++j)
    {
        firstRow[j] = rows;
        rows += steadyOscillators (voices.drumSound[order[j]], frame.kitRatio, frequency + rows);
    }
    const bool stepped = rows <= most;
    const int groupsNow = stepped ? (rows + group - 1) / group : 0;
    int owner[most] {}, which[most] {};
    for (int j = 0; j < voicesNow && stepped; ++j)
        for (int k = firstRow[j]; k < (j + 1 < voicesNow ? firstRow[j + 1] : rows); ++k)
        {
            owner[k] = order[j];
            which[k] = k - firstRow[j];
        }
    const double limit = 0.45 * sampleRate;
    const auto loadPhases = [&] (P* phase, P* increment, int groups) {
        for (int g = 0; g < groups; ++g)
            for (int l = 0; l < group; ++l)
            {
                const int k = g * group + l;
                const bool used = k < rows;
                increment[g][l] = used ? std::min (frequency[k], limit) * inverseRate : 0.0;
                phase[g][l] = used ? voices.phases[which[k]][owner[k]] : 0.0;
            }
    };
    const auto storePhases = [&] (const P* phase, int groups) {
        for (int g = 0; g < groups; ++g)
            for (int l = 0; l < group && g * group + l < rows; ++l)
                voices.phases[which[g * group + l]][owner[g * group + l]] = phase[g][l];
    };
    // Lanes left over write rows no voice reads (the rows fill whole registers).
    const auto stepFrame = [&] (P* phase, const P* increment, int groups, int i) {
        for (int g = 0; g < groups; ++g)
        {
            const A angle = __builtin_convertvector (instrument::twoPi * phase[g], A);
            for (int l = 0; l < group; ++l)
                angles[g * group + l][i] = angle[l];
            phase[g] = instrument::wrapPhase (phase[g] + increment[g]);
        }
    };

    // The usual few voices all at once, their chains side by side (and those
    // of the steady oscillators), as if every one sounds to the end of the
    // stretch; the noise is drawn again below if one stops sooner. Otherwise
    // their times alone.
    bool drawn = true;
    bool phasesStepped = false;
    const auto together = [&] (auto voicesKnown, auto groupsKnown) {
        constexpr int known = decltype (voicesKnown)::value;
        constexpr int groups = decltype (groupsKnown)::value;
        double time[known];
        float lowNoise[known];
        for (int j = 0; j < known; ++j)
        {
            time[j] = voices.time[order[j]];
            lowNoise[j] = voices.noiseLowpass[order[j]];
        }
        P phase[groups > 0 ? groups : 1] {}, increment[groups > 0 ? groups : 1] {};
        loadPhases (phase, increment, groups);
        for (int i = 0; i < count; ++i)
        {
            for (int j = 0; j < known; ++j)
            {
                times[j][i] = time[j];
                time[j] += inverseRate;
                const float x = draw();
                noise[j][i] = x;
                lowNoise[j] += gain * (x - lowNoise[j]);
                low[j][i] = lowNoise[j];
            }
            stepFrame (phase, increment, groups, i);
        }
        storePhases (phase, groups);
        phasesStepped = true;
    };
    const auto withGroups = [&] (auto voicesKnown) {
        switch (groupsNow)
        {
            case 0: together (voicesKnown, std::integral_constant<int, 0> {}); break;
            case 1: together (voicesKnown, std::integral_constant<int, 1> {}); break;
            case 2: together (voicesKnown, std::integral_constant<int, 2> {}); break;
            case 3: together (voicesKnown, std::integral_constant<int, 3> {}); break;
            case 4: together (voicesKnown, std::integral_constant<int, 4> {}); break;
            case 5: together (voicesKnown, std::integral_constant<int, 5> {}); break;
            default: together (voicesKnown, std::integral_constant<int, 6> {}); break;
        }
    };
    switch (voicesNow)
    {
        case 1: withGroups (std::integral_constant<int, 1> {}); break;
        case 2: withGroups (std::integral_constant<int, 2> {}); break;
        case 3: withGroups (std::integral_constant<int, 3> {}); break;
        case 4: withGroups (std::integral_constant<int, 4> {}); break;
        default:
            drawn = false;
            for (int j = 0; j < voicesNow; ++j)
            {
                double time = voices.time[order[j]];
                for (int i = 0; i < count; ++i)
                {
                    times[j][i] = time;
                    time += inverseRate;
                }
            }
    }

    // How many frames each voice still sounds: a hit ends after its last
    // frame, as does a cut voice whose fade has run out. Time only grows and
    // a fade only falls, so the last frame tells whether any frame ends it.
    const double end = std::max (15.0 * frame.decayScale, 0.1);
    bool whole = true;
    for (int j = 0; j < voicesNow; ++j)
    {
        const int v = order[j];
        const bool fading = v >= VoiceBank::firstFading;
        const double* t = times[j];
        bool over = t[count - 1] > end;
        if (fading)
        {
            float fade = voices.fade[v];
            for (int i = 0; i < count; ++i)
                fade -= cutFadeStep;
            over = over || fade <= 0.0f;
        }
        lasting[j] = count;
        if (over)
        {
            float fade = voices.fade[v];
            for (int i = 0; i < count; ++i)
            {
                fade -= cutFadeStep;
                if (t[i] > end || (fading && fade <= 0.0f))
                {
                    lasting[j] = i + 1;
                    break;
                }
            }
        }
        ends[j] = over;
        whole = whole && lasting[j] == count;
    }

    // The noise in the order the frames draw it: frame by frame, voice by voice.
    if (! (drawn && whole))
    {
        state[0] = noiseState;
        float lowNoise[VoiceBank::slots];
        for (int j = 0; j < voicesNow; ++j)
            lowNoise[j] = voices.noiseLowpass[order[j]];
        for (int i = 0; i < count; ++i)
            for (int j = 0; j < voicesNow; ++j)
                if (i < lasting[j])
                {
                    const float x = draw();
                    noise[j][i] = x;
                    lowNoise[j] += gain * (x - lowNoise[j]);
                    low[j][i] = lowNoise[j];
                }
    }
    noiseState = state[0];

    // Otherwise the steady oscillators alone.
    const auto step = [&] (auto groupsKnown) {
        constexpr int groups = decltype (groupsKnown)::value;
        P phase[groups] {}, increment[groups] {};
        loadPhases (phase, increment, groups);
        for (int i = 0; i < count; ++i)
            stepFrame (phase, increment, groups, i);
        storePhases (phase, groups);
    };
    if (! phasesStepped)
        switch (groupsNow)
        {
            case 0: break;
            case 1: step (std::integral_constant<int, 1> {}); break;
            case 2: step (std::integral_constant<int, 2> {}); break;
            case 3: step (std::integral_constant<int, 3> {}); break;
            case 4: step (std::integral_constant<int, 4> {}); break;
            case 5: step (std::integral_constant<int, 5> {}); break;
            default: step (std::integral_constant<int, 6> {}); break;
        }

    for (int j = 0; j < voicesNow; ++j)
    {
        const int frames = lasting[j];
        voices.noiseLowpass[order[j]] = low[j][frames - 1];
        // Whole registers past the voice's last frame: times that stay, no noise.
        std::fill (times[j] + frames, times[j] + frames + 8, times[j][frames - 1]);
        std::fill (noise[j] + frames, noise[j] + frames + 8, 0.0f);
        std::fill (low[j] + frames, low[j] + frames + 8, 0.0f);
        drumVoiceIn<F, P, A> (order[j], frames, frame, times[j], noise[j], low[j], stepped ? angles + firstRow[j] : nullptr, sums);
        if (ends[j])
            voices.clear (order[j]);
    }
}

template <typename F, typename P, typename A>
void InstrumentEngine::drumVoiceIn (int v, int count, const Frame& frame, const double* t, const float* x, const float* low, float (*angles)[drumRun + 8], float* sums) noexcept
{
    using instrument::twoPi;
    using instrument::wrapPhase;
    constexpr int width = (int) (sizeof (F) / sizeof (float));
    const int padded = (count + width - 1) / width * width;
    const float* p = frame.p;
    const double r = frame.kitRatio;
    const double D = frame.decayScale;
    const double limit = 0.45 * sampleRate;
    constexpr int room = drumRun + 8;

    voices.time[v] = t[count - 1] + inverseRate;
    const auto envelope = [&] (double a, float* out) {
        for (int k = 0; k < padded; ++k)
            out[k] = static_cast<float> (-t[k] / a);
        expInPlace<F> (out, padded);
    };

    // The voice's oscillators: those at steady frequencies (their angles from
    // phases stepping side by side in the lanes of P, each lane as one
    // oscillator alone steps) and those swept by an envelope (a frequency per
    // frame). Their sines land in sines[0] onwards, steady ones first.
    alignas (32) float s[room], e0[room], e1[room], e2[room];
    alignas (32) float sines[6][room];
    double steadyFrequency[6] {};
    int sweptCount = 0;
    alignas (32) double swept[2][room];
    const int sound = voices.drumSound[v];
    const int steadyCount = steadyOscillators (sound, r, steadyFrequency);
    switch (sound)
    {
        case 0: // kick
            envelope (0.025, e0);
            for (int i = 0; i < count; ++i)
                swept[0][i] = r * (125.0 * e0[i] + 48.0);
            sweptCount = 1;
            break;
        case 5: // tom
        {
            envelope (0.02, e0);
            const double note = noteFrequencies[(size_t) (voices.note[v] + 3 + 12)];
            for (int i = 0; i < count; ++i)
            {
                swept[0][i] = note * r * (0.4 * e0[i] + 1.0);
                swept[1][i] = 1.59 * swept[0][i];
            }
            sweptCount = 2;
            break;
        }
        default:
            break;
    }
    // The steady oscillators' angles may have come with the other voices'.
    float (*rows)[room] = (angles != nullptr && steadyCount > 0) ? angles : sines;

    // Every oscillator's phase in one pass, so that their chains overlap.
    constexpr int group = (int) (sizeof (P) / sizeof (double));
    alignas (32) float bright[room];
    alignas (32) float spare[room];
    const auto serial = [&] (auto groupsKnown, auto sweptKnown) {
        constexpr int groups = decltype (groupsKnown)::value;
        constexpr int sweeps = decltype (sweptKnown)::value;
        P phase[groups > 0 ? groups : 1] {}, step[groups > 0 ? groups : 1] {};
        float* to[groups > 0 ? groups : 1][group] {};
        for (int g = 0; g < groups; ++g)
            for (int l = 0; l < group; ++l)
            {
                const int k = g * group + l;
                const bool used = k < steadyCount;
                step[g][l] = used ? std::min (steadyFrequency[k], limit) * inverseRate : 0.0;
                phase[g][l] = used ? voices.phases[k][v] : 0.0;
                to[g][l] = used ? rows[k] : spare;
            }
        // A swept oscillator's steps a register at a time before the serial
        // pass, its angles after it: the pass leaves each frame's phase in
        // place of its step.
        double sweptPhase[sweeps > 0 ? sweeps : 1] {};
        for (int q = 0; q < sweeps; ++q)
        {
            sweptPhase[q] = voices.phases[q][v];
            for (int i = 0; i < count; ++i)
                swept[q][i] = std::min (swept[q][i], limit) * inverseRate;
        }
        for (int i = 0; i < count; ++i)
        {
            for (int g = 0; g < groups; ++g)
            {
                const A angle = __builtin_convertvector (twoPi * phase[g], A);
                for (int l = 0; l < group; ++l)
                    to[g][l][i] = angle[l];
                phase[g] = wrapPhase (phase[g] + step[g]);
            }
            for (int q = 0; q < sweeps; ++q)
            {
                const double increment = swept[q][i];
                swept[q][i] = sweptPhase[q];
                sweptPhase[q] = wrapPhase (sweptPhase[q] + increment);
            }
        }
        for (int q = 0; q < sweeps; ++q)
            for (int i = 0; i < count; ++i)
                sines[q][i] = static_cast<float> (twoPi * swept[q][i]);
        for (int g = 0; g < groups; ++g)
            for (int l = 0; l < group && g * group + l < steadyCount; ++l)
                voices.phases[g * group + l][v] = phase[g][l];
        for (int q = 0; q < sweeps; ++q)
            voices.phases[q][v] = sweptPhase[q];
    };
    using Zero = std::integral_constant<int, 0>;
    using One = std::integral_constant<int, 1>;
    using Two = std::integral_constant<int, 2>;
    using Three = std::integral_constant<int, 3>;
    switch ((rows == sines ? (steadyCount + group - 1) / group : 0) * 4 + sweptCount)
    {
        case 1: serial (Zero {}, One {}); break;
        case 2: serial (Zero {}, Two {}); break;
        case 4: serial (One {}, Zero {}); break;
        case 8: serial (Two {}, Zero {}); break;
        case 12: serial (Three {}, Zero {}); break;
        default: serial (Zero {}, Zero {}); break;
    }
    for (int k = 0; k < steadyCount + sweptCount; ++k)
    {
        std::fill (rows[k] + count, rows[k] + padded, 0.0f);
        sinInPlace<F> (rows[k], padded);
    }
    for (int k = 0; k < padded; ++k)
        bright[k] = x[k] - low[k];

    const float* s0 = rows[0];
    const float* s1 = rows[1];
    switch (sound)
    {
        case 0: // kick
        {
            envelope (0.65 * D, e1);
            envelope (0.008, e2);
            const float body = 0.8f * p[3] + 0.2f;
            for (int i = 0; i < padded; ++i)
                s[i] = (e1[i] * body * s0[i] + e2[i] * x[i] * p[6] * 0.18f) * p[7];
            break;
        }
        case 1: // snare
        {
            envelope (0.17 * D, e0);
            envelope (0.32 * D, e1);
            for (int i = 0; i < padded; ++i)
                s[i] = ((0.2f * s1[i] + p[3] * s0[i]) * e0[i] + e1[i] * (p[6] + 0.3f) * low[i]) * p[8];
            break;
        }
        case 2: // closed hat
        case 3: // open hat
        case 6: // cymbal
        {
            // Six metal partials multiplied together.
            envelope (sound == 2 ? 0.09 * D : sound == 3 ? 0.65 * D : 1.5 * D, e0);
            const float level = sound == 6 ? p[12] : p[9];
            for (int i = 0; i < padded; ++i)
            {
                const float product = s0[i] * s1[i] * rows[2][i] * rows[3][i] * rows[4][i] * rows[5][i];
                s[i] = e0[i] * (2.0f * product + 0.6f * bright[i]) * level;
            }
            break;
        }
        case 4: // clap
        {
            envelope (0.25 * D, e0);
            envelope (0.005, e1);
            float* late = sines[0];
            float* later = sines[1];
            for (int i = 0; i < padded; ++i)
            {
                late[i] = static_cast<float> (-(t[i] - 0.011) / 0.005);
                later[i] = static_cast<float> (-(t[i] - 0.023) / 0.005);
            }
            expInPlace<F> (late, padded);
            expInPlace<F> (later, padded);
            for (int i = 0; i < padded; ++i)
            {
                const float burst = e1[i] + (t[i] >= 0.011 ? late[i] : 0.0f) + (t[i] >= 0.023 ? later[i] : 0.0f);
                s[i] = (0.4f * e0[i] + burst) * bright[i] * p[10];
            }
            break;
        }
        case 5: // tom
        {
            envelope (0.55 * D, e1);
            const float body = 0.8f * p[3] + 0.2f;
            for (int i = 0; i < padded; ++i)
                s[i] = e1[i] * (0.2f * s1[i] + body * s0[i]) * p[11];
            break;
        }
        default: // bell
        {
            envelope (0.25 * D, e0);
            for (int i = 0; i < padded; ++i)
                s[i] = (0.2f * rows[2][i] + s1[i] * s0[i]) * e0[i] * p[12];
            break;
        }
    }

    // The attack, the velocity and a cut voice's fade, then into the mix. Time
    // only grows: once the first frame is past the attack, every frame is.
    const double attack = p[1];
    const float velocity = voices.velocity[v];
    if (t[0] / attack < 1.0)
        for (int i = 0; i < count; ++i)
        {
            const double rise = t[i] / attack;
            s[i] = rise < 1.0 ? s[i] * static_cast<float> (rise) : s[i];
        }
    for (int i = 0; i < padded; ++i)
        s[i] = s[i] * velocity;
    if (v >= instrument::VoiceBank::firstFading)
    {
        float fade = voices.fade[v];
        for (int i = 0; i < count; ++i)
        {
            fade -= cutFadeStep;
            s[i] *= std::max (fade, 0.0f);
        }
        voices.fade[v] = fade;
    }
    constexpr float centreGain = 0.70710677f;
    for (int i = 0; i < count; ++i)
        sums[i] += s[i] * centreGain;
}

} // namespace qorsuite
