#pragma once

// Four voices computed side by side: each lane of a vector is one voice and
// does exactly the arithmetic it would do alone (IEEE operations round the
// same in a lane as in a scalar register), so grouping never changes a voice.
// The functions on these types are in Lanes.h; this header only names them.

#include <cstdint>

namespace qorsuite::instrument
{

constexpr int laneCount = 4;

typedef float Floats __attribute__ ((vector_size (16)));
typedef int32_t Ints __attribute__ ((vector_size (16)));
typedef double Pair __attribute__ ((vector_size (16)));
typedef int64_t PairBits __attribute__ ((vector_size (16)));

// Four doubles as two pairs: every target has 16-byte vectors, and wider
// generic vectors compile to slow piecework where it has no wider registers.
struct Doubles
{
    Pair low, high;

    double operator[] (int lane) const noexcept { return lane < 2 ? low[lane] : high[lane - 2]; }
};

struct DoubleMask
{
    PairBits low, high;
};

} // namespace qorsuite::instrument
