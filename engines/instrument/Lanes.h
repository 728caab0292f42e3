#pragma once

// Arithmetic on four voices side by side (LaneTypes.h), and the few functions
// of it the voices need, accurate to about the last place of their type.

#include "engines/instrument/LaneTypes.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace qorsuite::instrument
{

constexpr double pi = 3.14159265358979323846264338327950288;
constexpr double twoPi = 6.28318530717958647692528676655900577;

typedef float FloatPair __attribute__ ((vector_size (8)));
typedef int32_t IntPair __attribute__ ((vector_size (8)));

// The same value in every lane of a vector of any width.
template <typename V, typename S>
inline V splat (S x) noexcept
{
    V v {};
    for (int i = 0; i < static_cast<int> (sizeof (V) / sizeof (S)); ++i)
        v[i] = x;
    return v;
}

// Lane by lane on vectors of any width (the lanes of a mask all set or all clear).
template <typename M, typename V>
inline V select (M m, V a, V b) noexcept { return (V) (((M) a & m) | ((M) b & ~m)); }
template <typename V>
inline V minimum (V a, V b) noexcept { return b < a ? b : a; }
template <typename V>
inline V maximum (V a, V b) noexcept { return b > a ? b : a; }

// ---- Four doubles -----------------------------------------------------------

inline Pair pair (double x) noexcept { return Pair { x, x }; }
inline Doubles doubles (double x) noexcept { return { pair (x), pair (x) }; }
inline Doubles doubles (double a, double b, double c, double d) noexcept { return { Pair { a, b }, Pair { c, d } }; }

inline Doubles operator+ (Doubles a, Doubles b) noexcept { return { a.low + b.low, a.high + b.high }; }
inline Doubles operator- (Doubles a, Doubles b) noexcept { return { a.low - b.low, a.high - b.high }; }
inline Doubles operator* (Doubles a, Doubles b) noexcept { return { a.low * b.low, a.high * b.high }; }
inline Doubles operator/ (Doubles a, Doubles b) noexcept { return { a.low / b.low, a.high / b.high }; }
inline Doubles operator+ (Doubles a, double b) noexcept { return { a.low + b, a.high + b }; }
inline Doubles operator- (Doubles a, double b) noexcept { return { a.low - b, a.high - b }; }
inline Doubles operator* (Doubles a, double b) noexcept { return { a.low * b, a.high * b }; }
inline Doubles operator/ (Doubles a, double b) noexcept { return { a.low / b, a.high / b }; }
inline Doubles operator+ (double a, Doubles b) noexcept { return { a + b.low, a + b.high }; }
inline Doubles operator- (double a, Doubles b) noexcept { return { a - b.low, a - b.high }; }
inline Doubles operator* (double a, Doubles b) noexcept { return { a * b.low, a * b.high }; }
inline Doubles operator/ (double a, Doubles b) noexcept { return { a / b.low, a / b.high }; }
inline Doubles operator- (Doubles a) noexcept { return { -a.low, -a.high }; }

inline DoubleMask operator< (Doubles a, Doubles b) noexcept { return { a.low < b.low, a.high < b.high }; }
inline DoubleMask operator> (Doubles a, Doubles b) noexcept { return { a.low > b.low, a.high > b.high }; }
inline DoubleMask operator< (Doubles a, double b) noexcept { return { a.low < b, a.high < b }; }
inline DoubleMask operator> (Doubles a, double b) noexcept { return { a.low > b, a.high > b }; }
inline DoubleMask operator>= (Doubles a, double b) noexcept { return { a.low >= b, a.high >= b }; }

inline Doubles select (DoubleMask m, Doubles a, Doubles b) noexcept { return { select<PairBits, Pair> (m.low, a.low, b.low), select<PairBits, Pair> (m.high, a.high, b.high) }; }
inline double select (bool m, double a, double b) noexcept { return m ? a : b; }

inline Doubles minimum (Doubles a, Doubles b) noexcept { return select (b < a, b, a); }
inline Doubles maximum (Doubles a, Doubles b) noexcept { return select (b > a, b, a); }

inline Doubles loadDoubles (const double* p) noexcept
{
    Doubles v;
    std::memcpy (&v.low, p, sizeof v.low);
    std::memcpy (&v.high, p + 2, sizeof v.high);
    return v;
}

inline void store (double* p, Doubles v) noexcept
{
    std::memcpy (p, &v.low, sizeof v.low);
    std::memcpy (p + 2, &v.high, sizeof v.high);
}

// ---- Four floats ------------------------------------------------------------

inline Floats floats (float x) noexcept { return Floats { x, x, x, x }; }

inline Floats loadFloats (const float* p) noexcept
{
    Floats v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline Ints loadInts (const int32_t* p) noexcept
{
    Ints v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline void store (float* p, Floats v) noexcept { std::memcpy (p, &v, sizeof v); }
inline void store (int32_t* p, Ints v) noexcept { std::memcpy (p, &v, sizeof v); }


inline float sum (Floats v) noexcept { return (v[0] + v[1]) + (v[2] + v[3]); }

inline Floats toFloats (Doubles v) noexcept
{
#if defined(__SSE2__) || defined(_M_X64)
    return (Floats) _mm_movelh_ps (_mm_cvtpd_ps ((__m128d) v.low), _mm_cvtpd_ps ((__m128d) v.high));
#else
    const FloatPair low = __builtin_convertvector (v.low, FloatPair);
    const FloatPair high = __builtin_convertvector (v.high, FloatPair);
    return __builtin_shufflevector (low, high, 0, 1, 2, 3);
#endif
}

inline Doubles toDoubles (Floats v) noexcept
{
    return { __builtin_convertvector (__builtin_shufflevector (v, v, 0, 1), Pair), __builtin_convertvector (__builtin_shufflevector (v, v, 2, 3), Pair) };
}

inline Doubles toDoubles (Ints v) noexcept
{
    return { __builtin_convertvector (__builtin_shufflevector (v, v, 0, 1), Pair), __builtin_convertvector (__builtin_shufflevector (v, v, 2, 3), Pair) };
}

// ---- Lanes taking part ------------------------------------------------------

// All bits set in the lanes whose bit is set in `lanes` (bit 0 is lane 0).
inline Ints floatMask (unsigned lanes) noexcept
{
    static constexpr Ints masks[16] = {
        { 0, 0, 0, 0 },    { -1, 0, 0, 0 },    { 0, -1, 0, 0 },    { -1, -1, 0, 0 },
        { 0, 0, -1, 0 },   { -1, 0, -1, 0 },   { 0, -1, -1, 0 },   { -1, -1, -1, 0 },
        { 0, 0, 0, -1 },   { -1, 0, 0, -1 },   { 0, -1, 0, -1 },   { -1, -1, 0, -1 },
        { 0, 0, -1, -1 },  { -1, 0, -1, -1 },  { 0, -1, -1, -1 },  { -1, -1, -1, -1 },
    };
    return masks[lanes & 15u];
}

// The lanes of a mask (each lane all set or all clear) as bits.
inline unsigned laneBits (Ints m) noexcept
{
#if defined(__SSE2__) || defined(_M_X64)
    return static_cast<unsigned> (_mm_movemask_ps ((__m128) m));
#else
    return (static_cast<unsigned> (m[0]) & 1u) | (static_cast<unsigned> (m[1]) & 2u) | (static_cast<unsigned> (m[2]) & 4u) | (static_cast<unsigned> (m[3]) & 8u);
#endif
}

inline DoubleMask doubleMask (unsigned lanes) noexcept
{
    static constexpr PairBits masks[4] = { { 0, 0 }, { -1, 0 }, { 0, -1 }, { -1, -1 } };
    return { masks[lanes & 3u], masks[(lanes >> 2) & 3u] };
}

// Phase wrap for a phase in 0..1 advanced by less than 1: the same value as
// taking the fractional part, without a floor.
template <typename P>
inline P wrapPhase (P x) noexcept
{
    using Bits = decltype (x >= 1.0);
    return x - (P) ((Bits) (x >= 1.0) & (Bits) splat<P> (1.0));
}
inline Doubles wrapPhase (Doubles x) noexcept { return { wrapPhase (x.low), wrapPhase (x.high) }; }
inline double wrapPhase (double x) noexcept { return x >= 1.0 ? x - 1.0 : x; }

// ---- Functions --------------------------------------------------------------

namespace detail
{
constexpr double inverseFactorial (int n) noexcept
{
    double f = 1.0;
    for (int i = 2; i <= n; ++i)
        f *= static_cast<double> (i);
    return 1.0 / f;
}

template <typename P>
inline P exp2 (P x) noexcept
{
    using Bits = decltype (x < x);
    x = x < -1000.0 ? splat<P> (-1000.0) : x;
    x = x > 1000.0 ? splat<P> (1000.0) : x;
    // Adding 1.5 * 2^52 rounds to an integer and leaves it in the low mantissa bits.
    const P shifter = splat<P> (6755399441055744.0);
    const P shifted = x + shifter;
    const P whole = shifted - shifter;
    const P y = (x - whole) * 0.69314718055994530941723212145817657;
    P p = splat<P> (inverseFactorial (13));
    p = p * y + inverseFactorial (12);
    p = p * y + inverseFactorial (11);
    p = p * y + inverseFactorial (10);
    p = p * y + inverseFactorial (9);
    p = p * y + inverseFactorial (8);
    p = p * y + inverseFactorial (7);
    p = p * y + inverseFactorial (6);
    p = p * y + inverseFactorial (5);
    p = p * y + inverseFactorial (4);
    p = p * y + inverseFactorial (3);
    p = p * y + inverseFactorial (2);
    p = p * y + 1.0;
    p = p * y + 1.0;
    const Bits exponent = (Bits) shifted - (Bits) shifter;
    return p * (P) ((exponent + 1023) << 52);
}

// Through the half angle h = a / 2: sin and cos of h converge fast and the
// result 2 sin cos / (cos^2 - sin^2) has no cancellation below a = 1.4.
template <typename P>
inline P tan (P a) noexcept
{
    const P h = a * 0.5;
    const P h2 = h * h;
    P s = splat<P> (inverseFactorial (17));
    s = s * h2 - inverseFactorial (15);
    s = s * h2 + inverseFactorial (13);
    s = s * h2 - inverseFactorial (11);
    s = s * h2 + inverseFactorial (9);
    s = s * h2 - inverseFactorial (7);
    s = s * h2 + inverseFactorial (5);
    s = s * h2 - inverseFactorial (3);
    s = (s * h2 + 1.0) * h;
    P c = splat<P> (inverseFactorial (16));
    c = c * h2 - inverseFactorial (14);
    c = c * h2 + inverseFactorial (12);
    c = c * h2 - inverseFactorial (10);
    c = c * h2 + inverseFactorial (8);
    c = c * h2 - inverseFactorial (6);
    c = c * h2 + inverseFactorial (4);
    c = c * h2 - inverseFactorial (2);
    c = c * h2 + 1.0;
    return (2.0 * s * c) / ((c - s) * (c + s));
}

// sin (2 pi x) for any x of moderate size: folded to a quarter turn, where
// the series of sin (2 pi r) converges within the last place.
template <typename T, typename Round, typename Select>
inline T sinTurns (T x, Round&& round, Select&& choose) noexcept
{
    T r = x - round (x);                       // -0.5 .. 0.5
    r = choose (r > 0.25, 0.5 - r, r);         // sin (2 pi (1/2 - r)) = sin (2 pi r)
    r = choose (r < -0.25, -0.5 - r, r);
    const T z = r * twoPi;
    const T z2 = z * z;
    T s = z2 * inverseFactorial (21) + 0.0;
    s = (s - inverseFactorial (19)) * z2;
    s = (s + inverseFactorial (17)) * z2;
    s = (s - inverseFactorial (15)) * z2;
    s = (s + inverseFactorial (13)) * z2;
    s = (s - inverseFactorial (11)) * z2;
    s = (s + inverseFactorial (9)) * z2;
    s = (s - inverseFactorial (7)) * z2;
    s = (s + inverseFactorial (5)) * z2;
    s = (s - inverseFactorial (3)) * z2;
    return s * z + z;
}
} // namespace detail

// 2^x in double precision, for |x| up to 1000.
inline Doubles exp2Lanes (Doubles x) noexcept { return { detail::exp2 (x.low), detail::exp2 (x.high) }; }
inline Doubles expLanes (Doubles x) noexcept { return exp2Lanes (x * 1.44269504088896340735992468100189214); }

// e^x in single precision (about two units in the last place), for a float
// envelope; below -87 it is 0.
template <typename F>
inline F expLanes (F x) noexcept
{
    using Bits = decltype (x < x);
    x = x * 1.44269504088896341f;
    x = maximum (minimum (x, splat<F> (127.0f)), splat<F> (-127.0f));
    const F shifter = splat<F> (12582912.0f);
    const F shifted = x + shifter;
    const F whole = shifted - shifter;
    const F y = (x - whole) * 0.693147180559945309f;
    F p = splat<F> (1.0f / 5040.0f);
    p = p * y + 1.0f / 720.0f;
    p = p * y + 1.0f / 120.0f;
    p = p * y + 1.0f / 24.0f;
    p = p * y + 1.0f / 6.0f;
    p = p * y + 0.5f;
    p = p * y + 1.0f;
    p = p * y + 1.0f;
    const Bits exponent = (Bits) shifted - (Bits) shifter;
    const F scale = (F) ((exponent + 127) << 23);
    return select (x > -127.0f, p * scale, F {});
}

// tan (a) for a in 0..1.4: a filter's pi fc / sr with fc at most 0.45 sr.
inline Doubles tanLanes (Doubles a) noexcept { return { detail::tan (a.low), detail::tan (a.high) }; }

// sin (2 pi x), x in turns, in double precision.
inline double sinTurns (double x) noexcept
{
    const auto round = [] (double v) { return (v + 6755399441055744.0) - 6755399441055744.0; };
    return detail::sinTurns (x, round, [] (bool m, double a, double b) { return m ? a : b; });
}

// The same on a vector of doubles of any width.
template <typename P>
inline P sinTurns (P x) noexcept
{
    using Bits = decltype (x < x);
    const auto round = [] (P v) { return (v + 6755399441055744.0) - 6755399441055744.0; };
    return detail::sinTurns (x, round, [] (Bits m, P a, P b) { return select (m, a, b); });
}

inline Doubles sinTurns (Doubles x) noexcept { return { sinTurns (x.low), sinTurns (x.high) }; }

// Single-precision sine for |x| below about 100 (the operators' phase plus
// modulation): x = j pi + r with r in -pi/2..pi/2, the pi taken in two parts;
// sin r from a near-minimax odd polynomial (relative error 4e-9), its sign
// flipped for odd j.
template <typename F>
inline F sinLanes (F x) noexcept
{
    using Bits = decltype (x < x);
    const F shifter = splat<F> (12582912.0f); // 1.5 * 2^23: adding it rounds to an integer
    const F shifted = x * 0.318309886183790672f + shifter;
    const F half = shifted - shifter;
    const Bits odd = ((Bits) shifted - (Bits) shifter) << 31;
    const F r = (x - half * 3.140625f) - half * 9.67653589793e-4f;
    const F y = r * r;
    const F y2 = y * y;
    const F p = (8.3330501706717732e-3f * y - 0.16666657947846011f) + y2 * (2.6051076353347881e-6f * y - 1.9809017408678004e-4f);
    const F sine = r + (r * y) * p;
    return (F) ((Bits) sine ^ odd);
}

} // namespace qorsuite::instrument
