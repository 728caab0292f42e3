#pragma once

#include "engines/time/DelayLine.h"
#include "engines/time/OnePole.h"

#include <cmath>

namespace qorsuite::space
{

// Schroeder all-pass on one line of a pool: the read comes before the write.
// What goes back into the line is flushed like a filter memory, or a
// coefficient above 0.5 would keep the smallest subnormal circulating for ever.
inline float allPass (LinePool& pool, int line, Tap tap, float coefficient, float x) noexcept
{
    const float r = pool.read (line, tap);
    const float y = r - coefficient * x;
    float stored = x + coefficient * y;
    if (std::fabs (stored) < flushThreshold)
        stored = 0.0f;
    pool.store (line, stored);
    return y;
}

// The all-pass over a piece of n frames in place, stage by stage (the
// pool's piece limits apply); the same bits as frame by frame.

inline void allPassPiece (LinePool& pool, int line, Tap tap, float coefficient, float* x, int n) noexcept
{
    float r[maxPiece];
    pool.readPiece (line, tap, n, r);
    float* stored = pool.piece (line);
    for (int j = 0; j < n; ++j)
    {
        const float y = r[j] - coefficient * x[j];
        const float s = x[j] + coefficient * y;
        stored[j] = std::fabs (s) < flushThreshold ? 0.0f : s;
        x[j] = y;
    }
    pool.pieceStored (line);
}

} // namespace qorsuite::space
