#pragma once

// The hall's eight modulated tank reads over a piece, built a second time for
// processors with AVX2 (HallReadsAvx2.cpp): four frames' sines and positions to
// a register, eight frames' reads gathered at once. Every lane does what the
// frame-by-frame reads do, so both builds give the same bits.

#include "engines/time/AllPass.h"
#include "engines/time/DelayLine.h"

namespace qorsuite::space
{

// Whether this build and processor can run hallReadsWide().
bool hallReadsWideAvailable() noexcept;

// y[k][j] = the read of tank line k at delays[k] + sin (2 pi (offsets[k] + phase[j])) * depth,
// for the piece's n frames. phase must be readable (finite) up to n rounded up to 8.
void hallReadsWide (const LinePool& tank, const double* delays, const double* offsets, double depth, const double* phase, int n,
                    float (*y)[maxPiece]) noexcept;

} // namespace qorsuite::space
