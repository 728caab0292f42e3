#pragma once

#include <type_traits>

// Vectorised transcendental functions over the FloatPack and DoublePack of the
// including file's instruction set (SimdSse2.h, included first); tanh and exp
// come from the shared VectorFunctions.h.
// Polynomials are Chebyshev fits on the reduced ranges; their worst error is
// measured over every float by the colour curve tests.

#include "engines/colour/Curves.h"
#include "engines/vector/VectorFunctions.h"

#include <cmath>

namespace
{

inline FloatPack atanOf (FloatPack x)
{
    const FloatPack a = absOf (x);
    // Reduced to |t| <= tan (pi/8) around 0, pi/4 or pi/2.
    const FloatPack beyond = greaterThan (a, FloatPack (2.41421356f));
    const FloatPack middle = andNot (beyond, greaterThan (a, FloatPack (0.41421356f)));
    const FloatPack one (1.0f);
    const FloatPack t = select (beyond, FloatPack (-1.0f) / a, select (middle, (a - one) / (a + one), a));
    const FloatPack base = select (beyond, FloatPack (1.57079637f), select (middle, FloatPack (0.785398185f), FloatPack (0.0f)));
    const FloatPack baseLow = select (beyond, FloatPack (-4.37113883e-08f), select (middle, FloatPack (-2.18556941e-08f), FloatPack (0.0f)));
    const FloatPack z = t * t;
    const FloatPack z2 = z * z;
    const FloatPack high = mulAdd (FloatPack (-6.451927871e-02f), z2, mulAdd (FloatPack (1.074373126e-01f), z, FloatPack (-1.426395625e-01f)));
    const FloatPack q = mulAdd (high, z2, mulAdd (FloatPack (1.999953985e-01f), z, FloatPack (-3.333333135e-01f)));
    const FloatPack r = mulAdd (t * z, q, t);
    return (base + (r + baseLow)) | signOf (x);
}

inline FloatPack negate (FloatPack x) { return x ^ FloatPack (-0.0f); }

// sin (y), or cos (y) with quarterTurns 1: the quadrant count moves by one.
inline DoublePack sineOf (DoublePack y, double quarterTurns = 0.0)
{
    const DoublePack shifter (6755399441055744.0); // 1.5 * 2^52: adding it rounds to an integer
    const DoublePack rounded = y * DoublePack (0.63661977236758134308) + shifter;
    const DoublePack biased = rounded + DoublePack (quarterTurns);
    const DoublePack k = rounded - shifter;
    // pi/2 in three parts; k times each of the first two is exact for |k| < 2^20.
    DoublePack r = mulAdd (k, DoublePack (-1.5707963267341256e+00), y);
    r = mulAdd (k, DoublePack (-6.077100506303966e-11), r);
    r = mulAdd (k, DoublePack (-2.0222662487959506e-21), r);
    const DoublePack z = r * r;
    const DoublePack z2 = z * z;
    const DoublePack z4 = z2 * z2;
    // Both polynomials of degree 5 in z, as three pairs combined by powers of z.
    const DoublePack s = mulAdd (mulAdd (DoublePack (1.5918129294866608e-10), z, DoublePack (-2.5051131845003624e-08)), z4,
                                 mulAdd (mulAdd (DoublePack (2.755731610255244e-06), z, DoublePack (-0.00019841269836758574)), z2,
                                         mulAdd (DoublePack (0.008333333333330948), z, DoublePack (-0.16666666666666666))));
    const DoublePack sine = mulAdd (r * z, s, r);
    const DoublePack c = mulAdd (mulAdd (DoublePack (-1.1382632425521717e-11), z, DoublePack (2.08761462684032e-09)), z4,
                                 mulAdd (mulAdd (DoublePack (-2.7557317271729793e-07), z, DoublePack (2.480158729876569e-05)), z2,
                                         mulAdd (DoublePack (-0.0013888888888887398), z, DoublePack (0.041666666666666664))));
    const DoublePack cosine = mulAdd (z * z, c, DoublePack (1.0) - DoublePack (0.5) * z);
    // Quadrant k mod 4: sin, cos, -sin, -cos.
    const DoublePack value = select (bitSet (biased, 1), cosine, sine);
    return value ^ (bitSet (biased, 2) & DoublePack (-0.0));
}

// For |s| <= 1.
inline DoublePack arcsineOf (DoublePack s)
{
    const DoublePack signBit (-0.0);
    const DoublePack a = andNot (signBit, s);
    const DoublePack upper = greaterThan (a, DoublePack (0.5));
    // Above 1/2: asin a = pi/2 - 2 asin (sqrt ((1 - a) / 2)).
    const DoublePack half = (DoublePack (1.0) - a) * DoublePack (0.5);
    const DoublePack x = select (upper, squareRoot (half), a);
    const DoublePack z = select (upper, half, a * a);
    // Degree 12 in z, evaluated in pairs combined by powers of z.
    const DoublePack z2 = z * z;
    const DoublePack z4 = z2 * z2;
    const DoublePack z8 = z4 * z4;
    const auto pair = [z] (double high, double low) { return mulAdd (DoublePack (high), z, DoublePack (low)); };
    const DoublePack top = mulAdd (DoublePack (0.028757851367421566), z4,
                                   mulAdd (pair (-0.014851887071247204, 0.01740087944269402), z2, pair (0.005457506718640358, 0.01032281435018578)));
    const DoublePack bottom = mulAdd (mulAdd (pair (0.011479177415184906, 0.013971212973552933), z2, pair (0.017352392720869973, 0.02237217294214989)), z4,
                                      mulAdd (pair (0.030381944138531247, 0.04464285714635543), z2, pair (0.07499999999998433, 0.16666666666666669)));
    const DoublePack p = mulAdd (top, z8, bottom);
    const DoublePack small = mulAdd (x * z, p, x);
    const DoublePack large = DoublePack (1.5707963267948966) - (small + small - DoublePack (6.123233995736766e-17));
    return select (upper, large, small) ^ (s & signBit);
}

// The fold's exact value is asin (s) rounded, where s is sin (y) rounded to
// float. With y = n pi + r, |r| <= pi/2, asin (sin y) is the triangle
// (-1)^n r, and d = pi/2 - |r| is the distance from the nearest peak.
//
// Away from the peaks (d >= foldPeakBand) the triangle is rounded instead;
// the two floats are at most one unit of the result (2^-23 from 1 on,
// less below) apart. The sine's rounding moves s by at most half a unit of
// s, and asin's slope at s is 1 / cos r. For |r| from 1 to pi/2 - 0.26, s
// lies in 0.84..1 (half a unit 2^-25) and the slope is at most
// 1 / sin 0.26 < 3.9, so asin (s) is within 0.98 * 2^-23 of the triangle.
// Below |r| = 1, |s| <= |r| has units no larger than the result's and the
// slope is at most 1 / cos 1 < 1.86, so the gap stays under 0.93 of the
// result's unit. Two values less than a unit apart round to floats at most a
// unit apart; the double evaluations' own errors (some 1e-16) are far inside
// the slack. The products' outputs stay within outputTolerance, as the colour
// tests check against the exact evaluation.
//
// Near a peak the sine's rounding decides the result (one unit of s just
// below 1 moves asin by up to 3.5e-4), so s is rounded there exactly as the
// curve rounds it: s = float (cos d), cos d from its series in double, then
// asin s = pi/2 - 2 asin (w), w = sqrt ((1 - s) / 2), where 1 - s is exact
// and w < 0.13 needs only a short series (its error below 1e-16).
constexpr float foldReach = 1.0e5f; // |y| below this is reduced in double
constexpr double foldPeakBand = 0.26;

struct Triangle
{
    DoublePack value;    // (-1)^n r
    DoublePack distance; // pi/2 - |r|
};

inline Triangle triangleOf (DoublePack y)
{
    const DoublePack shifter (6755399441055744.0); // 1.5 * 2^52: adding it rounds to an integer
    const DoublePack rounded = y * DoublePack (0.31830988618379067154) + shifter;
    const DoublePack n = rounded - shifter;
    // pi in three parts (twice those of pi/2 above); n times each of the
    // first two is exact for |n| < 2^19, and |y| < foldReach keeps n far below.
    DoublePack r = mulAdd (n, DoublePack (-3.1415926534682512e+00), y);
    r = mulAdd (n, DoublePack (-1.2154201012607932e-10), r);
    r = mulAdd (n, DoublePack (-4.0445324975919012e-21), r);
    const DoublePack signBit (-0.0);
    // The lowest bit of n flips the sign.
    const DoublePack value = r ^ (bitSet (rounded, 1) & signBit);
    // pi/2 - |r| is exact in its first step (|r| lies within a factor two of pi/2 where it matters).
    const DoublePack distance = (DoublePack (1.5707963267948966) - andNot (signBit, r)) + DoublePack (6.123233995736766e-17);
    return { value, distance };
}

// The exact fold's value within foldPeakBand of a peak.
inline DoublePack peakFold (const Triangle& t)
{
    const DoublePack z = t.distance * t.distance;
    const auto term = [] (DoublePack x, double c, DoublePack p) { return mulAdd (p, x, DoublePack (c)); };
    const DoublePack q = term (z, 1.0 / 24.0, term (z, -1.0 / 720.0, term (z, 1.0 / 40320.0, term (z, -1.0 / 3628800.0, DoublePack (1.0 / 479001600.0)))));
    const DoublePack s = roundedToFloat (mulAdd (z * z, q, mulAdd (z, DoublePack (-0.5), DoublePack (1.0))));
    const DoublePack w2 = (DoublePack (1.0) - s) * DoublePack (0.5);
    const DoublePack w = squareRoot (w2);
    // asin w = w + w^3 / 6 + 3 w^5 / 40 + ...
    const DoublePack p = term (w2, 1.0 / 6.0, term (w2, 3.0 / 40.0, term (w2, 5.0 / 112.0, term (w2, 35.0 / 1152.0,
                         term (w2, 63.0 / 2816.0, term (w2, 231.0 / 13312.0, term (w2, 143.0 / 10240.0, DoublePack (6435.0 / 557056.0))))))));
    const DoublePack asinW = mulAdd (w * w2, p, w);
    const DoublePack a = DoublePack (1.5707963267948966) - (asinW + asinW - DoublePack (6.123233995736766e-17));
    return a | (t.value & DoublePack (-0.0));
}

inline FloatPack foldOf (FloatPack y)
{
    // A curve pack holds one channel's sub-samples (Lanes::split), whose
    // signal stays near a peak or away from it for stretches, so each branch
    // mostly goes the way it went before.
    Triangle even = triangleOf (evenLanes (y)), odd = triangleOf (oddLanes (y));
    const DoublePack band (foldPeakBand);
    const DoublePack nearEven = lessThan (even.distance, band), nearOdd = lessThan (odd.distance, band);
    if (anyLane (nearEven))
        even.value = select (nearEven, peakFold (even), even.value);
    if (anyLane (nearOdd))
        odd.value = select (nearOdd, peakFold (odd), odd.value);
    FloatPack out = interleaved (even.value, odd.value);
    // Beyond the reach, and NaN, go to the exact fold.
    const FloatPack outside = notLessThan (absOf (y), FloatPack (foldReach));
    if (anyLane (outside))
    {
        float lanes[FloatPack::lanes], values[FloatPack::lanes];
        y.store (lanes);
        out.store (values);
        for (int i = 0; i < FloatPack::lanes; ++i)
            if (! (std::fabs (lanes[i]) < foldReach))
                values[i] = qorsuite::colour::exactFold (lanes[i]);
        out = FloatPack::load (values);
    }
    return out;
}

// The fold's two steps on their own, for measuring.
template <DoublePack (*step) (DoublePack)>
inline FloatPack inDouble (FloatPack x)
{
    float lanes[FloatPack::lanes], out[FloatPack::lanes];
    x.store (lanes);
    for (int i = 0; i < FloatPack::lanes; i += DoublePack::lanes)
        step (DoublePack::fromFloats (lanes + i)).toFloats (out + i);
    return FloatPack::load (out);
}

inline DoublePack sineOnly (DoublePack y) { return sineOf (y); }
inline FloatPack sineOf (FloatPack y) { return inDouble<sineOnly> (y); }
inline FloatPack arcsineOf (FloatPack s) { return inDouble<arcsineOf> (s); }

// Products of two floats are exact in double, so a fused multiply-add rounds
// like the separate product and sum: every lane matches the plain loop. Eight
// lags go side by side (in packs of D), each lag's sums still in order of i.
template <typename D>
void correlateLagsOf (const float* newest, int window, int firstLag, int count, double* cross, double* energy) noexcept
{
    constexpr int lanes = D::lanes;
    constexpr int packs = 8 / lanes;
    static_assert (qorsuite::colour::lagBatch % (packs * lanes) == 0, "whole groups of lags");
    for (int group = 0; group < count; group += packs * lanes)
    {
        // Lane j of pack p holds lag first + (p + 1) lanes - 1 - j.
        const int first = firstLag + group;
        D crossSum[packs], energySum[packs];
        for (int p = 0; p < packs; ++p)
            crossSum[p] = energySum[p] = D (0.0);
        for (int i = 0; i < window; ++i)
        {
            const D x (static_cast<double> (newest[i]));
            for (int p = 0; p < packs; ++p)
            {
                const D earlier = D::fromFloats (newest + i - (first + (p + 1) * lanes - 1));
                crossSum[p] = mulAdd (x, earlier, crossSum[p]);
                energySum[p] = mulAdd (earlier, earlier, energySum[p]);
            }
        }
        for (int p = 0; p < packs; ++p)
        {
            double crossLanes[lanes], energyLanes[lanes];
            crossSum[p].store (crossLanes);
            energySum[p].store (energyLanes);
            for (int j = 0; j < lanes; ++j)
            {
                cross[group + (p + 1) * lanes - 1 - j] = crossLanes[j];
                energy[group + (p + 1) * lanes - 1 - j] = energyLanes[j];
            }
        }
    }
}

static_assert (DoublePack::lanes == 2, "two phases to a pack");

// 0.5 - 0.5 cos (2 pi p) is sin^2 (pi p), and with q = min (p, 1 - p) (exact
// for p in 0..1) sin (pi p) is sin (t), t = pi q in 0..pi/2, where its series
// to t^21 is within 1e-18. The series runs in pairs combined by powers of t^2,
// a short chain that the weights' reads wait on.
inline void raisedCosines (const double* phases, double* weights) noexcept
{
    const DoublePack p = DoublePack::load (phases);
    const DoublePack t = DoublePack (3.14159265358979323846) * minOf (p, DoublePack (1.0) - p);
    const DoublePack z = t * t;
    const DoublePack z2 = z * z;
    const DoublePack z4 = z2 * z2;
    const DoublePack z8 = z4 * z4;
    const auto pair = [z] (double low, double high) { return mulAdd (DoublePack (high), z, DoublePack (low)); };
    const DoublePack first = mulAdd (pair (-1.0 / 5040.0, 1.0 / 362880.0), z2, pair (-1.0 / 6.0, 1.0 / 120.0));
    const DoublePack second = mulAdd (pair (-1.0 / 1307674368000.0, 1.0 / 355687428096000.0), z2, pair (-1.0 / 39916800.0, 1.0 / 6227020800.0));
    const DoublePack series = mulAdd (pair (-1.0 / 121645100408832000.0, 1.0 / 51090942171709440000.0), z8, mulAdd (second, z4, first));
    const DoublePack sine = mulAdd (t * z, series, t);
    (sine * sine).store (weights);
}

inline double sumOf (DoublePack a)
{
    double lanes[DoublePack::lanes];
    a.store (lanes);
    double sum = 0.0;
    for (const double x : lanes)
        sum += x;
    return sum;
}

// Four sums per side, so that eight chains of additions run side by side
// (one frame waits on the whole sum).
inline void dotPair (const double* a, const double* b, const double* taps, int n, double* out) noexcept
{
    constexpr int lanes = DoublePack::lanes;
    DoublePack sumA[4] { DoublePack (0.0), DoublePack (0.0), DoublePack (0.0), DoublePack (0.0) };
    DoublePack sumB[4] { DoublePack (0.0), DoublePack (0.0), DoublePack (0.0), DoublePack (0.0) };
    for (int j = 0; j < n; j += 4 * lanes)
        for (int k = 0; k < 4; ++k)
        {
            const DoublePack t = DoublePack::load (taps + j + k * lanes);
            sumA[k] = mulAdd (DoublePack::load (a + j + k * lanes), t, sumA[k]);
            sumB[k] = mulAdd (DoublePack::load (b + j + k * lanes), t, sumB[k]);
        }
    out[0] = sumOf ((sumA[0] + sumA[1]) + (sumA[2] + sumA[3]));
    out[1] = sumOf ((sumB[0] + sumB[1]) + (sumB[2] + sumB[3]));
}

// dotPair's sums for a row of frames, the frames side by side in the lanes of
// D: each of the eight partial sums (taps j, j + 8, ... in order) and their
// combination as dotPair makes them.
template <typename D>
void dotRowsOf (const double* a, const double* b, const double* taps, int n, int frames, double* outA, double* outB) noexcept
{
    const int last = n - 1;
    for (int f = 0; f < frames; f += D::lanes)
        for (int side = 0; side < 2; ++side)
        {
            const double* x = (side == 0 ? a : b) + last + f;
            D partial[8];
            for (auto& p : partial)
                p = D (0.0);
            for (int j = 0; j < n; j += 8)
                for (int s = 0; s < 8; ++s)
                    partial[s] = mulAdd (D::load (x - (j + s)), D (taps[j + s]), partial[s]);
            const D even = (partial[0] + partial[2]) + (partial[4] + partial[6]);
            const D odd = (partial[1] + partial[3]) + (partial[5] + partial[7]);
            ((D (0.0) + even) + odd).store ((side == 0 ? outA : outB) + f);
        }
}

// Four groups of bins side by side, each bin's real and imaginary sums still
// added in order of k: the additions of one sum wait on each other, those of
// different bins do not.
template <typename D>
void spectralSumOf (const double* hReal, const double* hImaginary, const double* const* x, int count, int bins, double* outReal,
                    double* outImaginary) noexcept
{
    constexpr int lanes = D::lanes;
    const D sign (-0.0);
    const auto sumGroups = [&] (int i, auto groups) {
        constexpr int n = decltype (groups)::value;
        D re[n], im[n];
        for (int b = 0; b < n; ++b)
            re[b] = im[b] = D (0.0);
        for (int k = 0; k < count; ++k)
        {
            const auto offset = static_cast<std::ptrdiff_t> (k) * bins + i;
            const double* xr = x[k] + i;
            const double* xi = xr + bins;
            for (int b = 0; b < n; ++b)
            {
                const D hr = D::load (hReal + offset + b * lanes), hi = D::load (hImaginary + offset + b * lanes);
                const D u = D::load (xr + b * lanes), v = D::load (xi + b * lanes);
                re[b] = mulAdd (hr, u, re[b]);
                re[b] = mulAdd (hi ^ sign, v, re[b]);
                im[b] = mulAdd (hr, v, im[b]);
                im[b] = mulAdd (hi, u, im[b]);
            }
        }
        for (int b = 0; b < n; ++b)
        {
            re[b].store (outReal + i + b * lanes);
            im[b].store (outImaginary + i + b * lanes);
        }
    };
    int i = 0;
    for (; i + 4 * lanes <= bins; i += 4 * lanes)
        sumGroups (i, std::integral_constant<int, 4>());
    for (; i < bins; i += lanes)
        sumGroups (i, std::integral_constant<int, 1>());
}

template <typename T>
struct Lanes
{
    static constexpr int count = T::lanes;
    static T load (const float* p) { return T::load (p); }
    static void store (float* p, T x) { x.store (p); }
    // A batch's channel-interleaved values as one pack per channel: a
    // channel's sub-samples lie close together, so the branches on a pack's
    // range mostly go one way, and back.
    static void split (const float* u, T* x)
    {
        static_assert (qorsuite::colour::curveBatch == 2 * T::lanes, "one pack per channel");
        const T a = T::load (u), b = T::load (u + T::lanes);
        x[0] = _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (2, 0, 2, 0));
        x[1] = _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (3, 1, 3, 1));
    }
    static void join (const T* x, float* v)
    {
        T (_mm_unpacklo_ps (x[0].v, x[1].v)).store (v);
        T (_mm_unpackhi_ps (x[0].v, x[1].v)).store (v + T::lanes);
    }
};

} // namespace
