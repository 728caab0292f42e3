#pragma once

// Satin Keys' per-frame arithmetic, written once over a lane policy L
// (LanePolicies.h, WideLanes.h) and built into the baseline file
// (KeysModels.cpp) and, where the build has it, the AVX2 file
// (KeysModelsAvx2.cpp). The caches stay keyed per group of four.

#include "engines/instrument/EngineFrame.h"
#include "engines/instrument/LanePolicies.h"

namespace qorsuite
{

using namespace instrument;

namespace
{
constexpr double tineRatios[4] = { 1.0, 2.0, 3.98, 7.03 };

// tanh for float lanes: (1 - e^-2|x|) / (1 + e^-2|x|) with the sign put back.
template <typename F>
inline F tanhLanes (F x) noexcept
{
    using Bits = decltype (x < x);
    const Bits sign = (Bits) x & static_cast<int32_t> (0x80000000u);
    const F magnitude = (F) ((Bits) x & 0x7FFFFFFF);
    const F t = expLanes (-2.0f * magnitude);
    const F y = (1.0f - t) / (1.0f + t);
    return (F) ((Bits) y | sign);
}
} // namespace

// Each stage runs over every bundle before the next begins: the bundles'
// chains are independent, so the processor overlaps them.
template <typename L>
void InstrumentEngine::satinKeysIn (const Group* groups, int count, const Frame& frame, Floats* out) noexcept
{
    using F = typename L::Floats;
    using D = typename L::Doubles;
    constexpr int B = L::groups;
    const int bundles = count / B;
    const float* p = frame.p;
    const float drive = p[10];
    const double inverseDecay = 1.0 / static_cast<double> (p[2]);

    // The modes' steps and which of them are heard, per pitch and inharmonicity.
    const TineModes* modes[maxGroups];
    for (int i = 0; i < bundles * B; ++i)
    {
        const int first = groups[i].first;
        const Doubles f = groupFrequencies (first);
        modes[i] = &groupCaches[first / laneCount].tineModes.get (DoublesPair { f, doubles (p[7]) }, cachesEnabled, [this] (const DoublesPair& k) {
            TineModes result;
            const double ceiling = 0.45 * sampleRate;
            for (int mode = 0; mode < 4; ++mode)
            {
                const float stretch = 1.0f + static_cast<float> (k.second[0]) * static_cast<float> (mode * mode);
                const Doubles frequency = static_cast<double> (stretch) * tineRatios[mode] * k.first;
                // A mode at or above 0.45 sr is silent, its phase moving at that limit.
                result.audible[mode] = toFloats (select (frequency < ceiling, doubles (1.0), doubles (0.0)));
                result.step[mode] = minimum (frequency, doubles (ceiling)) / sampleRate;
            }
            return result;
        });
    }

    for (int b = 0; b < bundles; ++b)
    {
        const Group* g0 = groups + b * B;
        D scaled[B], steeper[B], fast[B], bell[B], angle[4][B];
        for (int j = 0; j < B; ++j)
        {
            const int first = g0[j].first;
            const D time = L::load (&voices.time[first]);
            // e^(-(1 + 1.8 i) t / decay) as e^(-t / decay) times (e^(-1.8 t / decay))^i.
            scaled[j] = -time * inverseDecay;
            steeper[j] = 1.8 * scaled[j];
            fast[j] = -6.0 * time;
            D phase[4];
            for (int mode = 0; mode < 4; ++mode)
            {
                phase[mode] = L::load (&voices.phases[mode][first]);
                angle[mode][j] = twoPi * phase[mode];
            }
            bell[j] = sinTurns (phase[1]);
            const auto wide = L::mask (g0[j].lanes);
            for (int mode = 0; mode < 4; ++mode)
                L::store (&voices.phases[mode][first], select (wide, wrapPhase (phase[mode] + L::lanesOf (modes[b * B + j]->step[mode])), phase[mode]));
        }
        const F decay0 = expLanes (L::toFloats (scaled));
        const F decayStep = expLanes (L::toFloats (steeper));
        // Velocity phase modulation from mode 1, fading over about a sixth of a second.
        const F m = 2.0f * p[6] * L::load (voices.velocity, g0) * expLanes (L::toFloats (fast)) * L::toFloats (bell);

        const auto audible = [&] (int mode) {
            Floats each[B];
            for (int j = 0; j < B; ++j)
                each[j] = modes[b * B + j]->audible[mode];
            return L::bundle (each);
        };
        F decay = decay0;
        F sum = sinLanes (L::toFloats (angle[0]) + m) * decay * audible (0);
        for (int mode = 1; mode < 4; ++mode)
        {
            decay = decay * decayStep;
            sum += sinLanes (L::toFloats (angle[mode])) * (p[6] * p[5] / static_cast<float> (mode + 1)) * decay * audible (mode);
        }

        const F y = tanhLanes ((drive + 1.0f) * sum) / (0.5f * drive + 1.0f);
        L::split (y * frame.tremolo, out + b * B);
    }
}

} // namespace qorsuite
