// Built for AVX2 without contraction, as the hall's reads: each lane's steps
// are those of swingReads() for its frame, in the same order, reading the same
// samples. Only intrinsics and the pool's accessors are used, inlined (flatten).
#include "engines/time/SwingReads.h"
#include "engines/time/WideSteps.h"

#include <cmath>
#include <immintrin.h>

namespace qorsuite::space
{

namespace
{
// advancePhase(), kept here so that no copy built with these instructions
// reaches a baseline file.
inline double stepped (double phase, double step) noexcept
{
    phase += step;
    if (phase >= 1.0 || phase < 0.0)
        phase -= std::floor (phase);
    return phase;
}
} // namespace

__attribute__ ((flatten)) void swingReadsWide (const LinePool& pool, const Swing& swing, double& phaseNow, double step, int n,
                                               double* phases, float (*y)[maxPiece]) noexcept
{
    double phase = phaseNow;
    const int32_t size = pool.length();
    const __m256d longest = _mm256_set1_pd (static_cast<double> (size - 2));
    const __m256d centre = _mm256_set1_pd (swing.centre), depth = _mm256_set1_pd (swing.depth);
    const __m256d shift = _mm256_set1_pd (swing.shift), scale = _mm256_set1_pd (swing.scale), bias = _mm256_set1_pd (swing.bias);
    const __m256d offsets[2] { _mm256_set1_pd (swing.offsets[0]), _mm256_set1_pd (swing.offsets[1]) };
    const __m256i frameOrder = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i sizes = _mm256_set1_epi32 (size);
    const __m256i zero = _mm256_setzero_si256();
    // Sixteen frames at a time: eight sine chains side by side, and the phase
    // chain of the next sixteen beside them, into the other half of `ahead`
    // (a group short of sixteen repeats its last phase; those frames read nothing).
    double ahead[2][16];
    const auto stepGroup = [&] (int first, double* group) {
        const int frames = n - first < 16 ? n - first : 16;
        for (int f = 0; f < frames; ++f)
        {
            phase = stepped (phase, step);
            group[f] = phase;
            phases[first + f] = phase;
        }
        for (int f = frames; f < 16; ++f)
            group[f] = group[frames - 1];
    };
    stepGroup (0, ahead[0]);
    for (int j = 0, half = 0; j < n; j += 16, half ^= 1)
    {
        if (j + 16 < n)
            stepGroup (j + 16, ahead[half ^ 1]);
        const double* at = ahead[half];
        // Both lines' four quarters of the sixteen frames.
        __m256d cycles[8], sine[8];
        for (int i = 0; i < 8; ++i)
            cycles[i] = _mm256_add_pd (offsets[i / 4], _mm256_loadu_pd (at + 4 * (i % 4)));
        wide::sinesOfCycles<8> (cycles, sine);
        __m128i whole[8];
        __m128 fraction[8];
        for (int i = 0; i < 8; ++i)
        {
            const __m256d swung = _mm256_add_pd (_mm256_add_pd (centre, _mm256_mul_pd (depth, sine[i])), shift);
            wide::splitDelay (_mm256_add_pd (_mm256_mul_pd (swung, scale), bias), longest, whole[i], fraction[i]);
        }

        for (int h = 0; h < 2 && j + 8 * h < n; ++h)
        {
            const __m256i frame = _mm256_add_epi32 (_mm256_set1_epi32 (j + 8 * h), frameOrder);
            const __m256i live = _mm256_cmpgt_epi32 (_mm256_set1_epi32 (n), frame);
            for (int k = 0; k < 2; ++k)
            {
                const int g = 4 * k + 2 * h;
                __m256i position = _mm256_sub_epi32 (_mm256_add_epi32 (_mm256_set1_epi32 (pool.writeIndex()), frame),
                                                     _mm256_setr_m128i (whole[g], whole[g + 1]));
                position = _mm256_add_epi32 (position, _mm256_and_si256 (_mm256_cmpgt_epi32 (zero, position), sizes));
                const __m256 read = wide::interpolatedReads (pool.lineData (k), position, _mm256_setr_m128 (fraction[g], fraction[g + 1]),
                                                             _mm256_castsi256_ps (live));
                _mm256_maskstore_ps (y[k] + j + 8 * h, live, read);
            }
        }
    }
    phaseNow = phase;
}

} // namespace qorsuite::space
