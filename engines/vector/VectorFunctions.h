#pragma once

// Vectorised transcendental functions over the FloatPack and DoublePack of the
// including file's instruction set (SimdSse2.h, included first), shared by the
// families' kernels. Polynomials are fits on the reduced ranges; their worst
// error is measured over every float by the families' evaluation tests.

#include <initializer_list>
#include <limits>

namespace
{

inline FloatPack absOf (FloatPack x) { return andNot (FloatPack (-0.0f), x); }
inline FloatPack signOf (FloatPack x) { return x & FloatPack (-0.0f); }

// e^r for |r| <= ln 2 / 2. The polynomial runs in two halves side by side to
// shorten the chain of dependent steps, which a frame waits on.
inline FloatPack expNearZero (FloatPack r)
{
    const FloatPack r2 = r * r;
    const FloatPack high = mulAdd (FloatPack (1.392617589e-03f), r2, mulAdd (FloatPack (8.363173343e-03f), r, FloatPack (4.166655615e-02f)));
    const FloatPack q = mulAdd (high, r2, mulAdd (FloatPack (1.666657776e-01f), r, FloatPack (0.5f)));
    return mulAdd (r2, q, r) + FloatPack (1.0f);
}

// e^x for finite x in -87.33..88, through 2^n e^r with |r| <= ln 2 / 2.
inline FloatPack expReduced (FloatPack x, IntPack& n)
{
    n = roundToInt (x * FloatPack (1.44269504f));
    const FloatPack k = toFloat (n);
    // ln 2 split so that k times the first part is exact.
    FloatPack r = mulAdd (k, FloatPack (-0.693359375f), x);
    r = mulAdd (k, FloatPack (2.12194440e-4f), r);
    return expNearZero (r);
}

// e^x for x in -87.33..88 (above: e^88; below: 0, as a flushed subnormal).
inline FloatPack expOf (FloatPack x)
{
    const FloatPack underflow = lessThan (x, FloatPack (-87.33654f));
    // min and max hand a NaN through because it is their second operand.
    x = maxOf (FloatPack (-87.33654f), minOf (FloatPack (88.0f), x));
    IntPack n;
    const FloatPack p = expReduced (x, n);
    return andNot (underflow, p * powerOfTwo (n));
}

// Odd by construction, so tanh (-x) is -tanh (x) to the bit. A signal keeps
// to one side of 0.55 for stretches, so a pack whose lanes all lie on one
// side computes that side alone (the same bits as computing both).
inline FloatPack tanhOf (FloatPack x)
{
    const FloatPack a = absOf (x);
    const FloatPack isSmall = lessThan (a, FloatPack (0.55f));
    const int smallLanes = laneBits (isSmall);
    const auto small = [a] {
        const FloatPack z = a * a;
        const FloatPack z2 = z * z;
        const FloatPack high = mulAdd (FloatPack (-6.610227749e-03f), z2, mulAdd (FloatPack (2.130938880e-02f), z, FloatPack (-5.390942842e-02f)));
        const FloatPack p = mulAdd (high, z2, mulAdd (FloatPack (1.333311349e-01f), z, FloatPack (-3.333333135e-01f)));
        return mulAdd (a * z, p, a);
    };
    // 1 - 2 / (e^2a + 1); beyond 40 the result is 1 in single precision
    // anyway, and 2a stays within the exponential's range without clamping.
    const auto large = [a] {
        IntPack n;
        const FloatPack reduced = expReduced (minOf (FloatPack (40.0f), a) * FloatPack (2.0f), n);
        const FloatPack e = reduced * powerOfTwo (n);
        return FloatPack (1.0f) - FloatPack (2.0f) / (e + FloatPack (1.0f));
    };
    FloatPack magnitude;
    if (smallLanes == 0)
        magnitude = large();
    else if (smallLanes == (1 << FloatPack::lanes) - 1)
        magnitude = small();
    else
        magnitude = select (isSmall, small(), large());
    return magnitude | signOf (x);
}

// log10 x for positive x; 0 gives -inf, negative values and NaN give NaN,
// +inf gives +inf. x = 2^e (1 + f) with 1 + f in sqrt(1/2)..sqrt(2), and
// log (1 + f) = f - (h - s (h + R)) with s = f / (2 + f), h = f^2 / 2 and
// R (s^2) the odd series of 2 atanh s beyond its first term: f is exact and
// the rounding of s is damped by the small factor it meets.
inline FloatPack log10Of (FloatPack x)
{
    // Subnormals are scaled into the normal range first.
    const FloatPack tiny = lessThan (x, FloatPack (1.17549435e-38f));
    const FloatPack scaled = select (tiny, x * FloatPack (33554432.0f), x); // 2^25
    const __m128i bits = _mm_sub_epi32 (_mm_castps_si128 (scaled.v), _mm_set1_epi32 (0x3f3504f3)); // sqrt(1/2)
    const IntPack exponent { _mm_srai_epi32 (bits, 23) };
    const FloatPack m = _mm_castsi128_ps (_mm_add_epi32 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)), _mm_set1_epi32 (0x3f3504f3)));
    const FloatPack e = toFloat (exponent) - (tiny & FloatPack (25.0f));
    const FloatPack f = m - FloatPack (1.0f);
    const FloatPack s = f / (FloatPack (2.0f) + f);
    const FloatPack z = s * s;
    const FloatPack w = z * z;
    // 2/3, 2/5, 2/7, 2/9 in two interleaved halves.
    const FloatPack odd = z * mulAdd (w, FloatPack (0.28498786688f), FloatPack (0.66666662693f));
    const FloatPack even = w * mulAdd (w, FloatPack (0.24279078841f), FloatPack (0.40000972152f));
    const FloatPack h = FloatPack (0.5f) * f * f;
    const FloatPack logOnePlusF = f - (h - s * (h + (odd + even)));
    // log10 2 split so that e times the first part is exact.
    const FloatPack result = mulAdd (e, FloatPack (3.0102920532e-01f),
                                     mulAdd (e, FloatPack (7.9034151668e-07f), logOnePlusF * FloatPack (4.3429449201e-01f)));
    // 0 gives -inf, below 0 NaN; +inf and NaN come through as they are.
    const FloatPack special = notGreaterThan (x, FloatPack (0.0f)) | isNan (x) | atLeast (x, FloatPack (std::numeric_limits<float>::infinity()));
    if (! anyLane (special))
        return result;
    const FloatPack zero = equalTo (x, FloatPack (0.0f));
    const FloatPack other = select (zero, FloatPack (-std::numeric_limits<float>::infinity()),
                                    select (lessThan (x, FloatPack (0.0f)), FloatPack (std::numeric_limits<float>::quiet_NaN()), x));
    return select (special, other, result);
}

// 10^y: e^(y ln 10) with the product and the reduction in double, so that
// the rounding of the argument (whose units grow with y) costs nothing; the
// reduced argument is small enough for the float polynomial. y beyond +-38
// is taken as +-38.
inline FloatPack tenToThe (FloatPack y)
{
    y = maxOf (FloatPack (-38.0f), minOf (FloatPack (38.0f), y));
    const auto reduce = [] (DoublePack t, DoublePack& n) {
        const DoublePack shifter (6755399441055744.0); // 1.5 * 2^52: adding it rounds to an integer
        const DoublePack x = t * DoublePack (2.302585092994045684);
        n = (x * DoublePack (1.4426950408889634074) + shifter) - shifter;
        return mulAdd (n, DoublePack (-0.69314718055994530942), x);
    };
    DoublePack nLow, nHigh;
    const DoublePack rLow = reduce (lowHalf (y), nLow);
    const DoublePack rHigh = reduce (highHalf (y), nHigh);
    const FloatPack r = joined (rLow, rHigh);
    const IntPack n = roundToInt (joined (nLow, nHigh));
    return expNearZero (r) * powerOfTwo (n);
}

// tanh in double precision, for any x: tanh a = m / (m + 2) with a = |x| and
// m = e^2a - 1, taken as 2^n (e^r - 1) + (2^n - 1), a sum of two terms of one
// sign, so nothing cancels near 0 and no branch is needed. e^r - 1 for
// |r| <= ln 2 / 2 is its series to r^13 (the rest below 1e-17 of it).
// Beyond 20 tanh rounds to 1.
inline DoublePack tanhOf (DoublePack x)
{
    const DoublePack signBit (-0.0);
    const DoublePack y = minOf (DoublePack (20.0), andNot (signBit, x)) * DoublePack (2.0);
    const DoublePack shifter (6755399441055744.0); // 1.5 * 2^52: adding it rounds to an integer
    const DoublePack rounded = y * DoublePack (1.4426950408889634074) + shifter;
    const DoublePack n = rounded - shifter;
    // ln 2 split so that n times the first part is exact.
    DoublePack r = mulAdd (n, DoublePack (-6.93147180369123816490e-01), y);
    r = mulAdd (n, DoublePack (-1.90821492927058770002e-10), r);
    // 1/2 + r/3! + ... + r^11/13!
    DoublePack q (1.0 / 6227020800.0);
    for (const double c : { 1.0 / 479001600.0, 1.0 / 39916800.0, 1.0 / 3628800.0, 1.0 / 362880.0, 1.0 / 40320.0, 1.0 / 5040.0, 1.0 / 720.0,
                            1.0 / 120.0, 1.0 / 24.0, 1.0 / 6.0, 0.5 })
        q = mulAdd (q, r, DoublePack (c));
    const DoublePack p = mulAdd (r * r, q, r);
    const DoublePack power = powerOfTwo (rounded, shifter);
    const DoublePack m = mulAdd (power, p, power - DoublePack (1.0));
    const DoublePack t = m / (m + DoublePack (2.0));
    return t | (x & signBit);
}

} // namespace
