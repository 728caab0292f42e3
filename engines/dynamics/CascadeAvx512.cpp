// The biquad cascade eight lanes to a register, for processors with AVX-512
// (its foundation, 256-bit forms and double-word extensions).
// This file alone is built for those instructions, without fused multiply-adds,
// so every lane rounds each product and sum as one section at a time does. It
// includes nothing with inline code another file could share.
#include "engines/dynamics/QuadCascade.h"
#include "engines/dynamics/PairCount.h"

#include <immintrin.h>

namespace qorsuite::dynamics
{

namespace
{
// The same limits as the section's own flush.
constexpr double floorLevel = 1.0e-25;
constexpr double traceLevel = 1.0e-30;

inline __m512d magnitude (__m512d v) noexcept
{
    return _mm512_castsi512_pd (_mm512_andnot_si512 (_mm512_castpd_si512 (_mm512_set1_pd (-0.0)), _mm512_castpd_si512 (v)));
}

// Register j holds pairs j, j + regs, j + 2 regs and j + 3 regs, two lanes each,
// so a frame passes from register j to register j + 1 in the same lanes, and
// from the last register to the first one lane pair higher. Every value a
// register holds stays in registers for the whole run.
template <int Pairs>
void run (QuadCascade& c, const float* in, float* out, int count) noexcept
{
    constexpr int regs = (Pairs + 3) / 4;
    constexpr int last = Pairs - 1;
    constexpr int lastRegister = last % regs;
    constexpr int lastGroup = last / regs;

    __m512d b0[regs], b1[regs], b2[regs], a1[regs], a2[regs], z1[regs], z2[regs], carried[regs];
    // The lanes of register j that hold a section.
    constexpr auto real = [] (int j)
    {
        unsigned lanes = 0;
        for (int m = 0; m < 4; ++m)
            if (j + regs * m < Pairs)
                lanes |= 3u << (2 * m);
        return static_cast<__mmask8> (lanes);
    };
    const auto gather = [] (const double* lanes, int j)
    {
        double v[8] {};
        for (int m = 0; m < 4; ++m)
            if (const int k = j + regs * m; k < Pairs)
            {
                v[2 * m] = lanes[2 * k];
                v[2 * m + 1] = lanes[2 * k + 1];
            }
        return _mm512_loadu_pd (v);
    };
    for (int j = 0; j < regs; ++j)
    {
        b0[j] = gather (c.b0, j);
        b1[j] = gather (c.b1, j);
        b2[j] = gather (c.b2, j);
        a1[j] = gather (c.a1, j);
        a2[j] = gather (c.a2, j);
        z1[j] = gather (c.z1, j);
        z2[j] = gather (c.z2, j);
        carried[j] = _mm512_setzero_pd();
    }

    const __m512d floor = _mm512_set1_pd (floorLevel), trace = _mm512_set1_pd (traceLevel);
    const __m512d huge = _mm512_set1_pd (1.0e300);
    // The new frame into lanes 0 and 1, the last register's lanes 0 to 5 above it.
    const __m512i entry = _mm512_set_epi64 (13, 12, 11, 10, 9, 8, 1, 0);

    // The new frame in lanes 0 and 1 under the carries of `highest`, the last register.
    const auto firstInput = [&] (int t, __m512d highest)
    {
        __m128d fresh = _mm_setzero_pd();
        if (t < count)
            fresh = _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (in + 2 * t))));
        return _mm512_permutex2var_pd (_mm512_castpd128_pd512 (fresh), entry, highest);
    };

    // The smaller magnitude of each lane's two new memories, kept in `smallest`
    // where it is smaller. The range step ignores a quiet NaN beside a number and
    // gives NaN for two, which the minimum then passes over: a NaN is never small.
    const auto smallerOf = [] (__m512d smallest, __mmask8 lanes, __m512d m1, __m512d m2)
    {
        const __m512d least = _mm512_range_pd (m1, m2, 0b1010);
        return lanes == 0xFF ? _mm512_min_pd (least, smallest) : _mm512_mask_min_pd (smallest, lanes, least, smallest);
    };

    const auto flushAll = [&] (__m512d* m1s, __m512d* m2s)
    {
#pragma GCC unroll 4
        for (int j = 0; j < regs; ++j)
        {
            const __m512d m1 = magnitude (m1s[j]), m2 = magnitude (m2s[j]);
            const __mmask8 both = _mm512_cmp_pd_mask (m1, floor, _CMP_LT_OQ) & _mm512_cmp_pd_mask (m2, floor, _CMP_LT_OQ);
            m1s[j] = _mm512_maskz_mov_pd (static_cast<__mmask8> (~(both | _mm512_cmp_pd_mask (m1, trace, _CMP_LT_OQ))), m1s[j]);
            m2s[j] = _mm512_maskz_mov_pd (static_cast<__mmask8> (~(both | _mm512_cmp_pd_mask (m2, trace, _CMP_LT_OQ))), m2s[j]);
        }
    };

    const auto emit = [&] (int frame, __m256 rounded)
    {
        const __m128 half = lastGroup >= 2 ? _mm256_extractf128_ps (rounded, 1) : _mm256_castps256_ps128 (rounded);
        if ((lastGroup & 1) != 0)
            _mm_storeh_pi (reinterpret_cast<__m64*> (out + 2 * frame), half);
        else
            _mm_storel_pi (reinterpret_cast<__m64*> (out + 2 * frame), half);
    };

    // A step while the wavefront fills or drains: only the pairs with a frame
    // move, and only their memories count for the flush.
    const auto edgeStep = [&] (int t)
    {
        const __m512d first = firstInput (t, carried[regs - 1]);
        __m512d n1[regs], n2[regs];
        __mmask8 active[regs];
        __m512d smallest = huge;
        for (int j = regs - 1; j >= 0; --j)
        {
            active[j] = 0;
            for (int m = 0; m < 4; ++m)
                if (const int k = j + regs * m; k < Pairs && t - k >= 0 && t - k < count)
                    active[j] = static_cast<__mmask8> (active[j] | (3u << (2 * m)));
            const __m512d x = j == 0 ? first : carried[j - 1];
            const __m512d y = _mm512_add_pd (_mm512_mul_pd (b0[j], x), z1[j]);
            n1[j] = _mm512_add_pd (_mm512_sub_pd (_mm512_mul_pd (b1[j], x), _mm512_mul_pd (a1[j], y)), z2[j]);
            n2[j] = _mm512_sub_pd (_mm512_mul_pd (b2[j], x), _mm512_mul_pd (a2[j], y));
            smallest = smallerOf (smallest, active[j], n1[j], n2[j]);
            const __m256 rounded = _mm512_cvtpd_ps (y);
            carried[j] = _mm512_cvtps_pd (rounded);
            if (j == lastRegister && t - last >= 0 && t - last < count)
                emit (t - last, rounded);
        }
        if (_mm512_cmp_pd_mask (smallest, floor, _CMP_LT_OQ) != 0)
            flushAll (n1, n2);
        for (int j = 0; j < regs; ++j)
        {
            z1[j] = _mm512_mask_mov_pd (z1[j], active[j], n1[j]);
            z2[j] = _mm512_mask_mov_pd (z2[j], active[j], n2[j]);
        }
    };

    // A step with every pair at work, on memories and carries held apart, which
    // the compiler keeps in registers. The last register goes first, so that
    // each takes its carry before the register below replaces it.
    const auto steady = [&] (int t, __m512d* m1s, __m512d* m2s, __m512d* carries)
    {
        const __m512d first = firstInput (t, carries[regs - 1]);
        __m512d smallest = huge;
#pragma GCC unroll 4
        for (int j = regs - 1; j >= 0; --j)
        {
            const __m512d x = j == 0 ? first : carries[j - 1];
            const __m512d y = _mm512_add_pd (_mm512_mul_pd (b0[j], x), m1s[j]);
            m1s[j] = _mm512_add_pd (_mm512_sub_pd (_mm512_mul_pd (b1[j], x), _mm512_mul_pd (a1[j], y)), m2s[j]);
            m2s[j] = _mm512_sub_pd (_mm512_mul_pd (b2[j], x), _mm512_mul_pd (a2[j], y));
            smallest = smallerOf (smallest, real (j), m1s[j], m2s[j]);
            const __m256 rounded = _mm512_cvtpd_ps (y);
            carries[j] = _mm512_cvtps_pd (rounded);
            if (j == lastRegister)
                emit (t - last, rounded);
        }
        if (_mm512_cmp_pd_mask (smallest, floor, _CMP_LT_OQ) != 0)
            flushAll (m1s, m2s);
    };

    // At step t pair k works on frame t - k; outside 0 .. count - 1 it waits untouched.
    const int steps = count + Pairs - 1;
    int t = 0;
    for (; t < steps && ! (t >= last && t < count); ++t)
        edgeStep (t);
    if (t < count)
    {
        __m512d m1s[regs], m2s[regs], carries[regs];
        for (int j = 0; j < regs; ++j)
        {
            m1s[j] = z1[j];
            m2s[j] = z2[j];
            carries[j] = carried[j];
        }
        for (; t < count; ++t)
            steady (t, m1s, m2s, carries);
        for (int j = 0; j < regs; ++j)
        {
            z1[j] = m1s[j];
            z2[j] = m2s[j];
            carried[j] = carries[j];
        }
    }
    for (; t < steps; ++t)
        edgeStep (t);

    for (int j = 0; j < regs; ++j)
    {
        double m1[8], m2[8];
        _mm512_storeu_pd (m1, z1[j]);
        _mm512_storeu_pd (m2, z2[j]);
        for (int m = 0; m < 4; ++m)
            if (const int k = j + regs * m; k < Pairs)
                for (int s = 0; s < 2; ++s)
                {
                    c.z1[2 * k + s] = m1[2 * m + s];
                    c.z2[2 * k + s] = m2[2 * m + s];
                }
    }
}
} // namespace

void runOctoCascade (QuadCascade& c, int pairs, const float* in, float* out, int count) noexcept
{
    withPairCount<2, 12> (pairs, [&] (auto n) { run<decltype (n)::value> (c, in, out, count); });
}

} // namespace qorsuite::dynamics
