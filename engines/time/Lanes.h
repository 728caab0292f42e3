#pragma once

// Channels or lines side by side in one vector. Each lane does exactly the
// arithmetic it would do alone (IEEE operations round the same in a lane as
// in a scalar register), so grouping never changes a bit.

#include "engines/time/OnePole.h"
#include "engines/time/TimeMath.h"

#include <cstdint>

namespace qorsuite::space
{

typedef float Lanes __attribute__ ((vector_size (16)));
typedef int32_t LaneBits __attribute__ ((vector_size (16)));
typedef double Pair __attribute__ ((vector_size (16)));

inline Lanes lanes (float x) noexcept { return Lanes { x, x, x, x }; }

// The memories' flush on every lane: below the threshold becomes +0, NaN stays.
inline Lanes flushedLanes (Lanes x) noexcept
{
    const Lanes magnitude = (Lanes) ((LaneBits) x & 0x7fffffff);
    const LaneBits small = magnitude < lanes (flushThreshold);
    return (Lanes) ((LaneBits) x & ~small);
}

// tanhOf() on two values at once, rounded to float by the caller: the same
// clamp, polynomials and division in each lane.
inline Pair tanhPair (Pair v) noexcept
{
    const Pair top { 9.5, 9.5 }, bottom { -9.5, -9.5 };
    v = v > top ? top : (v < bottom ? bottom : v);
    const Pair u = v * v;
    Pair p { tanhNumerator[0], tanhNumerator[0] }, q { tanhDenominator[0], tanhDenominator[0] };
    for (int k = 1; k < 6; ++k)
    {
        p = p * u + tanhNumerator[k];
        q = q * u + tanhDenominator[k];
    }
    return v * p / q;
}

} // namespace qorsuite::space
