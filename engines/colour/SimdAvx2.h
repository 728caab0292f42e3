/*
 * Wraps the 256-bit registers in FloatPack and DoublePack with operators and named helpers, so
 * kernel templates written against these names compile to AVX2 and FMA code. Comparisons return
 * lane masks of all-one or all-zero bits in the same pack type, which select, andNot, the bitwise
 * operators and anyLane then use. IntPack only carries roundToInt's results to toFloat and
 * powerOfTwo.
 */
#pragma once

// Vector types for the curve kernels on processors with AVX2 and FMA: eight
// floats or four doubles per register. Only CurvesAvx2.cpp includes this, and
// only that file is compiled for those instructions.

#include <immintrin.h>

#include <cstdint>

namespace
{

struct FloatPack
{
    static constexpr int lanes = 8;
    __m256 v;

    FloatPack() = default;
    // Implicit, so each operator can return the intrinsic's result directly.
    FloatPack (__m256 x) : v (x) {}
    // Explicit, so a scalar is never broadcast by accident.
    explicit FloatPack (float x) : v (_mm256_set1_ps (x)) {}

    static FloatPack load (const float* p) { return _mm256_loadu_ps (p); }
    void store (float* p) const { _mm256_storeu_ps (p, v); }
};

struct IntPack
{
    __m256i v;
};

inline FloatPack operator+ (FloatPack a, FloatPack b) { return _mm256_add_ps (a.v, b.v); }
inline FloatPack operator- (FloatPack a, FloatPack b) { return _mm256_sub_ps (a.v, b.v); }
inline FloatPack operator* (FloatPack a, FloatPack b) { return _mm256_mul_ps (a.v, b.v); }
inline FloatPack operator/ (FloatPack a, FloatPack b) { return _mm256_div_ps (a.v, b.v); }
inline FloatPack operator& (FloatPack a, FloatPack b) { return _mm256_and_ps (a.v, b.v); }
inline FloatPack operator| (FloatPack a, FloatPack b) { return _mm256_or_ps (a.v, b.v); }
inline FloatPack operator^ (FloatPack a, FloatPack b) { return _mm256_xor_ps (a.v, b.v); }
// Fused with one rounding, so results can differ in the last bit from a separate multiply and add.
inline FloatPack mulAdd (FloatPack a, FloatPack b, FloatPack c) { return _mm256_fmadd_ps (a.v, b.v, c.v); }
inline FloatPack andNot (FloatPack mask, FloatPack a) { return _mm256_andnot_ps (mask.v, a.v); }
// Ordered comparisons are false in any lane holding NaN.
inline FloatPack lessThan (FloatPack a, FloatPack b) { return _mm256_cmp_ps (a.v, b.v, _CMP_LT_OQ); }
inline FloatPack atLeast (FloatPack a, FloatPack b) { return _mm256_cmp_ps (a.v, b.v, _CMP_GE_OQ); }
inline FloatPack greaterThan (FloatPack a, FloatPack b) { return _mm256_cmp_ps (a.v, b.v, _CMP_GT_OQ); }
inline FloatPack isNan (FloatPack a) { return _mm256_cmp_ps (a.v, a.v, _CMP_UNORD_Q); }
// Takes a where the mask lane's sign bit is set and b elsewhere. blendv takes the mask-set operand
// second.
inline FloatPack select (FloatPack mask, FloatPack a, FloatPack b) { return _mm256_blendv_ps (b.v, a.v, mask.v); }
// With a NaN in either lane, min and max return the second operand.
inline FloatPack minOf (FloatPack a, FloatPack b) { return _mm256_min_ps (a.v, b.v); }
inline FloatPack maxOf (FloatPack a, FloatPack b) { return _mm256_max_ps (a.v, b.v); }
inline bool anyLane (FloatPack mask) { return _mm256_movemask_ps (mask.v) != 0; }

// Uses the current rounding mode, by default nearest with halves to even. Out-of-range lanes give
// the most negative int.
inline IntPack roundToInt (FloatPack a) { return { _mm256_cvtps_epi32 (a.v) }; }
inline FloatPack toFloat (IntPack n) { return _mm256_cvtepi32_ps (n.v); }
// Writes n + 127 into the exponent field: n = 3 gives 130 << 23, which is 8.0f. Only n from -126
// to 127 gives a normal 2^n.
inline FloatPack powerOfTwo (IntPack n) { return _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_add_epi32 (n.v, _mm256_set1_epi32 (127)), 23)); }

struct DoublePack
{
    static constexpr int lanes = 4;
    __m256d v;

    DoublePack() = default;
    DoublePack (__m256d x) : v (x) {}
    explicit DoublePack (double x) : v (_mm256_set1_pd (x)) {}

    static DoublePack fromFloats (const float* p) { return _mm256_cvtps_pd (_mm_loadu_ps (p)); }
    static DoublePack load (const double* p) { return _mm256_loadu_pd (p); }
    void store (double* p) const { _mm256_storeu_pd (p, v); }
    void toFloats (float* p) const { _mm_storeu_ps (p, _mm256_cvtpd_ps (v)); }
};

inline DoublePack operator+ (DoublePack a, DoublePack b) { return _mm256_add_pd (a.v, b.v); }
inline DoublePack operator- (DoublePack a, DoublePack b) { return _mm256_sub_pd (a.v, b.v); }
inline DoublePack operator* (DoublePack a, DoublePack b) { return _mm256_mul_pd (a.v, b.v); }
inline DoublePack operator& (DoublePack a, DoublePack b) { return _mm256_and_pd (a.v, b.v); }
inline DoublePack operator^ (DoublePack a, DoublePack b) { return _mm256_xor_pd (a.v, b.v); }
inline DoublePack mulAdd (DoublePack a, DoublePack b, DoublePack c) { return _mm256_fmadd_pd (a.v, b.v, c.v); }
inline DoublePack squareRoot (DoublePack a) { return _mm256_sqrt_pd (a.v); }
// Swaps neighbours within each 128-bit half: (a0, a1, a2, a3) becomes (a1, a0, a3, a2).
inline DoublePack swapPairs (DoublePack a) { return _mm256_permute_pd (a.v, 5); }
inline DoublePack andNot (DoublePack mask, DoublePack a) { return _mm256_andnot_pd (mask.v, a.v); }
inline DoublePack greaterThan (DoublePack a, DoublePack b) { return _mm256_cmp_pd (a.v, b.v, _CMP_GT_OQ); }
// Unlike greaterThan, this is true where either lane is NaN.
inline DoublePack notLessOrEqual (DoublePack a, DoublePack b) { return _mm256_cmp_pd (a.v, b.v, _CMP_NLE_UQ); }
inline DoublePack select (DoublePack mask, DoublePack a, DoublePack b) { return _mm256_blendv_pd (b.v, a.v, mask.v); }
inline bool anyLane (DoublePack mask) { return _mm256_movemask_pd (mask.v) != 0; }
// Gives all-one lanes where a shares any set bit with `bit`, and zero lanes elsewhere, by
// comparing the masked bits with zero and inverting the result.
inline DoublePack bitSet (DoublePack a, int64_t bit)
{
    const __m256i masked = _mm256_and_si256 (_mm256_castpd_si256 (a.v), _mm256_set1_epi64x (bit));
    return _mm256_castsi256_pd (_mm256_xor_si256 (_mm256_cmpeq_epi64 (masked, _mm256_setzero_si256()), _mm256_set1_epi64x (-1)));
}

} // namespace
