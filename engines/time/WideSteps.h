#pragma once

// Steps shared by the kernels built for AVX2 (the *Avx2.cpp files): include it
// from those alone, so no copy built with these instructions reaches a
// baseline file. Each lane does what sineOfCycles() and tapsFor() do, in the
// same order, with the same choices on ties and NaNs.

#include "engines/time/SineSteps.h"

#include <immintrin.h>

namespace qorsuite::space::wide
{

// sin (2 pi cycles) for N registers of four at once, step by step so their chains overlap.
template <int N>
inline void sinesOfCycles (const __m256d* cycles, __m256d* sine) noexcept
{
    const __m256d half = _mm256_set1_pd (0.5);
    __m256d r[N], u[N], p[N];
    for (int i = 0; i < N; ++i)
    {
        const __m256d shifted = _mm256_add_pd (cycles[i], half);
        // The whole cycles as truncation and a step down give them: the floor,
        // for phases anywhere near the oscillators'.
        r[i] = _mm256_sub_pd (cycles[i], _mm256_round_pd (shifted, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    }
    for (int i = 0; i < N; ++i)
    {
        // min (r, 0.5 - r) keeps r on ties, max (that, -0.5 - r) keeps that.
        const __m256d below = _mm256_sub_pd (_mm256_set1_pd (-0.5), r[i]);
        r[i] = _mm256_max_pd (below, _mm256_min_pd (_mm256_sub_pd (half, r[i]), r[i]));
        u[i] = _mm256_mul_pd (r[i], r[i]);
    }
    for (int i = 0; i < N; ++i)
        p[i] = _mm256_set1_pd (sineSteps[0]);
    for (int k = 1; k < 6; ++k)
        for (int i = 0; i < N; ++i)
            p[i] = _mm256_add_pd (_mm256_mul_pd (p[i], u[i]), _mm256_set1_pd (sineSteps[k]));
    for (int i = 0; i < N; ++i)
        sine[i] = _mm256_mul_pd (r[i], p[i]);
}

// A delay held to [1, longest] and split into the whole samples back and the fraction.
inline void splitDelay (__m256d position, __m256d longest, __m128i& whole, __m128& fraction) noexcept
{
    // d > 1 ? d : 1 (a NaN reads at 1), then d < longest ? d : longest.
    __m256d d = _mm256_max_pd (position, _mm256_set1_pd (1.0));
    d = _mm256_min_pd (d, longest);
    // Truncation and a step up, for d of at least 1: the ceiling.
    const __m256d w = _mm256_round_pd (d, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
    whole = _mm256_cvttpd_epi32 (w);
    fraction = _mm256_cvtpd_ps (_mm256_sub_pd (w, d));
}

// Eight reads of a line at positions `at` (already wrapped) and the newer
// neighbours after them, interpolated by `fraction`; lanes not `live` read nothing.
inline __m256 interpolatedReads (const float* data, __m256i at, __m256 fraction, __m256 live) noexcept
{
    const __m256 older = _mm256_mask_i32gather_ps (_mm256_setzero_ps(), data, at, live, 4);
    const __m256 newer = _mm256_mask_i32gather_ps (_mm256_setzero_ps(), data + 1, at, live, 4);
    return _mm256_add_ps (older, _mm256_mul_ps (fraction, _mm256_sub_ps (newer, older)));
}

} // namespace qorsuite::space::wide
