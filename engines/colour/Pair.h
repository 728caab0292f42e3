#pragma once

#include "engines/colour/OnePole.h"

#include <cfloat>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QOR_PAIR_SSE2 1
#endif

namespace qorsuite::colour
{

// A stereo frame, left and right side by side, so both channels' filters run
// in one instruction each. Every operation rounds per channel exactly as the
// single-channel arithmetic would.
#if QOR_PAIR_SSE2
struct Pair
{
    __m128 v; // left, right, and two lanes kept at ordinary values that are never read

    static Pair of (float left, float right) noexcept { return { _mm_unpacklo_ps (_mm_set_ss (left), _mm_set_ss (right)) }; }
    static Pair both (float x) noexcept { return { _mm_set1_ps (x) }; }
    // __m64 may alias the floats.
    static Pair load (const float (&a)[2]) noexcept { return { _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (a)) }; }
    void store (float (&a)[2]) const noexcept { _mm_storel_pi (reinterpret_cast<__m64*> (a), v); }
    float left() const noexcept { return _mm_cvtss_f32 (v); }
    float right() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }
};

inline Pair operator+ (Pair a, Pair b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
inline Pair operator- (Pair a, Pair b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
inline Pair operator* (Pair a, Pair b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }

// Channels whose magnitude is below the flush threshold become 0.
inline Pair flushed (Pair s) noexcept
{
    const __m128 magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), s.v);
    return { _mm_andnot_ps (_mm_cmplt_ps (magnitude, _mm_set1_ps (flushThreshold)), s.v) };
}

// NaN and infinities become 0 (NaN fails the comparison).
inline Pair finiteOrZero (Pair x) noexcept
{
    const __m128 magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), x.v);
    return { _mm_and_ps (_mm_cmple_ps (magnitude, _mm_set1_ps (FLT_MAX)), x.v) };
}

inline bool bothFinite (Pair x) noexcept
{
    const __m128 magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), x.v);
    return (_mm_movemask_ps (_mm_cmple_ps (magnitude, _mm_set1_ps (FLT_MAX))) & 3) == 3;
}
#else
struct Pair
{
    float l, r;

    static Pair of (float left, float right) noexcept { return { left, right }; }
    static Pair both (float x) noexcept { return { x, x }; }
    static Pair load (const float (&a)[2]) noexcept { return { a[0], a[1] }; }
    void store (float (&a)[2]) const noexcept { a[0] = l; a[1] = r; }
    float left() const noexcept { return l; }
    float right() const noexcept { return r; }
};

inline Pair operator+ (Pair a, Pair b) noexcept { return { a.l + b.l, a.r + b.r }; }
inline Pair operator- (Pair a, Pair b) noexcept { return { a.l - b.l, a.r - b.r }; }
inline Pair operator* (Pair a, Pair b) noexcept { return { a.l * b.l, a.r * b.r }; }

inline Pair flushed (Pair s) noexcept
{
    return { std::fabs (s.l) < flushThreshold ? 0.0f : s.l, std::fabs (s.r) < flushThreshold ? 0.0f : s.r };
}

inline Pair finiteOrZero (Pair x) noexcept { return { std::isfinite (x.l) ? x.l : 0.0f, std::isfinite (x.r) ? x.r : 0.0f }; }
inline bool bothFinite (Pair x) noexcept { return std::isfinite (x.l) && std::isfinite (x.r); }
#endif

// The one-pole low-pass of OnePole.h on both channels' memories.
inline Pair onePole (float (&state)[2], Pair x, Pair gain) noexcept
{
    const Pair s = Pair::load (state);
    const Pair next = flushed (s + gain * (x - s));
    next.store (state);
    return next;
}

} // namespace qorsuite::colour
