#pragma once

#include "engines/vector/Evaluation.h"

namespace qorsuite::dynamics
{

// The compressors' per-frame functions over a row of frames (and the designs
// of sections whose gains follow a level). The exact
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
    // Four peak sections whose gains move, over a row of frames: value j of
    // the row is a gain in dB for section j % 4, whose design has alpha[j % 4]
    // and cosine[j % 4]; gives the coefficients b0, b1, b2 and a2 of
    // BiquadSection's design (its a1 equals b1). `count` is a multiple of 4.
    void (*peakDesigns) (const double* gainsDb, int count, const double* alpha, const double* cosine, double* b0, double* b1,
                         double* b2, double* a2) noexcept;
};

// Largest distance of the output of a product from its exact evaluation:
// absolute, or relative where the signal exceeds 1 in magnitude.
constexpr float outputTolerance = 1.0e-6f;

// Null when the processor or the build lacks the instructions.
const LevelKernels* levelKernels (Evaluation evaluation) noexcept;
// Where the processor also has AVX-512, the avx2 evaluation takes its
// double-precision tanh eight lanes to a register: the same bits as four. False
// keeps it at four for kernels asked for from then on (for tests); returns
// whether the wide form is in use.
bool useWideLevelKernels (bool wide) noexcept;
Evaluation fastestEvaluation() noexcept;

} // namespace qorsuite::dynamics
