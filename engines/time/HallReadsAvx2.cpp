// Built for AVX2 without contraction: a * b + c still rounds twice, and each
// lane's steps are those of sineOfCycles(), tapsFor(), readPiece() and the
// damping memories' in the same order, with the same choices on ties and
// NaNs, reading the same samples. Only intrinsics and the pool's accessors are
// used here, inlined (flatten), so no copy of a shared inline function built
// with these instructions can reach a baseline file.
#include "engines/time/HallReads.h"
#include "engines/time/WideSteps.h"

#include <immintrin.h>

namespace qorsuite::space
{

namespace
{
// sin (2 pi (offset + phase)) * depth + delay, split into whole and fraction,
// for N groups of four frames at once.
template <int N>
inline void split (const __m256d* phase, const __m256d* offset, const __m256d* delay, __m256d depth, __m256d longest, __m128i* whole,
                   __m128* fraction) noexcept
{
    __m256d cycles[N], sine[N];
    for (int i = 0; i < N; ++i)
        cycles[i] = _mm256_add_pd (offset[i], phase[i]);
    wide::sinesOfCycles<N> (cycles, sine);
    for (int i = 0; i < N; ++i)
        wide::splitDelay (_mm256_add_pd (delay[i], _mm256_mul_pd (sine[i], depth)), longest, whole[i], fraction[i]);
}

// Rows become columns: r[a][b] trades places with r[b][a].
inline void transpose (__m256* r) noexcept
{
    const __m256 t0 = _mm256_unpacklo_ps (r[0], r[1]), t1 = _mm256_unpackhi_ps (r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps (r[2], r[3]), t3 = _mm256_unpackhi_ps (r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps (r[4], r[5]), t5 = _mm256_unpackhi_ps (r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps (r[6], r[7]), t7 = _mm256_unpackhi_ps (r[6], r[7]);
    const __m256 u0 = _mm256_shuffle_ps (t0, t2, 0x44), u1 = _mm256_shuffle_ps (t0, t2, 0xee);
    const __m256 u2 = _mm256_shuffle_ps (t1, t3, 0x44), u3 = _mm256_shuffle_ps (t1, t3, 0xee);
    const __m256 u4 = _mm256_shuffle_ps (t4, t6, 0x44), u5 = _mm256_shuffle_ps (t4, t6, 0xee);
    const __m256 u6 = _mm256_shuffle_ps (t5, t7, 0x44), u7 = _mm256_shuffle_ps (t5, t7, 0xee);
    r[0] = _mm256_permute2f128_ps (u0, u4, 0x20);
    r[1] = _mm256_permute2f128_ps (u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps (u2, u6, 0x20);
    r[3] = _mm256_permute2f128_ps (u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps (u0, u4, 0x31);
    r[5] = _mm256_permute2f128_ps (u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps (u2, u6, 0x31);
    r[7] = _mm256_permute2f128_ps (u3, u7, 0x31);
}
} // namespace

bool wideLanesAvailable() noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
#else
    return false;
#endif
}

__attribute__ ((flatten)) void hallReadsWide (const LinePool& tank, const double* delays, const double* offsets, double depth,
                                              const double* phase, int n, float damping, float* memory, float (*y)[maxPiece],
                                              float (*damped)[maxPiece]) noexcept
{
    const int32_t size = tank.length();
    const __m256d longest = _mm256_set1_pd (static_cast<double> (size - 2));
    const __m256d depths = _mm256_set1_pd (depth);
    const __m256i frameOrder = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i sizes = _mm256_set1_epi32 (size);
    const __m256i zero = _mm256_setzero_si256();
    const __m256 c = _mm256_set1_ps (damping);
    const __m256 magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    const __m256 threshold = _mm256_set1_ps (flushThreshold);
    __m256 m = _mm256_loadu_ps (memory);
    for (int j = 0; j < n; j += 8)
    {
        const __m256i frame = _mm256_add_epi32 (_mm256_set1_epi32 (j), frameOrder);
        // Frames past the piece read nothing.
        const __m256 live = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (_mm256_set1_epi32 (n), frame));
        __m256 row[8];
        const __m256d phases[2] { _mm256_loadu_pd (phase + j), _mm256_loadu_pd (phase + j + 4) };
        for (int k = 0; k < 8; k += 4)
        {
            // Four lines' two halves of the eight frames.
            __m256d ph[8], offset[8], delay[8];
            for (int i = 0; i < 8; ++i)
            {
                ph[i] = phases[i & 1];
                offset[i] = _mm256_set1_pd (offsets[k + i / 2]);
                delay[i] = _mm256_set1_pd (delays[k + i / 2]);
            }
            __m128i whole[8];
            __m128 fraction[8];
            split<8> (ph, offset, delay, depths, longest, whole, fraction);
            for (int h = 0; h < 4; ++h)
            {
                const float* data = tank.lineData (k + h);
                __m256i at = _mm256_sub_epi32 (_mm256_add_epi32 (_mm256_set1_epi32 (tank.writeIndex()), frame),
                                               _mm256_setr_m128i (whole[2 * h], whole[2 * h + 1]));
                at = _mm256_add_epi32 (at, _mm256_and_si256 (_mm256_cmpgt_epi32 (zero, at), sizes));
                row[k + h] = wide::interpolatedReads (data, at, _mm256_setr_m128 (fraction[2 * h], fraction[2 * h + 1]), live);
                _mm256_storeu_ps (y[k + h] + j, row[k + h]);
            }
        }

        // The eight damping memories in one register, a frame at a time.
        transpose (row);
        const int frames = n - j < 8 ? n - j : 8;
        for (int f = 0; f < frames; ++f)
        {
            const __m256 x = _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (row[f], m), c), m);
            m = _mm256_andnot_ps (_mm256_cmp_ps (_mm256_and_ps (x, magnitude), threshold, _CMP_LT_OQ), x);
            row[f] = m;
        }
        transpose (row);
        for (int k = 0; k < 8; ++k)
            _mm256_storeu_ps (damped[k] + j, row[k]);
    }
    _mm256_storeu_ps (memory, m);
}

} // namespace qorsuite::space
