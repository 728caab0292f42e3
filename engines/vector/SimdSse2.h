#pragma once

// Vector types for the families' kernels: four floats or two doubles per register,
// on the x86-64 baseline (SSE2) or, compiled with FMA, with fused multiply-adds.
// Everything sits in an anonymous namespace: each kernel file compiles its own
// copy for its own instruction set.

#include <emmintrin.h>
#if defined(__FMA__)
#include <immintrin.h>
#endif

#include <cstdint>

namespace
{

struct IntPack;
struct DoublePack;

struct FloatPack
{
    static constexpr int lanes = 4;
    using Int = IntPack;
    using Double = DoublePack;
    __m128 v;

    FloatPack() = default;
    FloatPack (__m128 x) : v (x) {}
    explicit FloatPack (float x) : v (_mm_set1_ps (x)) {}

    static FloatPack load (const float* p) { return _mm_loadu_ps (p); }
    void store (float* p) const { _mm_storeu_ps (p, v); }
};

struct IntPack
{
    __m128i v;

    IntPack() = default;
    IntPack (__m128i x) : v (x) {}
    explicit IntPack (int32_t x) : v (_mm_set1_epi32 (x)) {}
};

inline FloatPack operator+ (FloatPack a, FloatPack b) { return _mm_add_ps (a.v, b.v); }
inline FloatPack operator- (FloatPack a, FloatPack b) { return _mm_sub_ps (a.v, b.v); }
inline FloatPack operator* (FloatPack a, FloatPack b) { return _mm_mul_ps (a.v, b.v); }
inline FloatPack operator/ (FloatPack a, FloatPack b) { return _mm_div_ps (a.v, b.v); }
inline FloatPack operator& (FloatPack a, FloatPack b) { return _mm_and_ps (a.v, b.v); }
inline FloatPack operator| (FloatPack a, FloatPack b) { return _mm_or_ps (a.v, b.v); }
inline FloatPack operator^ (FloatPack a, FloatPack b) { return _mm_xor_ps (a.v, b.v); }
// a * b + c; without fused hardware the product is rounded first.
#if defined(__FMA__)
inline FloatPack mulAdd (FloatPack a, FloatPack b, FloatPack c) { return _mm_fmadd_ps (a.v, b.v, c.v); }
#else
inline FloatPack mulAdd (FloatPack a, FloatPack b, FloatPack c) { return _mm_add_ps (_mm_mul_ps (a.v, b.v), c.v); }
#endif
inline FloatPack andNot (FloatPack mask, FloatPack a) { return _mm_andnot_ps (mask.v, a.v); }
inline FloatPack lessThan (FloatPack a, FloatPack b) { return _mm_cmplt_ps (a.v, b.v); }
inline FloatPack atLeast (FloatPack a, FloatPack b) { return _mm_cmpge_ps (a.v, b.v); }
inline FloatPack greaterThan (FloatPack a, FloatPack b) { return _mm_cmpgt_ps (a.v, b.v); }
inline FloatPack equalTo (FloatPack a, FloatPack b) { return _mm_cmpeq_ps (a.v, b.v); }
// NaN compares true.
inline FloatPack notGreaterThan (FloatPack a, FloatPack b) { return _mm_cmpngt_ps (a.v, b.v); }
inline FloatPack isNan (FloatPack a) { return _mm_cmpunord_ps (a.v, a.v); }
// Lanes of `mask` that are all ones take a, the others b.
inline FloatPack select (FloatPack mask, FloatPack a, FloatPack b) { return _mm_or_ps (_mm_and_ps (mask.v, a.v), _mm_andnot_ps (mask.v, b.v)); }
// The second operand is returned when either is NaN.
inline FloatPack minOf (FloatPack a, FloatPack b) { return _mm_min_ps (a.v, b.v); }
inline FloatPack maxOf (FloatPack a, FloatPack b) { return _mm_max_ps (a.v, b.v); }
inline bool anyLane (FloatPack mask) { return _mm_movemask_ps (mask.v) != 0; }
// Bit i set where lane i of the mask is set.
inline int laneBits (FloatPack mask) { return _mm_movemask_ps (mask.v); }
// NaN compares true.
inline FloatPack notLessThan (FloatPack a, FloatPack b) { return _mm_cmpnlt_ps (a.v, b.v); }

inline IntPack roundToInt (FloatPack a) { return _mm_cvtps_epi32 (a.v); }
inline FloatPack toFloat (IntPack n) { return _mm_cvtepi32_ps (n.v); }
// 2^n for n in -126..127, built in the exponent field.
inline FloatPack powerOfTwo (IntPack n) { return _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (n.v, _mm_set1_epi32 (127)), 23)); }
inline IntPack bitsOf (FloatPack a) { return _mm_castps_si128 (a.v); }
inline FloatPack fromBits (IntPack a) { return _mm_castsi128_ps (a.v); }
inline IntPack operator+ (IntPack a, IntPack b) { return _mm_add_epi32 (a.v, b.v); }
inline IntPack operator- (IntPack a, IntPack b) { return _mm_sub_epi32 (a.v, b.v); }
inline IntPack operator& (IntPack a, IntPack b) { return _mm_and_si128 (a.v, b.v); }
template <int bits>
inline IntPack shiftedRight (IntPack a) { return _mm_srai_epi32 (a.v, bits); }

struct DoublePack
{
    static constexpr int lanes = 2;
    __m128d v;

    DoublePack() = default;
    DoublePack (__m128d x) : v (x) {}
    explicit DoublePack (double x) : v (_mm_set1_pd (x)) {}

    // Widens `lanes` floats and narrows back, rounding to nearest.
    static DoublePack fromFloats (const float* p) { return _mm_cvtps_pd (_mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (p))); }
    static DoublePack load (const double* p) { return _mm_loadu_pd (p); }
    void store (double* p) const { _mm_storeu_pd (p, v); }
    void toFloats (float* p) const { _mm_storel_pi (reinterpret_cast<__m64*> (p), _mm_cvtpd_ps (v)); }
};

inline DoublePack operator+ (DoublePack a, DoublePack b) { return _mm_add_pd (a.v, b.v); }
inline DoublePack operator- (DoublePack a, DoublePack b) { return _mm_sub_pd (a.v, b.v); }
inline DoublePack operator* (DoublePack a, DoublePack b) { return _mm_mul_pd (a.v, b.v); }
inline DoublePack operator/ (DoublePack a, DoublePack b) { return _mm_div_pd (a.v, b.v); }
inline DoublePack operator& (DoublePack a, DoublePack b) { return _mm_and_pd (a.v, b.v); }
inline DoublePack operator^ (DoublePack a, DoublePack b) { return _mm_xor_pd (a.v, b.v); }
inline DoublePack operator| (DoublePack a, DoublePack b) { return _mm_or_pd (a.v, b.v); }
#if defined(__FMA__)
inline DoublePack mulAdd (DoublePack a, DoublePack b, DoublePack c) { return _mm_fmadd_pd (a.v, b.v, c.v); }
#else
inline DoublePack mulAdd (DoublePack a, DoublePack b, DoublePack c) { return _mm_add_pd (_mm_mul_pd (a.v, b.v), c.v); }
#endif
// 2^n for n in -1022..1023, where `rounded` is n + shifter and shifter is 1.5 * 2^52.
inline DoublePack powerOfTwo (DoublePack rounded, DoublePack shifter)
{
    const __m128i n = _mm_sub_epi64 (_mm_castpd_si128 (rounded.v), _mm_castpd_si128 (shifter.v));
    return _mm_castsi128_pd (_mm_slli_epi64 (_mm_add_epi64 (n, _mm_set1_epi64x (1023)), 52));
}
inline DoublePack squareRoot (DoublePack a) { return _mm_sqrt_pd (a.v); }
// (re, im) pairs become (im, re).
inline DoublePack swapPairs (DoublePack a) { return _mm_shuffle_pd (a.v, a.v, 1); }
inline DoublePack andNot (DoublePack mask, DoublePack a) { return _mm_andnot_pd (mask.v, a.v); }
inline DoublePack greaterThan (DoublePack a, DoublePack b) { return _mm_cmpgt_pd (a.v, b.v); }
inline DoublePack minOf (DoublePack a, DoublePack b) { return _mm_min_pd (a.v, b.v); }
inline DoublePack lessThan (DoublePack a, DoublePack b) { return _mm_cmplt_pd (a.v, b.v); }
inline DoublePack notLessOrEqual (DoublePack a, DoublePack b) { return _mm_cmpnle_pd (a.v, b.v); }
inline DoublePack select (DoublePack mask, DoublePack a, DoublePack b) { return _mm_or_pd (_mm_and_pd (mask.v, a.v), _mm_andnot_pd (mask.v, b.v)); }
inline bool anyLane (DoublePack mask) { return _mm_movemask_pd (mask.v) != 0; }
// Each lane rounded to the nearest float and widened again.
inline DoublePack roundedToFloat (DoublePack a) { return _mm_cvtps_pd (_mm_cvtpd_ps (a.v)); }
// The even and odd lanes of a FloatPack widened (in a curve batch, one
// channel each), and two such pairs narrowed and interleaved back into one.
inline DoublePack evenLanes (FloatPack x) { return _mm_cvtps_pd (_mm_shuffle_ps (x.v, x.v, _MM_SHUFFLE (2, 0, 2, 0))); }
inline DoublePack oddLanes (FloatPack x) { return _mm_cvtps_pd (_mm_shuffle_ps (x.v, x.v, _MM_SHUFFLE (3, 1, 3, 1))); }
inline FloatPack interleaved (DoublePack even, DoublePack odd) { return _mm_unpacklo_ps (_mm_cvtpd_ps (even.v), _mm_cvtpd_ps (odd.v)); }
// The first and last two lanes of a FloatPack widened, and two such pairs narrowed back in order.
inline DoublePack lowHalf (FloatPack x) { return _mm_cvtps_pd (x.v); }
inline DoublePack highHalf (FloatPack x) { return _mm_cvtps_pd (_mm_movehl_ps (x.v, x.v)); }
inline FloatPack joined (DoublePack low, DoublePack high) { return _mm_movelh_ps (_mm_cvtpd_ps (low.v), _mm_cvtpd_ps (high.v)); }
// Lanes whose 64-bit pattern has `bit` set (the integer part of a value biased by 1.5 * 2^52).
inline DoublePack bitSet (DoublePack a, int64_t bit)
{
    const __m128i masked = _mm_and_si128 (_mm_castpd_si128 (a.v), _mm_set1_epi64x (bit));
    const __m128i clear = _mm_cmpeq_epi32 (masked, _mm_setzero_si128());
    // Both halves of a lane must be clear for the lane to be clear.
    const __m128i laneClear = _mm_and_si128 (clear, _mm_shuffle_epi32 (clear, _MM_SHUFFLE (2, 3, 0, 1)));
    return _mm_castsi128_pd (_mm_xor_si128 (laneClear, _mm_set1_epi32 (-1)));
}

} // namespace
