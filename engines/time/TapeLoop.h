#pragma once

// The tape echo's loop over a piece: both channels' damping memories side by
// side (the one chain that waits on the frame before), and beside it each
// frame's curve, driven and scaled back. The baseline here; a second build for
// processors with AVX2 (TapeLoopAvx2.cpp) takes both curves' numerators and
// denominators in one register. Each lane does what tanhOf() and lowPass() do,
// so both give the same bits.

#include "engines/time/AllPass.h"
#include "engines/time/DelayLine.h"
#include "engines/time/Lanes.h"

#include <cmath>

namespace qorsuite::space
{

// Lines 0 and 1 of `pool` are written for the piece's n frames with
// tanh ((feedback * s + in) * drive) / drive, s the low-pass of the heads'
// reads y with memory[0] and [1] (left as they stand after the piece).
inline void tapeLoop (LinePool& pool, const float (*y)[maxPiece], const float (*in)[maxPiece], int n, float coefficient, float feedback,
                      float drive, float* memory) noexcept
{
    const Lanes c = lanes (coefficient), gain = lanes (feedback), driven = lanes (drive);
    Lanes m { memory[0], memory[1], 0.0f, 0.0f };
    float* written[2] { pool.piece (0), pool.piece (1) };
    for (int j = 0; j < n; ++j)
    {
        m = (Lanes { y[0][j], y[1][j], 0.0f, 0.0f } - m) * c + m;
        // Off the chain: a memory is flushed only when it is that small.
        if (__builtin_expect (std::fabs (m[0]) < flushThreshold || std::fabs (m[1]) < flushThreshold, 0))
            m = flushedLanes (m);
        const Lanes v = (gain * m + Lanes { in[0][j], in[1][j], 0.0f, 0.0f }) * driven;
        const Pair curve = tanhPair (Pair { v[0], v[1] });
        written[0][j] = static_cast<float> (curve[0]) / drive;
        written[1][j] = static_cast<float> (curve[1]) / drive;
    }
    pool.pieceStored (0);
    pool.pieceStored (1);
    memory[0] = m[0];
    memory[1] = m[1];
}

// The same with AVX2, where the build and the processor have it (wideLanesAvailable()).
void tapeLoopWide (LinePool& pool, const float (*y)[maxPiece], const float (*in)[maxPiece], int n, float coefficient, float feedback,
                   float drive, float* memory) noexcept;

} // namespace qorsuite::space
