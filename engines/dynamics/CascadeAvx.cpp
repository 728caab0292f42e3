// The biquad cascade four lanes to a register, for processors with AVX. This
// file alone is built for those instructions, without fused multiply-adds, so
// every lane rounds each product and sum as one section at a time does. It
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

inline __m256d magnitude (__m256d v) noexcept { return _mm256_andnot_pd (_mm256_set1_pd (-0.0), v); }
inline __m256d below (__m256d v, __m256d limit) noexcept { return _mm256_cmp_pd (magnitude (v), limit, _CMP_LT_OQ); }

// Register j of a cascade's lanes: four sections' coefficients and memories.
struct Quad
{
    __m256d b0, b1, b2, a1, a2, z1, z2;

    void load (const QuadCascade& c, int j) noexcept { load (c, 2 * j, 2 * j + 1); }

    // Pair `low` into the lower lanes, pair `high` into the upper ones.
    void load (const QuadCascade& c, int low, int high) noexcept
    {
        const auto pairOf = [low, high] (const double* lanes)
        { return _mm256_loadu2_m128d (lanes + 2 * high, lanes + 2 * low); };
        b0 = pairOf (c.b0);
        b1 = pairOf (c.b1);
        b2 = pairOf (c.b2);
        a1 = pairOf (c.a1);
        a2 = pairOf (c.a2);
        z1 = pairOf (c.z1);
        z2 = pairOf (c.z2);
    }

    void storeMemories (QuadCascade& c, int j) const noexcept { storeMemories (c, 2 * j, 2 * j + 1); }

    void storeMemories (QuadCascade& c, int low, int high) const noexcept
    {
        _mm256_storeu2_m128d (c.z1 + 2 * high, c.z1 + 2 * low, z1);
        _mm256_storeu2_m128d (c.z2 + 2 * high, c.z2 + 2 * low, z2);
    }

    // One sample through the four sections: y, and the new memories unflushed.
    __m256d step (__m256d x, __m256d& n1, __m256d& n2) const noexcept
    {
        const __m256d y = _mm256_add_pd (_mm256_mul_pd (b0, x), z1);
        n1 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (b1, x), _mm256_mul_pd (a1, y)), z2);
        n2 = _mm256_sub_pd (_mm256_mul_pd (b2, x), _mm256_mul_pd (a2, y));
        return y;
    }
};

// The section's own flush of new memories: both to 0 below the floor, either below the trace.
inline void flush (__m256d& n1, __m256d& n2, __m256d floor, __m256d trace) noexcept
{
    const __m256d both = _mm256_and_pd (below (n1, floor), below (n2, floor));
    n1 = _mm256_andnot_pd (_mm256_or_pd (both, below (n1, trace)), n1);
    n2 = _mm256_andnot_pd (_mm256_or_pd (both, below (n2, trace)), n2);
}
} // namespace

namespace
{
// The coefficients the cascade was loaded with, for every step.
struct StillDesigns
{
    void at (int, int, __m256d&, __m256d&, __m256d&, __m256d&, __m256d&) const noexcept {}
};

// Coefficients of four pairs for each step, pair k's for step t at [4t + k]
// (a1 equals b1): register j takes pairs j and j + 2, each in both its lanes.
struct MovingDesigns
{
    const double *b0, *b1, *b2, *a2;

    static __m256d spread (const double* p) noexcept
    {
        return _mm256_blend_pd (_mm256_broadcast_sd (p), _mm256_broadcast_sd (p + 2), 0b1100);
    }

    void at (int t, int j, __m256d& nb0, __m256d& nb1, __m256d& nb2, __m256d& na1, __m256d& na2) const noexcept
    {
        const int i = 4 * t + j;
        nb0 = spread (b0 + i);
        nb1 = na1 = spread (b1 + i);
        nb2 = spread (b2 + i);
        na2 = spread (a2 + i);
    }
};

// Register j holds pair j in its lower lanes and pair j + quads in its upper
// ones, so a frame passes from register j to register j + 1 without leaving
// its lanes; only the step from pair quads - 1 to pair quads crosses over.
template <int Pairs, typename Designs = StillDesigns>
void run (QuadCascade& c, const float* in, float* out, int count, const Designs& designs = {}) noexcept
{
    constexpr int quads = (Pairs + 1) / 2;
    constexpr int last = Pairs - 1;
    // The register whose upper lanes hold the last pair.
    constexpr int lastQuad = last - quads;
    Quad q[quads];
    // Each pair's last output, rounded through float: the next pair's input.
    __m256d given[quads];
    for (int j = 0; j < quads; ++j)
    {
        q[j].load (c, j, j + quads);
        given[j] = _mm256_setzero_pd();
    }

    // With an odd number of pairs the last register's upper lanes hold no section.
    const __m256d lastReal = _mm256_castsi256_pd (_mm256_set_epi64x (0, 0, -1, -1));
    const __m256d floor = _mm256_set1_pd (floorLevel), trace = _mm256_set1_pd (traceLevel);
    const __m256d huge = _mm256_set1_pd (1.0e300);

    // A step while the wavefront fills or drains: only the pairs with a frame move.
    const auto edgeStep = [&] (int t)
    {
        __m128d fresh = _mm_setzero_pd();
        if (t < count)
            fresh = _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (in + 2 * t))));

        __m256d x[quads], y[quads], n1[quads], n2[quads], active[quads];
        x[0] = _mm256_insertf128_pd (_mm256_castpd128_pd256 (fresh), _mm256_castpd256_pd128 (given[quads - 1]), 1);
        for (int j = 1; j < quads; ++j)
            x[j] = given[j - 1];

        // The smallest memory magnitude of the lanes that count; a NaN is never
        // small, and as the first operand of the minimum it never spreads.
        __m256d smallest = huge;
        for (int j = 0; j < quads; ++j)
        {
            const int high = j + quads;
            const bool lower = t - j >= 0 && t - j < count;
            const bool upper = high < Pairs && t - high >= 0 && t - high < count;
            active[j] = _mm256_castsi256_pd (_mm256_set_epi64x (upper ? -1 : 0, upper ? -1 : 0, lower ? -1 : 0, lower ? -1 : 0));
            designs.at (t, j, q[j].b0, q[j].b1, q[j].b2, q[j].a1, q[j].a2);
            y[j] = q[j].step (x[j], n1[j], n2[j]);
            const __m256d m = _mm256_min_pd (magnitude (n1[j]), _mm256_min_pd (magnitude (n2[j]), huge));
            smallest = _mm256_min_pd (_mm256_blendv_pd (huge, m, active[j]), smallest);
        }
        if (_mm256_movemask_pd (_mm256_cmp_pd (smallest, floor, _CMP_LT_OQ)) != 0)
            for (int j = 0; j < quads; ++j)
                flush (n1[j], n2[j], floor, trace);
        for (int j = 0; j < quads; ++j)
        {
            q[j].z1 = _mm256_blendv_pd (q[j].z1, n1[j], active[j]);
            q[j].z2 = _mm256_blendv_pd (q[j].z2, n2[j], active[j]);
            given[j] = _mm256_cvtps_pd (_mm256_cvtpd_ps (y[j]));
        }

        const int frame = t - last;
        if (frame >= 0)
            _mm_storeh_pi (reinterpret_cast<__m64*> (out + 2 * frame), _mm256_cvtpd_ps (y[lastQuad]));
    };

    // A step with every pair at work, on memories and carries held apart from q
    // and given. The last register goes first, so that each takes its carry before
    // the register below replaces it, and each register's result is finished
    // before the next starts: fewer values wait at once, and all stay in registers.
    const auto steady = [&] (int t, __m256d* z1, __m256d* z2, __m256d* carried)
    {
        const __m128d fresh = _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (in + 2 * t))));
        const __m256d first = _mm256_insertf128_pd (_mm256_castpd128_pd256 (fresh), _mm256_castpd256_pd128 (carried[quads - 1]), 1);

        __m256d smallest = huge;
        for (int j = quads - 1; j >= 0; --j)
        {
            Quad lanes = q[j];
            lanes.z1 = z1[j];
            lanes.z2 = z2[j];
            designs.at (t, j, lanes.b0, lanes.b1, lanes.b2, lanes.a1, lanes.a2);
            const __m256d y = lanes.step (j == 0 ? first : carried[j - 1], z1[j], z2[j]);
            if (j == quads - 1 && (Pairs & 1) != 0)
            {
                const __m256d m = _mm256_min_pd (magnitude (z1[j]), _mm256_min_pd (magnitude (z2[j]), huge));
                smallest = _mm256_min_pd (_mm256_blendv_pd (huge, m, lastReal), smallest);
            }
            else
            {
                smallest = _mm256_min_pd (magnitude (z1[j]), smallest);
                smallest = _mm256_min_pd (magnitude (z2[j]), smallest);
            }
            const __m128 rounded = _mm256_cvtpd_ps (y);
            carried[j] = _mm256_cvtps_pd (rounded);
            if (j == lastQuad)
                _mm_storeh_pi (reinterpret_cast<__m64*> (out + 2 * (t - last)), rounded);
        }
        if (_mm256_movemask_pd (_mm256_cmp_pd (smallest, floor, _CMP_LT_OQ)) != 0)
            for (int j = 0; j < quads; ++j)
                flush (z1[j], z2[j], floor, trace);
    };

    // At step t pair k works on frame t - k; outside 0 .. count - 1 it waits untouched.
    const int steps = count + Pairs - 1;
    int t = 0;
    for (; t < steps && ! (t >= last && t < count); ++t)
        edgeStep (t);
    if (t < count)
    {
        // The steady run on copies of the memories and carries, which the
        // compiler keeps in registers rather than writing back every step.
        __m256d z1[quads], z2[quads], carried[quads];
        for (int j = 0; j < quads; ++j)
        {
            z1[j] = q[j].z1;
            z2[j] = q[j].z2;
            carried[j] = given[j];
        }
        for (; t < count; ++t)
            steady (t, z1, z2, carried);
        for (int j = 0; j < quads; ++j)
        {
            q[j].z1 = z1[j];
            q[j].z2 = z2[j];
            given[j] = carried[j];
        }
    }
    for (; t < steps; ++t)
        edgeStep (t);

    for (int j = 0; j < quads; ++j)
        q[j].storeMemories (c, j, j + quads);
}
} // namespace

void runMovingQuads (QuadCascade& c, const double* b0, const double* b1, const double* b2, const double* a2, const float* in,
                     float* out, int count) noexcept
{
    run<4> (c, in, out, count, MovingDesigns { b0, b1, b2, a2 });
}

void runQuadBank (QuadCascade& c, const float* in, float* levels, int count) noexcept
{
    Quad q[2];
    for (int j = 0; j < 2; ++j)
        q[j].load (c, j);
    const __m256d floor = _mm256_set1_pd (floorLevel), trace = _mm256_set1_pd (traceLevel);
    const __m256d huge = _mm256_set1_pd (1.0e300);
    const __m128 signBit = _mm_set1_ps (-0.0f);
    for (int i = 0; i < count; ++i)
    {
        const __m128d frame = _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (in + 2 * i))));
        const __m256d x = _mm256_insertf128_pd (_mm256_castpd128_pd256 (frame), frame, 1);
        __m256d y[2], n1[2], n2[2];
        __m256d smallest = huge;
        for (int j = 0; j < 2; ++j)
        {
            y[j] = q[j].step (x, n1[j], n2[j]);
            smallest = _mm256_min_pd (_mm256_min_pd (magnitude (n1[j]), _mm256_min_pd (magnitude (n2[j]), huge)), smallest);
        }
        if (_mm256_movemask_pd (_mm256_cmp_pd (smallest, floor, _CMP_LT_OQ)) != 0)
            for (int j = 0; j < 2; ++j)
                flush (n1[j], n2[j], floor, trace);
        for (int j = 0; j < 2; ++j)
        {
            q[j].z1 = n1[j];
            q[j].z2 = n2[j];
        }
        // Outputs rounded to float, pairs 0 and 1 then 2 and 3: the first channels
        // gathered against the second ones, and the larger magnitude of each pair kept.
        const __m128 low = _mm_andnot_ps (signBit, _mm256_cvtpd_ps (y[0]));
        const __m128 high = _mm_andnot_ps (signBit, _mm256_cvtpd_ps (y[1]));
        const __m128 first = _mm_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 second = _mm_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1));
        _mm_storeu_ps (levels + 4 * i, _mm_max_ps (second, first));
    }
    for (int j = 0; j < 2; ++j)
        q[j].storeMemories (c, j);
}

void runQuadCascade (QuadCascade& c, int pairs, const float* in, float* out, int count) noexcept
{
    withPairCount<2, 12> (pairs, [&] (auto n) { run<decltype (n)::value> (c, in, out, count); });
}

} // namespace qorsuite::dynamics
