#pragma once

// The hall's eight modulated tank reads over a piece, built a second time for
// processors with AVX2 (HallReadsAvx2.cpp): four frames' sines and positions to
// a register, eight frames' reads gathered at once, the eight damping memories
// in one register. Every lane does what the frame-by-frame reads do, so both
// builds give the same bits.

#include "engines/time/AllPass.h"
#include "engines/time/DelayLine.h"

namespace qorsuite::space
{

// Whether this build and processor can run the time family's AVX2 kernels
// (hallReadsWide(), swingReadsWide(), tapeLoopWide()).
bool wideLanesAvailable() noexcept;

// y[k][j] = the read of tank line k at delays[k] + sin (2 pi (offsets[k] + phase[j])) * depth,
// for the piece's n frames, and damped[k][j] the damping memory k after it, from
// memory[k] (left as it stands after the piece). phase must be readable (finite)
// up to n rounded up to 8.
void hallReadsWide (const LinePool& tank, const double* delays, const double* offsets, double depth, const double* phase, int n,
                    float damping, float* memory, float (*y)[maxPiece], float (*damped)[maxPiece]) noexcept;

} // namespace qorsuite::space
