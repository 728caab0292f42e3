// Built for AVX2 without contraction: every lane's steps are those of
// tapeLoop() for its channel, in the same order. The curve's numerator and
// denominator polynomials of both channels share one register; the clamp's
// min and max keep the baseline's choices on NaNs (the value itself).
#include "engines/time/TapeLoop.h"

#include <immintrin.h>

namespace qorsuite::space
{

__attribute__ ((flatten)) void tapeLoopWide (LinePool& pool, const float (*y)[maxPiece], const float (*in)[maxPiece], int n,
                                             float coefficient, float feedback, float drive, float* memory) noexcept
{
    const __m128 c = _mm_set1_ps (coefficient), gain = _mm_set1_ps (feedback), driven = _mm_set1_ps (drive);
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)), threshold = _mm_set1_ps (flushThreshold);
    const __m128d top = _mm_set1_pd (9.5), bottom = _mm_set1_pd (-9.5);
    __m256d steps[6];
    for (int k = 0; k < 6; ++k)
        steps[k] = _mm256_setr_pd (tanhNumerator[k], tanhNumerator[k], tanhDenominator[k], tanhDenominator[k]);
    __m128 m = _mm_setr_ps (memory[0], memory[1], 0.0f, 0.0f);
    float* written[2] { pool.piece (0), pool.piece (1) };
    for (int j = 0; j < n; ++j)
    {
        const __m128 x = _mm_unpacklo_ps (_mm_load_ss (y[0] + j), _mm_load_ss (y[1] + j));
        m = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (x, m), c), m);
        const __m128 small = _mm_cmplt_ps (_mm_and_ps (m, magnitude), threshold);
        if (__builtin_expect ((_mm_movemask_ps (small) & 3) != 0, 0))
            m = _mm_andnot_ps (small, m);
        const __m128 input = _mm_unpacklo_ps (_mm_load_ss (in[0] + j), _mm_load_ss (in[1] + j));
        const __m128 v = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (gain, m), input), driven);
        // v > 9.5 ? 9.5 : (v < -9.5 ? -9.5 : v): min and max return their second operand on a NaN.
        const __m128d clamped = _mm_max_pd (bottom, _mm_min_pd (top, _mm_cvtps_pd (v)));
        const __m128d u = _mm_mul_pd (clamped, clamped);
        const __m256d uu = _mm256_set_m128d (u, u);
        __m256d pq = steps[0];
        for (int k = 1; k < 6; ++k)
            pq = _mm256_add_pd (_mm256_mul_pd (pq, uu), steps[k]);
        const __m128d curve = _mm_div_pd (_mm_mul_pd (clamped, _mm256_castpd256_pd128 (pq)), _mm256_extractf128_pd (pq, 1));
        const __m128 scaled = _mm_div_ps (_mm_cvtpd_ps (curve), driven);
        _mm_store_ss (written[0] + j, scaled);
        _mm_store_ss (written[1] + j, _mm_shuffle_ps (scaled, scaled, 1));
    }
    pool.pieceStored (0);
    pool.pieceStored (1);
    memory[0] = _mm_cvtss_f32 (m);
    memory[1] = _mm_cvtss_f32 (_mm_shuffle_ps (m, m, 1));
}

} // namespace qorsuite::space
