#pragma once

#include "engines/colour/Curves.h"
#include "engines/colour/Pair.h"

namespace qorsuite::colour
{

// The four sub-samples of each channel for one frame, channel-interleaved
// (left 1, right 1, left 2, ...): interpolated from the previous input to
// this one, the fourth being the input itself.
inline void interpolateStereo (float (&lastInput)[2], Pair x, float* u) noexcept
{
#if QOR_PAIR_SSE2
    const __m128 input = _mm_movelh_ps (x.v, x.v);
    const __m128 lastPair = Pair::load (lastInput).v;
    const __m128 last = _mm_movelh_ps (lastPair, lastPair);
    const __m128 step = _mm_sub_ps (input, last);
    const __m128 quarter = _mm_set1_ps (0.25f);
    _mm_storeu_ps (u, _mm_add_ps (_mm_mul_ps (_mm_mul_ps (step, _mm_setr_ps (1.0f, 1.0f, 2.0f, 2.0f)), quarter), last));
    _mm_storeu_ps (u + 4, _mm_add_ps (_mm_mul_ps (_mm_mul_ps (step, _mm_setr_ps (3.0f, 3.0f, 4.0f, 4.0f)), quarter), last));
#else
    for (int k = 1; k <= 4; ++k)
    {
        u[2 * (k - 1)] = (x.l - lastInput[0]) * static_cast<float> (k) * 0.25f + lastInput[0];
        u[2 * (k - 1) + 1] = (x.r - lastInput[1]) * static_cast<float> (k) * 0.25f + lastInput[1];
    }
#endif
    x.store (lastInput);
}

// Each channel smooths its four curve results twice at the 4x rate and keeps
// the last, so aliasing from the curve is mostly filtered before the decimation.
//
// The steps wait on one another, and the flush would lengthen each: so the
// steps run without it, noting whether any result fell below the flush
// threshold (where the flush could act), and only then run again with it.
// Either way the bits are those of flushing every step.
inline Pair smoothStages (float (&stage1)[2], float (&stage2)[2], const float* v, float stageGain) noexcept
{
    const Pair gain = Pair::both (stageGain);
    Pair s1 = Pair::load (stage1);
    Pair s2 = Pair::load (stage2);
#if QOR_PAIR_SSE2
    {
        const __m128 signBit = _mm_set1_ps (-0.0f), threshold = _mm_set1_ps (flushThreshold);
        __m128 below = _mm_setzero_ps();
        Pair t1 = s1, t2 = s2;
        for (int k = 0; k < 4; ++k)
        {
            const Pair vk = Pair::load (*reinterpret_cast<const float (*)[2]> (v + 2 * k));
            t1 = t1 + gain * (vk - t1);
            t2 = t2 + gain * (t1 - t2);
            below = _mm_or_ps (below, _mm_cmplt_ps (_mm_andnot_ps (signBit, t1.v), threshold));
            below = _mm_or_ps (below, _mm_cmplt_ps (_mm_andnot_ps (signBit, t2.v), threshold));
        }
        // Only the two channels' lanes count.
        if ((_mm_movemask_ps (below) & 3) == 0)
        {
            t1.store (stage1);
            t2.store (stage2);
            return t2;
        }
    }
#endif
    for (int k = 0; k < 4; ++k)
    {
        const Pair vk = Pair::load (*reinterpret_cast<const float (*)[2]> (v + 2 * k));
        s1 = flushed (s1 + gain * (vk - s1));
        s2 = flushed (s2 + gain * (s1 - s2));
    }
    s1.store (stage1);
    s2.store (stage2);
    return s2;
}

// Both channels' 4x shapers for one frame: the eight sub-samples go through
// the curve as one batch. The channels share nothing but the curve and its settings.
inline Pair shapeStereo (float (&stage1)[2], float (&stage2)[2], float (&lastInput)[2], Pair x, float stageGain,
                         CurveKernels::Curve curve, const CurveSettings& settings) noexcept
{
    alignas (16) float u[curveBatch];
    alignas (16) float v[curveBatch];
    interpolateStereo (lastInput, x, u);
    curve (u, v, settings);
    return smoothStages (stage1, stage2, v, stageGain);
}

} // namespace qorsuite::colour
