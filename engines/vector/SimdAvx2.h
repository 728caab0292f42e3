/*
 * Wraps the AVX2 and FMA intrinsics in float, double and 32-bit integer packs, with free functions
 * named as for the narrow packs so that VectorFunctions.h's templates instantiate at eight lanes
 * unchanged. FloatPack8 names its integer and double companions through Int and Double, which the
 * templates reach as F::Int and F::Double. Comparisons return masks whose lanes are all ones or
 * all zeros; select, andNot, anyLane and laneBits consume them. Double work on float data goes
 * through lowHalf and highHalf out, and joined back.
 */
#pragma once

// Eight floats or four doubles per register, for files compiled for AVX2 and
// FMA, with the free functions of SimdSse2.h's packs, so that the functions of
// VectorFunctions.h take either width. Worth it for long rows of values; a
// value or two at a time between baseline code is better served narrow.

#include <immintrin.h>

#include <cstdint>

namespace
{

// Eight 32-bit integers, holding the exponents from roundToInt and the raw patterns from bitsOf.
struct IntPack8
{
    __m256i v;

    IntPack8() = default;
    IntPack8 (__m256i x) : v (x) {}
    // Explicit, so a plain int never silently becomes a broadcast pack.
    explicit IntPack8 (int32_t x) : v (_mm256_set1_epi32 (x)) {}
};

struct DoublePack4;

struct FloatPack8
{
    // tanhOf compares laneBits against (1 << lanes) - 1, here 255, to tell a pack that lies wholly
    // on one side.
    static constexpr int lanes = 8;
    using Int = IntPack8;
    using Double = DoublePack4;
    __m256 v;

    FloatPack8() = default;
    FloatPack8 (__m256 x) : v (x) {}
    explicit FloatPack8 (float x) : v (_mm256_set1_ps (x)) {}

    // Unaligned: p needs no 32-byte alignment; reads eight floats.
    static FloatPack8 load (const float* p) { return _mm256_loadu_ps (p); }
    void store (float* p) const { _mm256_storeu_ps (p, v); }
};

inline FloatPack8 operator+ (FloatPack8 a, FloatPack8 b) { return _mm256_add_ps (a.v, b.v); }
inline FloatPack8 operator- (FloatPack8 a, FloatPack8 b) { return _mm256_sub_ps (a.v, b.v); }
inline FloatPack8 operator* (FloatPack8 a, FloatPack8 b) { return _mm256_mul_ps (a.v, b.v); }
inline FloatPack8 operator/ (FloatPack8 a, FloatPack8 b) { return _mm256_div_ps (a.v, b.v); }
inline FloatPack8 operator& (FloatPack8 a, FloatPack8 b) { return _mm256_and_ps (a.v, b.v); }
inline FloatPack8 operator| (FloatPack8 a, FloatPack8 b) { return _mm256_or_ps (a.v, b.v); }
inline FloatPack8 mulAdd (FloatPack8 a, FloatPack8 b, FloatPack8 c) { return _mm256_fmadd_ps (a.v, b.v, c.v); }
inline FloatPack8 andNot (FloatPack8 mask, FloatPack8 a) { return _mm256_andnot_ps (mask.v, a.v); }
inline FloatPack8 lessThan (FloatPack8 a, FloatPack8 b) { return _mm256_cmp_ps (a.v, b.v, _CMP_LT_OQ); }
inline FloatPack8 atLeast (FloatPack8 a, FloatPack8 b) { return _mm256_cmp_ps (a.v, b.v, _CMP_GE_OQ); }
inline FloatPack8 equalTo (FloatPack8 a, FloatPack8 b) { return _mm256_cmp_ps (a.v, b.v, _CMP_EQ_OQ); }
// The unordered predicate makes a NaN lane compare true, as the narrow _mm_cmpngt_ps does, so
// log10Of counts NaN among its special lanes.
inline FloatPack8 notGreaterThan (FloatPack8 a, FloatPack8 b) { return _mm256_cmp_ps (a.v, b.v, _CMP_NGT_UQ); }
inline FloatPack8 isNan (FloatPack8 a) { return _mm256_cmp_ps (a.v, a.v, _CMP_UNORD_Q); }
// blendv takes its second operand where the mask's top bit is set, hence b before a; with all-ones
// or all-zeros masks this matches the narrow and/or select.
inline FloatPack8 select (FloatPack8 mask, FloatPack8 a, FloatPack8 b) { return _mm256_blendv_ps (b.v, a.v, mask.v); }
// The second operand is returned when either is NaN, as with the narrow packs.
inline FloatPack8 minOf (FloatPack8 a, FloatPack8 b) { return _mm256_min_ps (a.v, b.v); }
// Also returns the second operand on NaN, which expOf and tenToThe rely on by putting x last.
inline FloatPack8 maxOf (FloatPack8 a, FloatPack8 b) { return _mm256_max_ps (a.v, b.v); }
inline bool anyLane (FloatPack8 mask) { return _mm256_movemask_ps (mask.v) != 0; }
// Bit i is the sign bit of lane i, so the result lies in 0..255.
inline int laneBits (FloatPack8 mask) { return _mm256_movemask_ps (mask.v); }

inline IntPack8 roundToInt (FloatPack8 a) { return _mm256_cvtps_epi32 (a.v); }
inline FloatPack8 toFloat (IntPack8 n) { return _mm256_cvtepi32_ps (n.v); }
// 2^n built in the exponent field for n in -126..127; n = 3 gives 130 << 23, the pattern of 8.0f.
inline FloatPack8 powerOfTwo (IntPack8 n) { return _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_add_epi32 (n.v, _mm256_set1_epi32 (127)), 23)); }
inline IntPack8 bitsOf (FloatPack8 a) { return _mm256_castps_si256 (a.v); }
inline FloatPack8 fromBits (IntPack8 a) { return _mm256_castsi256_ps (a.v); }
inline IntPack8 operator+ (IntPack8 a, IntPack8 b) { return _mm256_add_epi32 (a.v, b.v); }
inline IntPack8 operator- (IntPack8 a, IntPack8 b) { return _mm256_sub_epi32 (a.v, b.v); }
inline IntPack8 operator& (IntPack8 a, IntPack8 b) { return _mm256_and_si256 (a.v, b.v); }
// Arithmetic shift keeps the sign, so log10Of gets a negative exponent for values below sqrt(1/2).
template <int bits>
inline IntPack8 shiftedRight (IntPack8 a) { return _mm256_srai_epi32 (a.v, bits); }

struct DoublePack4
{
    static constexpr int lanes = 4;
    __m256d v;

    DoublePack4() = default;
    DoublePack4 (__m256d x) : v (x) {}
    explicit DoublePack4 (double x) : v (_mm256_set1_pd (x)) {}

    static DoublePack4 load (const double* p) { return _mm256_loadu_pd (p); }
    // Reads four floats, sixteen bytes, and widens them to double.
    static DoublePack4 fromFloats (const float* p) { return _mm256_cvtps_pd (_mm_loadu_ps (p)); }
    void store (double* p) const { _mm256_storeu_pd (p, v); }
};

inline DoublePack4 operator+ (DoublePack4 a, DoublePack4 b) { return _mm256_add_pd (a.v, b.v); }
inline DoublePack4 operator- (DoublePack4 a, DoublePack4 b) { return _mm256_sub_pd (a.v, b.v); }
inline DoublePack4 operator* (DoublePack4 a, DoublePack4 b) { return _mm256_mul_pd (a.v, b.v); }
inline DoublePack4 operator/ (DoublePack4 a, DoublePack4 b) { return _mm256_div_pd (a.v, b.v); }
inline DoublePack4 operator& (DoublePack4 a, DoublePack4 b) { return _mm256_and_pd (a.v, b.v); }
inline DoublePack4 operator| (DoublePack4 a, DoublePack4 b) { return _mm256_or_pd (a.v, b.v); }
inline DoublePack4 operator^ (DoublePack4 a, DoublePack4 b) { return _mm256_xor_pd (a.v, b.v); }
inline DoublePack4 mulAdd (DoublePack4 a, DoublePack4 b, DoublePack4 c) { return _mm256_fmadd_pd (a.v, b.v, c.v); }
inline DoublePack4 andNot (DoublePack4 mask, DoublePack4 a) { return _mm256_andnot_pd (mask.v, a.v); }
inline DoublePack4 minOf (DoublePack4 a, DoublePack4 b) { return _mm256_min_pd (a.v, b.v); }
// Each pair of lanes swapped within itself.
inline DoublePack4 swapPairs (DoublePack4 a) { return _mm256_permute_pd (a.v, 0b0101); }
// `rounded` is n + 1.5 * 2^52, so it shares the shifter's exponent and the integer difference of
// their patterns is n; adding 1023 and shifting by 52 builds 2^n, so n = 1 gives 1024 << 52, the
// pattern of 2.0.
inline DoublePack4 powerOfTwo (DoublePack4 rounded, DoublePack4 shifter)
{
    const __m256i n = _mm256_sub_epi64 (_mm256_castpd_si256 (rounded.v), _mm256_castpd_si256 (shifter.v));
    return _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_add_epi64 (n, _mm256_set1_epi64x (1023)), 52));
}

// The first and last four lanes of a FloatPack8 widened, and two such halves narrowed back in order.
inline DoublePack4 lowHalf (FloatPack8 x) { return _mm256_cvtps_pd (_mm256_castps256_ps128 (x.v)); }
// Lanes 4 to 7, taken from the upper 128 bits.
inline DoublePack4 highHalf (FloatPack8 x) { return _mm256_cvtps_pd (_mm256_extractf128_ps (x.v, 1)); }
// The low pack fills lanes 0 to 3 and the high pack lanes 4 to 7, so it undoes lowHalf and
// highHalf apart from rounding to float.
inline FloatPack8 joined (DoublePack4 low, DoublePack4 high)
{
    return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (low.v)), _mm256_cvtpd_ps (high.v), 1);
}

} // namespace
