#pragma once

// Channels or lines side by side in one vector. Each lane does exactly the
// arithmetic it would do alone (IEEE operations round the same in a lane as
// in a scalar register), so grouping never changes a bit.

#include "engines/time/OnePole.h"

#include <cstdint>

namespace qorsuite::space
{

typedef float Lanes __attribute__ ((vector_size (16)));
typedef int32_t LaneBits __attribute__ ((vector_size (16)));

inline Lanes lanes (float x) noexcept { return Lanes { x, x, x, x }; }

// The memories' flush on every lane: below the threshold becomes +0, NaN stays.
inline Lanes flushedLanes (Lanes x) noexcept
{
    const Lanes magnitude = (Lanes) ((LaneBits) x & 0x7fffffff);
    const LaneBits small = magnitude < lanes (flushThreshold);
    return (Lanes) ((LaneBits) x & ~small);
}

} // namespace qorsuite::space
