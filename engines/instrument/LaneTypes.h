#pragma once

// Four voices computed side by side: each lane of a vector is one voice and
// does exactly the arithmetic it would do alone (IEEE operations round the
// same in a lane as in a scalar register), so grouping never changes a voice.
// The functions on these types are in Lanes.h; this header only names them, so
// that files outside the engine need not compile any.

#include <cstdint>

namespace qorsuite::instrument
{

constexpr int laneCount = 4;

typedef float Floats __attribute__ ((vector_size (16)));
typedef double Doubles __attribute__ ((vector_size (32)));
typedef int32_t Ints __attribute__ ((vector_size (16)));
typedef int64_t Longs __attribute__ ((vector_size (32)));

} // namespace qorsuite::instrument
