#pragma once

// The lane policies of the files built for AVX2 (and only of those): a
// group's four doubles in one register, and one group's floats (QuadLanes) or
// two groups' floats (PairedQuadLanes) in one. Include it only where the
// instructions are allowed.

#include "engines/instrument/LanePolicies.h"

#include <immintrin.h>

#include <cstring>

namespace qorsuite::instrument
{
namespace
{
typedef double Quad __attribute__ ((vector_size (32)));
typedef int64_t QuadMask __attribute__ ((vector_size (32)));
typedef float Octet __attribute__ ((vector_size (32)));
typedef int32_t OctetMask __attribute__ ((vector_size (32)));
} // namespace
} // namespace qorsuite::instrument

namespace qorsuite
{
namespace
{
using instrument::Octet;
using instrument::OctetMask;
using instrument::Quad;
using instrument::QuadMask;

// From its two halves: a value just stored as two halves is read back as two.
inline Quad quadOf (const instrument::Doubles& v) noexcept { return __builtin_shufflevector (v.low, v.high, 0, 1, 2, 3); }

// Each lane tests its own bit: three vector steps instead of scalar work per lane.
inline QuadMask quadMask (unsigned lanes) noexcept
{
    const QuadMask bits { 1, 2, 4, 8 };
    return (QuadMask) ((instrument::splat<QuadMask> (static_cast<int64_t> (lanes)) & bits) == bits);
}

inline instrument::Floats toFloats (Quad v) noexcept { return (instrument::Floats) _mm256_cvtpd_ps ((__m256d) v); }

// One group: its doubles in one register.
struct QuadLanes : OneGroupFloats
{
    using Doubles = Quad;
    using OneGroupFloats::broadcast;
    using OneGroupFloats::load;
    using OneGroupFloats::mask;
    using OneGroupFloats::store;

    static Quad lanesOf (const instrument::Doubles& v) noexcept { return quadOf (v); }
    static Quad broadcast (double x) noexcept { return instrument::splat<Quad> (x); }
    static Quad load (const double* p) noexcept
    {
        Quad q;
        std::memcpy (&q, p, sizeof q);
        return q;
    }
    static void store (double* p, Quad v) noexcept { std::memcpy (p, &v, sizeof v); }
    static QuadMask mask (unsigned lanes) noexcept { return quadMask (lanes); }
    static Floats toFloats (const Quad* v) noexcept { return qorsuite::toFloats (v[0]); }
};

// Two groups: each group's doubles in a register, both groups' floats in one.
struct PairedQuadLanes
{
    static constexpr int groups = 2;
    using Floats = Octet;
    using Doubles = Quad;

    static Quad lanesOf (const instrument::Doubles& v) noexcept { return quadOf (v); }
    static Quad broadcast (double x) noexcept { return instrument::splat<Quad> (x); }
    static Quad load (const double* p) noexcept { return QuadLanes::load (p); }
    static void store (double* p, Quad v) noexcept { QuadLanes::store (p, v); }
    static QuadMask mask (unsigned lanes) noexcept { return quadMask (lanes); }
    static Octet bundle (const instrument::Floats* v) noexcept { return __builtin_shufflevector (v[0], v[1], 0, 1, 2, 3, 4, 5, 6, 7); }
    static Octet toFloats (const Quad* v) noexcept
    {
        const instrument::Floats both[2] = { qorsuite::toFloats (v[0]), qorsuite::toFloats (v[1]) };
        return bundle (both);
    }
    static void split (Octet v, instrument::Floats* out) noexcept
    {
        out[0] = __builtin_shufflevector (v, v, 0, 1, 2, 3);
        out[1] = __builtin_shufflevector (v, v, 4, 5, 6, 7);
    }
    static Octet broadcast (float x) noexcept { return instrument::splat<Octet> (x); }
    template <typename G>
    static Octet load (const float* bank, const G* g) noexcept
    {
        const instrument::Floats both[2] = { instrument::loadFloats (bank + g[0].first), instrument::loadFloats (bank + g[1].first) };
        return bundle (both);
    }
    template <typename G>
    static Octet mask (const G* g) noexcept
    {
        const instrument::Floats both[2] = { (instrument::Floats) instrument::floatMask (g[0].lanes), (instrument::Floats) instrument::floatMask (g[1].lanes) };
        return bundle (both);
    }
    template <typename G>
    static void store (float* bank, const G* g, Octet v) noexcept
    {
        instrument::Floats both[2];
        split (v, both);
        instrument::store (bank + g[0].first, both[0]);
        instrument::store (bank + g[1].first, both[1]);
    }
};
} // namespace

} // namespace qorsuite
