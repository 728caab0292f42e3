#pragma once

// Arithmetic on four voices side by side (LaneTypes.h).

#include "engines/instrument/LaneTypes.h"

#include <cstdint>
#include <cstring>

namespace qorsuite::instrument
{

constexpr double pi = 3.14159265358979323846264338327950288;
constexpr double twoPi = 6.28318530717958647692528676655900577;

inline Floats floats (float x) noexcept { return Floats { x, x, x, x }; }
inline Doubles doubles (double x) noexcept { return Doubles { x, x, x, x }; }

inline Floats loadFloats (const float* p) noexcept
{
    Floats v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline Doubles loadDoubles (const double* p) noexcept
{
    Doubles v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline void store (float* p, Floats v) noexcept { std::memcpy (p, &v, sizeof v); }
inline void store (double* p, Doubles v) noexcept { std::memcpy (p, &v, sizeof v); }

inline Floats toFloats (Doubles v) noexcept { return __builtin_convertvector (v, Floats); }
inline Doubles toDoubles (Floats v) noexcept { return __builtin_convertvector (v, Doubles); }

// Lane masks: all bits set where a lane takes part.
inline Ints floatMask (unsigned lanes) noexcept
{
    return Ints { (lanes & 1u) ? -1 : 0, (lanes & 2u) ? -1 : 0, (lanes & 4u) ? -1 : 0, (lanes & 8u) ? -1 : 0 };
}

inline Longs doubleMask (unsigned lanes) noexcept { return __builtin_convertvector (floatMask (lanes), Longs); }

inline float sum (Floats v) noexcept { return (v[0] + v[1]) + (v[2] + v[3]); }

inline Floats minimum (Floats a, Floats b) noexcept { return b < a ? b : a; }
inline Floats maximum (Floats a, Floats b) noexcept { return b > a ? b : a; }
inline Doubles minimum (Doubles a, Doubles b) noexcept { return b < a ? b : a; }
inline Doubles maximum (Doubles a, Doubles b) noexcept { return b > a ? b : a; }

// Phase wrap for a phase in 0..1 advanced by less than 1: the same value as
// taking the fractional part, without a floor.
inline Doubles wrapPhase (Doubles x) noexcept { return x >= 1.0 ? x - 1.0 : x; }
inline double wrapPhase (double x) noexcept { return x >= 1.0 ? x - 1.0 : x; }

namespace detail
{
constexpr double inverseFactorial (int n) noexcept
{
    double f = 1.0;
    for (int i = 2; i <= n; ++i)
        f *= static_cast<double> (i);
    return 1.0 / f;
}
} // namespace detail

// 2^x in double precision (a few units in the last place), for |x| up to 1000.
inline Doubles exp2Lanes (Doubles x) noexcept
{
    using detail::inverseFactorial;
    x = minimum (maximum (x, doubles (-1000.0)), doubles (1000.0));
    // Adding 1.5 * 2^52 rounds to an integer and leaves it in the low mantissa bits.
    const Doubles shifter = doubles (6755399441055744.0);
    const Doubles shifted = x + shifter;
    const Doubles whole = shifted - shifter;
    const Doubles y = (x - whole) * 0.69314718055994530941723212145817657;
    Doubles p = doubles (inverseFactorial (13));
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
    const Longs exponent = (Longs) shifted - (Longs) shifter;
    const Doubles scale = (Doubles) ((exponent + 1023) << 52);
    return p * scale;
}

inline Doubles expLanes (Doubles x) noexcept { return exp2Lanes (x * 1.44269504088896340735992468100189214); }

// tan (a) for a in 0..1.4 (a filter's pi fc / sr below 0.45 sr), through the
// half angle: sin and cos of a / 2 converge fast, and no cos is near zero.
inline Doubles tanLanes (Doubles a) noexcept
{
    using detail::inverseFactorial;
    const Doubles h = a * 0.5;
    const Doubles h2 = h * h;
    Doubles s = doubles (inverseFactorial (17));
    s = s * h2 - inverseFactorial (15);
    s = s * h2 + inverseFactorial (13);
    s = s * h2 - inverseFactorial (11);
    s = s * h2 + inverseFactorial (9);
    s = s * h2 - inverseFactorial (7);
    s = s * h2 + inverseFactorial (5);
    s = s * h2 - inverseFactorial (3);
    s = (s * h2 + 1.0) * h;
    Doubles c = doubles (inverseFactorial (16));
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

// Single-precision sine (within two units in the last place for |x| below 8192):
// reduction by pi/2 in three parts, then the sine or cosine polynomial of the quadrant.
inline Floats sinLanes (Floats x) noexcept
{
    const Floats shifter = floats (12582912.0f); // 1.5 * 2^23
    const Floats shifted = x * 0.636619772367581343f + shifter;
    const Floats quadrant = shifted - shifter;
    const Ints q = (Ints) shifted - (Ints) shifter;
    Floats r = x - quadrant * 1.5703125f;
    r = r - quadrant * 4.837512969970703125e-4f;
    r = r - quadrant * 7.54978995489188216e-8f;
    const Floats r2 = r * r;
    const Floats sine = ((-1.9515295891e-4f * r2 + 8.3321608736e-3f) * r2 - 1.6666654611e-1f) * r2 * r + r;
    const Floats cosine = ((2.443315711809948e-5f * r2 - 1.388731625493765e-3f) * r2 + 4.166664568298827e-2f) * (r2 * r2) - 0.5f * r2 + 1.0f;
    const Floats value = (q & 1) != 0 ? cosine : sine;
    return (q & 2) != 0 ? -value : value;
}

} // namespace qorsuite::instrument
