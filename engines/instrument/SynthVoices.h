/*
 * Computes a frame for the grouped synthesisers over a lane policy L, which packs L::groups groups
 * of four voices into one bundle. regentPolyIn runs two detuned saw-pulse oscillators in doubles
 * and then a resonant lowpass in floats. carrierQuartzIn runs a four-operator phase-modulation
 * chain with feedback. Both write phases, filter states and feedback back to the voice bank only
 * in lanes that take part, use the values deriveSynthFrame put in the frame, and key their caches
 * per group of four. Only count / L::groups whole bundles are done here; a leftover group is the
 * caller's, as regentPolyWide does with QuadLanes.
 */
#pragma once

// The per-frame arithmetic of the synthesisers that run voices in groups,
// written once over a lane policy L and built into the baseline file
// (SynthModels.cpp) and, where the build has it, the AVX2 file
// (SynthModelsAvx2.cpp), over the lane policies of LanePolicies.h and
// WideLanes.h. The caches stay keyed per group of four.

#include "engines/instrument/EngineFrame.h"
#include "engines/instrument/LanePolicies.h"
#include "engines/instrument/Oscillators.h"

namespace qorsuite
{

using namespace instrument;

// Each stage runs over every bundle before the next begins: the bundles'
// chains are independent, so the processor overlaps them.
template <typename L>
void InstrumentEngine::regentPolyIn (const Group* groups, int count, const Frame& frame, Floats* out) noexcept
{
    using F = typename L::Floats;
    using D = typename L::Doubles;
    constexpr int B = L::groups;
    const int bundles = count / B;
    const float* p = frame.p;
    const D width = L::broadcast (static_cast<double> (p[7]));
    const D shape = L::broadcast (static_cast<double> (p[5]));
    Doubles frequency[maxGroups];
    // Frequencies are read per group of four, whatever the bundle width.
    for (int i = 0; i < bundles * B; ++i)
        frequency[i] = groupFrequencies (groups[i].first);
    F x[maxGroups];
    for (int b = 0; b < bundles; ++b)
    {
        D mixed[B];
        for (int j = 0; j < B; ++j)
        {
            const int first = groups[b * B + j].first;
            const D f = L::lanesOf (frequency[b * B + j]);
            // stepScale1 and stepScale2 carry the detune and vibrato over the sample rate, so
            // these are cycles per sample, held to 1e-7 .. 0.45.
            const D dt1 = stepSize (f * frame.stepScale1);
            const D dt2 = stepSize (f * frame.stepScale2);
            const D phase1 = L::load (&voices.phases[0][first]);
            const D phase2 = L::load (&voices.phases[1][first]);
            const D o1 = sawPulse (phase1, width, shape, dt1);
            const D o2 = sawPulse (phase2, width, shape, dt2);
            // Averaging keeps the pair at a single oscillator's scale.
            mixed[j] = (o1 + o2) * 0.5;
            const auto wide = L::mask (groups[b * B + j].lanes);
            // Phases advance only in lanes taking part; the others store back what they held.
            L::store (&voices.phases[0][first], select (wide, wrapPhase (phase1 + dt1), phase1));
            L::store (&voices.phases[1][first], select (wide, wrapPhase (phase2 + dt2), phase2));
        }
        // The bundle's B groups of doubles become one vector of B × 4 floats.
        x[b] = L::toFloats (mixed);
    }

    // Cutoff: key tracking around middle C and the envelope in octaves.
    Floats g[maxGroups];
    for (int i = 0; i < bundles * B; ++i)
    {
        const int first = groups[i].first;
        const Doubles note = toDoubles (loadInts (&voices.note[first]));
        // Octaves above p[8] Hz: p[11] of key tracking per octave from note 60, plus the group's
        // level times p[10]. Note 72 with p[11] 1 and level 0 gives one octave, twice p[8].
        const DoublesPair key { (note - 60.0) * static_cast<double> (p[11]) / 12.0 + toDoubles (groups[i].level) * static_cast<double> (p[10]),
                                doubles (p[8]) };
        g[i] = groupCaches[first / laneCount].cutoffG.get (key, cachesEnabled, [this] (const DoublesPair& k) {
            // Held to 10 Hz .. 0.42 sr, so pi fc / sr stays under 1.32, inside tanLanes' range;
            // the result is cached per group on both the octaves and the base.
            const Doubles cutoff = clampCutoff (k.second * exp2Lanes (k.first), sampleRate);
            return toFloats (tanLanes (pi * cutoff / sampleRate));
        });
    }

    const F k = L::broadcast (frame.filterK);
    for (int b = 0; b < bundles; ++b)
    {
        const Group* g0 = groups + b * B;
        const F s1 = L::load (voices.filterState1, g0);
        const F s2 = L::load (voices.filterState2, g0);
        F n1 = s1, n2 = s2;
        L::split (resonantLowpass (x[b], n1, n2, L::bundle (g + b * B), k), out + b * B);
        // The mask, cast to the comparison type that select needs, keeps the old state in lanes
        // not taking part; their output is still written.
        const F narrow = L::mask (g0);
        L::store (voices.filterState1, g0, select ((decltype (n1 < n1)) narrow, n1, s1));
        L::store (voices.filterState2, g0, select ((decltype (n2 < n2)) narrow, n2, s2));
    }
}

template <typename L>
void InstrumentEngine::carrierQuartzIn (const Group* groups, int count, const Frame& frame, Floats* out) noexcept
{
    using F = typename L::Floats;
    using D = typename L::Doubles;
    constexpr int B = L::groups;
    const int bundles = count / B;
    const float* p = frame.p;
    // Frequency ratios of operators 1 to 4.
    const Doubles ratios = doubles (p[5], p[6], p[7], p[8]);
    const float modSustain = p[15];
    const bool blended = p[13] != 0.0f; // at 0 the blend is the chain exactly

    const OperatorSteps* steps[maxGroups];
    D phase[maxGroups][4];
    F m[maxGroups], r[maxGroups], half[2][maxGroups];
    for (int i = 0; i < bundles * B; ++i)
    {
        const int first = groups[i].first;
        const Doubles f = groupFrequencies (first);
        // Each operator's step per half-frame is ratio times frequency, capped at 0.8 sr, over 2
        // sr. 440 Hz at ratio 2 and 48 kHz gives 880 / 96000 ≈ 0.00917 cycles; the cap keeps it at
        // most 0.4.
        steps[i] = &groupCaches[first / laneCount].operatorSteps.get (DoublesPair { f, ratios }, cachesEnabled, [this] (const DoublesPair& k) {
            OperatorSteps result;
            const Doubles ceiling = doubles (0.8 * sampleRate);
            for (int op = 0; op < 4; ++op)
                result.step[op] = minimum (k.second[op] * k.first, ceiling) / (2.0 * sampleRate);
            return result;
        });
        for (int op = 0; op < 4; ++op)
            phase[i][op] = L::load (&voices.phases[op][first]);
    }
    for (int b = 0; b < bundles; ++b)
    {
        // The envelope is a float signal; only its time argument needs double.
        D time[B];
        for (int j = 0; j < B; ++j)
            time[j] = -L::load (&voices.time[groups[b * B + j].first]) / static_cast<double> (p[14]);
        const F decayed = expLanes (L::toFloats (time));
        // The modulation envelope falls as e^(-time / p[14]), so m runs from 1 at time 0 towards
        // modSustain.
        m[b] = modSustain + (1.0f - modSustain) * decayed;
        // r starts as operator 4's last output from the previous frame.
        r[b] = L::load (voices.feedback, groups + b * B);
    }

    // Two half-steps per frame; operator 4 feeds back its last output. Only that
    // feedback ties the second half to the first, so both halves' chains are
    // evaluated side by side, each stage for both at once.
    F angle[2][maxGroups][4];
    for (int b = 0; b < bundles; ++b)
        for (int op = 0; op < 4; ++op)
        {
            D first[B], second[B];
            for (int j = 0; j < B; ++j)
            {
                const int i = b * B + j;
                const D step = L::lanesOf (steps[i]->step[op]);
                // The first half's angle is the current phase and the second's one step on; two
                // steps make one frame. Angles are in radians, 0 up to 2 pi before any modulation
                // is added.
                first[j] = twoPi * phase[i][op];
                phase[i][op] = wrapPhase (phase[i][op] + step);
                second[j] = twoPi * phase[i][op];
                phase[i][op] = wrapPhase (phase[i][op] + step);
            }
            angle[0][b][op] = L::toFloats (first);
            angle[1][b][op] = L::toFloats (second);
        }

    F op4[2][maxGroups], op3[2][maxGroups], op2[2][maxGroups];
    // Operator 4 of the first half is modulated by its previous output at depth p[12].
    for (int i = 0; i < bundles; ++i)
        op4[0][i] = sinLanes (angle[0][i][3] + p[12] * r[i]);
    // Each following loop takes the chain one stage further in the first half and brings the
    // second half up behind it: 4 → 3 → 2 → 1, with depths p[11], p[10] and p[9] scaled by m.
    for (int i = 0; i < bundles; ++i)
    {
        op4[1][i] = sinLanes (angle[1][i][3] + p[12] * op4[0][i]);
        op3[0][i] = sinLanes (angle[0][i][2] + op4[0][i] * p[11] * m[i]);
    }
    for (int i = 0; i < bundles; ++i)
    {
        op3[1][i] = sinLanes (angle[1][i][2] + op4[1][i] * p[11] * m[i]);
        op2[0][i] = sinLanes (angle[0][i][1] + op3[0][i] * p[10] * m[i]);
    }
    for (int i = 0; i < bundles; ++i)
    {
        op2[1][i] = sinLanes (angle[1][i][1] + op3[1][i] * p[10] * m[i]);
        half[0][i] = sinLanes (angle[0][i][0] + op2[0][i] * p[9] * m[i]);
    }
    for (int i = 0; i < bundles; ++i)
    {
        half[1][i] = sinLanes (angle[1][i][0] + op2[1][i] * p[9] * m[i]);
        // The second half's operator 4 becomes the feedback for the next frame.
        r[i] = op4[1][i];
    }
    if (blended)
        for (int h = 0; h < 2; ++h)
            for (int i = 0; i < bundles; ++i)
            {
                // The blend's other side: the mean of operator 2 alone modulating operator 1 and
                // of operator 3 (still driven by 4), faded in by p[13].
                const F pairs = 0.5f * (sinLanes (angle[h][i][0] + sinLanes (angle[h][i][1]) * p[9] * m[i]) + op3[h][i]);
                half[h][i] = half[h][i] + (pairs - half[h][i]) * p[13];
            }

    for (int b = 0; b < bundles; ++b)
    {
        const Group* g0 = groups + b * B;
        for (int j = 0; j < B; ++j)
        {
            const int i = b * B + j;
            const int first = groups[i].first;
            const auto wide = L::mask (groups[i].lanes);
            for (int op = 0; op < 4; ++op)
                L::store (&voices.phases[op][first], select (wide, phase[i][op], L::load (&voices.phases[op][first])));
        }
        const F feedback = L::load (voices.feedback, g0);
        L::store (voices.feedback, g0, select ((decltype (feedback < feedback)) L::mask (g0), r[b], feedback));
        // The frame's sample is the mean of the two half-steps.
        L::split (0.5f * half[0][b] + 0.5f * half[1][b], out + b * B);
    }
}

} // namespace qorsuite
