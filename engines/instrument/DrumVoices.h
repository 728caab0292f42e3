#pragma once

// One drum voice over a run of frames, the frames side by side in the lanes of
// F (four or eight floats), steady oscillators side by side in the lanes of P
// (their angles in A): each frame does exactly the arithmetic the voice
// does frame by frame (DrumBassModels.cpp), so the run keeps its bits. The
// serial parts (phases, the noise lowpass, the fade) stay in order; the
// voice's times (each frame's and past the run the last) come with the
// noise generator's states.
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
inline double noiseValue (uint32_t s) noexcept { return static_cast<double> (s >> 8) * 1.1920930e-07 - 1.0; }

namespace
{
template <typename F>
inline void expInPlace (float* x, int count) noexcept
{
    for (int k = 0; k < count; k += (int) (sizeof (F) / sizeof (float)))
    {
        F v;
        std::memcpy (&v, x + k, sizeof v);
        v = instrument::expLanes (v);
        std::memcpy (x + k, &v, sizeof v);
    }
}

template <typename F>
inline void sinInPlace (float* x, int count) noexcept
{
    for (int k = 0; k < count; k += (int) (sizeof (F) / sizeof (float)))
    {
        F v;
        std::memcpy (&v, x + k, sizeof v);
        v = instrument::sinLanes (v);
        std::memcpy (x + k, &v, sizeof v);
    }
}
} // namespace

// The noise generator's states for a stretch, frame by frame and voice by
// voice, each voice's its own row; U holds the state in its first lane (a
// register whose shifts need no copies where the instructions allow it).
template <typename U>
void InstrumentEngine::drumNoiseIn (int count, int voicesNow, const int* lasting, int shortest) noexcept
{
    U state {};
    state[0] = noiseState;
    const auto next = [&state] () noexcept { return nextState (state)[0]; };
    auto& drawn = drumScratch.noise;
    int i = 0;
    // While every voice sounds; a few voices, the usual case, unrolled.
    const auto each = [&] (auto voicesKnown) {
        for (; i < shortest; ++i)
            for (int j = 0; j < decltype (voicesKnown)::value; ++j)
                drawn[j][i] = next();
    };
    switch (voicesNow)
    {
        case 1: each (std::integral_constant<int, 1> {}); break;
        case 2: each (std::integral_constant<int, 2> {}); break;
        case 3: each (std::integral_constant<int, 3> {}); break;
        case 4: each (std::integral_constant<int, 4> {}); break;
        default:
            for (; i < shortest; ++i)
                for (int j = 0; j < voicesNow; ++j)
                    drawn[j][i] = next();
    }
    for (; i < count; ++i)
        for (int j = 0; j < voicesNow; ++j)
            if (i < lasting[j])
                drawn[j][i] = next();
    noiseState = state[0];
}

template <typename F, typename P, typename A>
void InstrumentEngine::drumVoiceIn (int v, int count, const Frame& frame, const double* t, const uint32_t* states, float* sums) noexcept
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

    // This frame's noise (lanes past the run hold state 0), then its lowpass.
    alignas (32) float x[room];
    for (int k = 0; k < padded; ++k)
        x[k] = static_cast<float> (noiseValue (states[k]));
    voices.time[v] = t[count - 1] + inverseRate;
    alignas (32) float low[room], bright[room];
    {
        float lowNoise = voices.noiseLowpass[v];
        const float gain = frame.noiseGain;
#pragma GCC unroll 4
        for (int k = 0; k < count; ++k)
        {
            lowNoise += gain * (x[k] - lowNoise);
            low[k] = lowNoise;
        }
        voices.noiseLowpass[v] = lowNoise;
        std::fill (low + count, low + padded, 0.0f);
        for (int k = 0; k < padded; ++k)
            bright[k] = x[k] - low[k];
    }

    const auto envelope = [&] (double a, float* out) {
        for (int k = 0; k < padded; ++k)
            out[k] = static_cast<float> (-t[k] / a);
        expInPlace<F> (out, padded);
    };
    // Oscillators first to first + n - 1 at steady frequencies, side by side in
    // the lanes of P (each lane stepping as one oscillator alone does): their
    // angles, then their sines, into out[0] to out[n - 1].
    const auto steady = [&] (int first, int n, const double* frequency, float* const* out) {
        constexpr int group = (int) (sizeof (P) / sizeof (double));
        alignas (32) float spare[room];
        for (int g = 0; g < n; g += group)
        {
            P step {}, phase {};
            float* to[group];
            for (int l = 0; l < group; ++l)
            {
                const bool used = g + l < n;
                step[l] = used ? std::min (frequency[g + l], limit) * inverseRate : 0.0;
                phase[l] = used ? voices.phases[first + g + l][v] : 0.0;
                to[l] = used ? out[g + l] : spare;
            }
            for (int i = 0; i < count; ++i)
            {
                const A angle = __builtin_convertvector (twoPi * phase, A);
                for (int l = 0; l < group; ++l)
                    to[l][i] = angle[l];
                phase = wrapPhase (phase + step);
            }
            for (int l = 0; l < group && g + l < n; ++l)
                voices.phases[first + g + l][v] = phase[l];
        }
        for (int k = 0; k < n; ++k)
        {
            std::fill (out[k] + count, out[k] + padded, 0.0f);
            sinInPlace<F> (out[k], padded);
        }
    };
    // The same with a frequency per frame.
    const auto sweeping = [&] (int k, const double* frequency, float* out) {
        double phase = voices.phases[k][v];
        for (int i = 0; i < count; ++i)
        {
            out[i] = static_cast<float> (twoPi * phase);
            phase = wrapPhase (phase + std::min (frequency[i], limit) * inverseRate);
        }
        voices.phases[k][v] = phase;
        std::fill (out + count, out + padded, 0.0f);
        sinInPlace<F> (out, padded);
    };
    alignas (32) float s[room], e0[room], e1[room], e2[room], s0[room], s1[room];
    // Six metal partials multiplied together, into s0.
    const auto metal = [&] (double base) {
        static constexpr double ratios[6] = { 1.0, 1.342, 1.791, 2.137, 2.641, 3.173 };
        alignas (32) float s2[room], s3[room], s4[room], s5[room];
        double frequency[6];
        for (int k = 0; k < 6; ++k)
            frequency[k] = base * ratios[k];
        float* const partials[6] = { s0, s1, s2, s3, s4, s5 };
        steady (0, 6, frequency, partials);
        for (int i = 0; i < padded; ++i)
            s0[i] = s0[i] * s1[i] * s2[i] * s3[i] * s4[i] * s5[i];
    };

    switch (voices.drumSound[v])
    {
        case 0: // kick
        {
            envelope (0.025, e0);
            envelope (0.65 * D, e1);
            envelope (0.008, e2);
            alignas (32) double frequency[room];
            for (int i = 0; i < count; ++i)
                frequency[i] = r * (125.0 * e0[i] + 48.0);
            sweeping (0, frequency, s0);
            const float body = 0.8f * p[3] + 0.2f;
            for (int i = 0; i < padded; ++i)
                s[i] = (e1[i] * body * s0[i] + e2[i] * x[i] * p[6] * 0.18f) * p[7];
            break;
        }
        case 1: // snare
        {
            const double frequency[2] = { 180.0 * r, 330.0 * r };
            float* const sines[2] = { s0, s1 };
            steady (0, 2, frequency, sines);
            envelope (0.17 * D, e0);
            envelope (0.32 * D, e1);
            for (int i = 0; i < padded; ++i)
                s[i] = ((0.2f * s1[i] + p[3] * s0[i]) * e0[i] + e1[i] * (p[6] + 0.3f) * low[i]) * p[8];
            break;
        }
        case 2: // closed hat
        case 3: // open hat
        {
            metal (3700.0 * r);
            envelope (voices.drumSound[v] == 2 ? 0.09 * D : 0.65 * D, e0);
            for (int i = 0; i < padded; ++i)
                s[i] = e0[i] * (2.0f * s0[i] + 0.6f * bright[i]) * p[9];
            break;
        }
        case 4: // clap
        {
            envelope (0.25 * D, e0);
            envelope (0.005, e1);
            for (int i = 0; i < padded; ++i)
            {
                s0[i] = static_cast<float> (-(t[i] - 0.011) / 0.005);
                s1[i] = static_cast<float> (-(t[i] - 0.023) / 0.005);
            }
            expInPlace<F> (s0, padded);
            expInPlace<F> (s1, padded);
            for (int i = 0; i < padded; ++i)
            {
                const float burst = e1[i] + (t[i] >= 0.011 ? s0[i] : 0.0f) + (t[i] >= 0.023 ? s1[i] : 0.0f);
                s[i] = (0.4f * e0[i] + burst) * bright[i] * p[10];
            }
            break;
        }
        case 5: // tom
        {
            envelope (0.02, e0);
            envelope (0.55 * D, e1);
            const double note = noteFrequencies[(size_t) (voices.note[v] + 3 + 12)];
            alignas (32) double base[room], upper[room];
            for (int i = 0; i < count; ++i)
            {
                base[i] = note * r * (0.4 * e0[i] + 1.0);
                upper[i] = 1.59 * base[i];
            }
            sweeping (0, base, s0);
            sweeping (1, upper, s1);
            const float body = 0.8f * p[3] + 0.2f;
            for (int i = 0; i < padded; ++i)
                s[i] = e1[i] * (0.2f * s1[i] + body * s0[i]) * p[11];
            break;
        }
        case 6: // cymbal
        {
            metal (1290.0 * r);
            envelope (1.5 * D, e0);
            for (int i = 0; i < padded; ++i)
                s[i] = e0[i] * (2.0f * s0[i] + 0.6f * bright[i]) * p[12];
            break;
        }
        default: // bell
        {
            const double frequency[3] = { 540.0 * r, 800.0 * r, 1130.0 * r };
            float* const sines[3] = { s0, s1, e1 };
            steady (0, 3, frequency, sines);
            envelope (0.25 * D, e0);
            for (int i = 0; i < padded; ++i)
                s[i] = (0.2f * e1[i] + s1[i] * s0[i]) * e0[i] * p[12];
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
