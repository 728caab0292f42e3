#pragma once

#include "engines/vector/Evaluation.h"

#include <cstddef>

namespace qorsuite::colour
{

// How the shaper curves' transcendental functions are evaluated; the exact
// evaluation has each function correctly rounded to single precision (the C
// library in double, then rounded).
using qorsuite::Evaluation;

// How far a product's output may move from the exact evaluation's: absolute,
// or relative where the signal exceeds 1 in magnitude (the output, or the
// input that the dry/wet stage adds back, whose rounding is at its own level).
constexpr float outputTolerance = 1.0e-6f;

// Largest distance, in units in the last place of the correctly rounded
// result, of the vectorised tanh, atan and exp. The fold's sine and arcsine
// are evaluated in double and rounded, so they are at most one unit away.
constexpr int curveUlpBound = 2;
constexpr int foldUlpBound = 1;

// The values a curve reads besides its input; what each field means depends on the curve.
struct CurveSettings
{
    float gain = 1.0f;
    float second = 1.0f;
    float bias = 0.0f;
    float offset = 0.0f;
    float divisor = 1.0f;
};

// Eight evaluations at once: both channels' four sub-samples of a frame.
constexpr int curveBatch = 8;

struct CurveKernels
{
    using Curve = void (*) (const float* u, float* v, const CurveSettings& s) noexcept;
    using Function = void (*) (const float* in, float* out, std::size_t count) noexcept;

    Curve scaledTanh;      // tanh (gain u second) / divisor
    Curve biasedTanh;      // (tanh (gain u + bias) - offset) / divisor
    Curve arctangent;      // atan (gain u) / divisor
    Curve exponentialClip; // v = gain u: 1 - exp (-v), or -second (1 - exp (v / second)) below 0; over divisor
    Curve fuzz;            // (tanh (3 tanh (gain u + bias)) - offset) 0.55
    Curve preamp;          // tanh (1.5 (tanh (2 tanh (gain u) + 0.08) - tanh (0.08))) 0.55
    Curve fold;            // c = gain (u + offset), times second below 0; asin (sin (pi/2 c)) 2/pi

    // preamp over `batches` batches at once, one stage over all of them before
    // the next: the same values, but a frame's stages no longer wait on each
    // other with nothing else to do.
    using Rows = void (*) (const float* u, float* v, int batches, const CurveSettings& s) noexcept;
    Rows preampRows;

    // The single functions, for measuring them over their whole range.
    Function tanh, atan, exp, sin, asin;

    // For `count` lags from `firstLag` (count a multiple of lagBatch): the sums
    // over i < window of newest[i] newest[i - lag] and of newest[i - lag]^2, in
    // double, each added in order of i, so every evaluation gives the same bits.
    using Correlation = void (*) (const float* newest, int window, int firstLag, int count, double* cross, double* energy) noexcept;
    Correlation correlate;

    // 0.5 - 0.5 cos (2 pi phase) for two phases, in double: the pitch
    // shifters' tap weights (both harmony voices at once).
    void (*raisedCosines) (const double* phases, double* weights) noexcept;

    // The sums over j < n of a[j] taps[j] and of b[j] taps[j], in double (n a multiple of 8).
    void (*dotPair) (const double* a, const double* b, const double* taps, int n, double* out) noexcept;
    // dotPair for `frames` consecutive frames given oldest first: frame f's
    // sums take a[n - 1 + f - j] and b[n - 1 + f - j] for a[j] and b[j], with
    // the bits dotPair gives them; a and b hold n - 1 + frames values and room
    // for 3 more, outA and outB frames values and room for 3 more.
    void (*dotRows) (const double* a, const double* b, const double* taps, int n, int frames, double* outA, double* outB) noexcept;
    // out = sum over k < count of h_k x_k over complex bins kept as separate
    // real and imaginary parts: h_k's at hReal and hImaginary + k bins, x_k's
    // real parts at x[k] and its imaginary parts `bins` after them; `bins` a
    // multiple of 4.
    void (*spectralSum) (const double* hReal, const double* hImaginary, const double* const* x, int count, int bins, double* outReal,
                         double* outImaginary) noexcept;
};

constexpr int lagBatch = 8;

// Null when the processor or the build lacks the instructions.
const CurveKernels* curveKernels (Evaluation evaluation) noexcept;
Evaluation fastestEvaluation() noexcept;

// asin (sin (y)) with both steps correctly rounded to single precision; the
// vector folds hand lanes beyond their reduction range to this.
float exactFold (float y) noexcept;

} // namespace qorsuite::colour
