#pragma once

#include "engines/vector/Evaluation.h"

namespace qorsuite::dynamics
{

// The compressors' per-frame functions over a row of frames. The exact
// evaluation is the C library's single-precision functions, frame by frame
// (the reference); the vectorised ones stay within outputTolerance of it on
// every product's output, as the dynamics evaluation tests check. Each value
// depends on its own input alone, never on its place in the row, so a row
// gives the bits of the same values asked for one at a time.
struct LevelKernels
{
    using Function = void (*) (const float* in, float* out, int count) noexcept;

    Function levelDb;  // 20 log10 (max (x, 1e-12))
    Function dbToGain; // 10^(x / 20), exactly 1 at 0
    Function tanh;
    Function exp;
    Function log10;    // on its own, for measuring
    // tanh (x) / divisor in double precision.
    void (*tanhOver) (const double* in, double* out, int count, double divisor) noexcept;
};

// Largest distance of the output of a product from its exact evaluation:
// absolute, or relative where the signal exceeds 1 in magnitude.
constexpr float outputTolerance = 1.0e-6f;

// Null when the processor or the build lacks the instructions.
const LevelKernels* levelKernels (Evaluation evaluation) noexcept;
Evaluation fastestEvaluation() noexcept;

} // namespace qorsuite::dynamics
