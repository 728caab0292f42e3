#pragma once

// Vectorised transcendental functions over the float and double packs of the
// including file's instruction set (SimdSse2.h or SimdAvx2.h, included first),
// shared by the families' kernels; the same operations lane for lane at any
// width. Polynomials are fits (or series) on the reduced ranges; their worst
// error is measured by the families' evaluation tests, over every float a
// stride apart for the single-precision ones.

#include <initializer_list>
#include <limits>

namespace
{

template <typename F>
inline F absOf (F x) { return andNot (F (-0.0f), x); }
template <typename F>
inline F signOf (F x) { return x & F (-0.0f); }

// e^r for |r| <= ln 2 / 2. The polynomial runs in two halves side by side to
// shorten the chain of dependent steps, which a frame waits on.
template <typename F>
inline F expNearZero (F r)
{
    const F r2 = r * r;
    const F high = mulAdd (F (1.392617589e-03f), r2, mulAdd (F (8.363173343e-03f), r, F (4.166655615e-02f)));
    const F q = mulAdd (high, r2, mulAdd (F (1.666657776e-01f), r, F (0.5f)));
    return mulAdd (r2, q, r) + F (1.0f);
}

// e^x for finite x in -87.33..88, through 2^n e^r with |r| <= ln 2 / 2.
template <typename F>
inline F expReduced (F x, typename F::Int& n)
{
    n = roundToInt (x * F (1.44269504f));
    const F k = toFloat (n);
    // ln 2 split so that k times the first part is exact.
    F r = mulAdd (k, F (-0.693359375f), x);
    r = mulAdd (k, F (2.12194440e-4f), r);
    return expNearZero (r);
}

// e^x for x in -87.33..88 (above: e^88; below: 0, as a flushed subnormal).
template <typename F>
inline F expOf (F x)
{
    const F underflow = lessThan (x, F (-87.33654f));
    // min and max hand a NaN through because it is their second operand.
    x = maxOf (F (-87.33654f), minOf (F (88.0f), x));
    typename F::Int n;
    const F p = expReduced (x, n);
    return andNot (underflow, p * powerOfTwo (n));
}

// Odd by construction, so tanh (-x) is -tanh (x) to the bit. A signal keeps
// to one side of 0.55 for stretches, so a pack whose lanes all lie on one
// side computes that side alone (the same bits as computing both).
template <typename F>
inline F tanhOf (F x)
{
    const F a = absOf (x);
    const F isSmall = lessThan (a, F (0.55f));
    const int smallLanes = laneBits (isSmall);
    const auto small = [a] {
        const F z = a * a;
        const F z2 = z * z;
        const F high = mulAdd (F (-6.610227749e-03f), z2, mulAdd (F (2.130938880e-02f), z, F (-5.390942842e-02f)));
        const F p = mulAdd (high, z2, mulAdd (F (1.333311349e-01f), z, F (-3.333333135e-01f)));
        return mulAdd (a * z, p, a);
    };
    // 1 - 2 / (e^2a + 1); beyond 40 the result is 1 in single precision
    // anyway, and 2a stays within the exponential's range without clamping.
    const auto large = [a] {
        typename F::Int n;
        const F reduced = expReduced (minOf (F (40.0f), a) * F (2.0f), n);
        const F e = reduced * powerOfTwo (n);
        return F (1.0f) - F (2.0f) / (e + F (1.0f));
    };
    F magnitude;
    if (smallLanes == 0)
        magnitude = large();
    else if (smallLanes == (1 << F::lanes) - 1)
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
template <typename F>
inline F log10Of (F x)
{
    // Subnormals are scaled into the normal range first.
    const F tiny = lessThan (x, F (1.17549435e-38f));
    const F scaled = select (tiny, x * F (33554432.0f), x); // 2^25
    using I = typename F::Int;
    const I bits = bitsOf (scaled) - I (0x3f3504f3); // sqrt(1/2)
    const I exponent = shiftedRight<23> (bits);
    const F m = fromBits ((bits & I (0x007fffff)) + I (0x3f3504f3));
    const F e = toFloat (exponent) - (tiny & F (25.0f));
    const F f = m - F (1.0f);
    const F s = f / (F (2.0f) + f);
    const F z = s * s;
    const F w = z * z;
    // 2/3, 2/5, 2/7, 2/9 in two interleaved halves.
    const F odd = z * mulAdd (w, F (0.28498786688f), F (0.66666662693f));
    const F even = w * mulAdd (w, F (0.24279078841f), F (0.40000972152f));
    const F h = F (0.5f) * f * f;
    const F logOnePlusF = f - (h - s * (h + (odd + even)));
    // log10 2 split so that e times the first part is exact.
    const F result = mulAdd (e, F (3.0102920532e-01f),
                                     mulAdd (e, F (7.9034151668e-07f), logOnePlusF * F (4.3429449201e-01f)));
    // 0 gives -inf, below 0 NaN; +inf and NaN come through as they are.
    const F special = notGreaterThan (x, F (0.0f)) | isNan (x) | atLeast (x, F (std::numeric_limits<float>::infinity()));
    if (! anyLane (special))
        return result;
    const F zero = equalTo (x, F (0.0f));
    const F other = select (zero, F (-std::numeric_limits<float>::infinity()),
                                    select (lessThan (x, F (0.0f)), F (std::numeric_limits<float>::quiet_NaN()), x));
    return select (special, other, result);
}

// 10^y: e^(y ln 10) with the product and the reduction in double, so that
// the rounding of the argument (whose units grow with y) costs nothing; the
// reduced argument is small enough for the float polynomial. y beyond +-38
// is taken as +-38.
template <typename F>
inline F tenToThe (F y)
{
    using D = typename F::Double;
    y = maxOf (F (-38.0f), minOf (F (38.0f), y));
    const auto reduce = [] (D t, D& n) {
        const D shifter (6755399441055744.0); // 1.5 * 2^52: adding it rounds to an integer
        const D x = t * D (2.302585092994045684);
        n = (x * D (1.4426950408889634074) + shifter) - shifter;
        return mulAdd (n, D (-0.69314718055994530942), x);
    };
    D nLow, nHigh;
    const D rLow = reduce (lowHalf (y), nLow);
    const D rHigh = reduce (highHalf (y), nHigh);
    const F r = joined (rLow, rHigh);
    const typename F::Int n = roundToInt (joined (nLow, nHigh));
    return expNearZero (r) * powerOfTwo (n);
}

// e^y = 2^n (1 + p) for y well inside the double range: returns p, which is
// e^r - 1 for the reduced |r| <= ln 2 / 2, its series to r^13 (the rest below
// 1e-17 of it), and leaves 2^n in `power`.
template <typename D>
inline D wideExpParts (D y, D& power)
{
    const D shifter (6755399441055744.0); // 1.5 * 2^52: adding it rounds to an integer
    const D rounded = y * D (1.4426950408889634074) + shifter;
    const D n = rounded - shifter;
    // ln 2 split so that n times the first part is exact.
    D r = mulAdd (n, D (-6.93147180369123816490e-01), y);
    r = mulAdd (n, D (-1.90821492927058770002e-10), r);
    // 1/2 + r/3! + ... + r^11/13!
    D q (1.0 / 6227020800.0);
    for (const double c : { 1.0 / 479001600.0, 1.0 / 39916800.0, 1.0 / 3628800.0, 1.0 / 362880.0, 1.0 / 40320.0, 1.0 / 5040.0, 1.0 / 720.0,
                            1.0 / 120.0, 1.0 / 24.0, 1.0 / 6.0, 0.5 })
        q = mulAdd (q, r, D (c));
    power = powerOfTwo (rounded, shifter);
    return mulAdd (r * r, q, r);
}

// tanh in double precision, for any x: tanh a = m / (m + 2) with a = |x| and
// m = e^2a - 1, taken as 2^n (e^r - 1) + (2^n - 1), a sum of two terms of one
// sign, so nothing cancels near 0 and no branch is needed. Beyond 20 tanh
// rounds to 1. The result is divided by `divisor` in the same step as m by m + 2.
template <typename D>
inline D wideTanhOf (D x, D divisor)
{
    const D signBit (-0.0);
    const D y = minOf (D (20.0), andNot (signBit, x)) * D (2.0);
    D power;
    const D p = wideExpParts (y, power);
    const D m = mulAdd (power, p, power - D (1.0));
    const D t = m / ((m + D (2.0)) * divisor);
    return t | (x & signBit);
}

// 10^y in double precision for |y| below 300 (a gain in decibels over 20 or 40 is far inside).
template <typename D>
inline D wideTenToThe (D y)
{
    D power;
    const D p = wideExpParts (y * D (2.302585092994045684), power);
    return mulAdd (power, p, power);
}

} // namespace
