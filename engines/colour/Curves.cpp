/*
 * Builds the exact, scalar curve kernels: each transcendental is computed in double and rounded
 * once to float, and each long sum is added in plain index order in double. A one-lane Lanes lets
 * the shared curve formulas produce the float kernels with the same arithmetic as the vector ones.
 * curveKernels passes this table, and the SSE2 and AVX2 tables where the build defines them (null
 * otherwise), to kernelsFor. fastestEvaluation hands curveKernels to fastestOf.
 */
#include "engines/colour/Curves.h"

#include <cmath>

namespace
{
// Each function in double, rounded once: the correctly rounded single-precision
// value except where the double result lies within its own rounding of a tie.
float tanhOf (float x) { return static_cast<float> (std::tanh (static_cast<double> (x))); }
float atanOf (float x) { return static_cast<float> (std::atan (static_cast<double> (x))); }
float expOf (float x) { return static_cast<float> (std::exp (static_cast<double> (x))); }
float sineOf (float x) { return static_cast<float> (std::sin (static_cast<double> (x))); }
float arcsineOf (float x) { return static_cast<float> (std::asin (static_cast<double> (x))); }
// The sine is rounded to float before the arcsine, so both steps are rounded, as exactFold
// promises.
float foldOf (float y) { return arcsineOf (sineOf (y)); }
float negate (float x) { return -x; }
bool atLeast (float a, float b) { return a >= b; }
bool lessThan (float a, float b) { return a < b; }
float select (bool condition, float a, float b) { return condition ? a : b; }

void correlateInOrder (const float* newest, int window, int firstLag, int count, double* cross, double* energy) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        // Lag is firstLag + k, so firstLag 10 and k 3 read 13 samples back; the caller must keep
        // newest - (firstLag + count - 1) readable.
        const float* earlier = newest - (firstLag + k);
        double c = 0.0, e = 0.0;
        for (int i = 0; i < window; ++i)
        {
            c += static_cast<double> (newest[i]) * earlier[i];
            e += static_cast<double> (earlier[i]) * earlier[i];
        }
        cross[k] = c;
        energy[k] = e;
    }
}

void raisedCosines (const double* phases, double* weights) noexcept
{
    for (int v = 0; v < 2; ++v)
        weights[v] = 0.5 - 0.5 * std::cos (6.283185307179586476925286766559 * phases[v]);
}

void dotInOrder (const double* a, const double* b, const double* taps, int n, double* out) noexcept
{
    double sumA = 0.0, sumB = 0.0;
    for (int j = 0; j < n; ++j)
    {
        sumA += a[j] * taps[j];
        sumB += b[j] * taps[j];
    }
    out[0] = sumA;
    out[1] = sumB;
}

void dotRowsInOrder (const double* a, const double* b, const double* taps, int n, int frames, double* outA, double* outB) noexcept
{
    for (int f = 0; f < frames; ++f)
    {
        double sumA = 0.0, sumB = 0.0;
        for (int j = 0; j < n; ++j)
        {
            // Oldest-first input: with n 8, frame 0 pairs taps[0] with a[7], its newest value, and
            // taps[7] with a[0]; each later frame shifts the window one value on.
            sumA += a[n - 1 + f - j] * taps[j];
            sumB += b[n - 1 + f - j] * taps[j];
        }
        outA[f] = sumA;
        outB[f] = sumB;
    }
}

void sumInOrder (const double* hReal, const double* hImaginary, const double* const* x, int count, int bins, double* outReal,
                 double* outImaginary) noexcept
{
    for (int i = 0; i < bins; ++i)
    {
        double re = 0.0, im = 0.0;
        for (int k = 0; k < count; ++k)
        {
            // The product is taken in ptrdiff_t so that count times bins cannot overflow int.
            const auto at = static_cast<std::ptrdiff_t> (k) * bins + i;
            const double u = x[k][i], v = x[k][bins + i];
            // The complex product (hr + i hi)(u + i v), split into its real and imaginary parts.
            re += hReal[at] * u - hImaginary[at] * v;
            im += hReal[at] * v + hImaginary[at] * u;
        }
        outReal[i] = re;
        outImaginary[i] = im;
    }
}

// With one lane, split and join copy the curveBatch floats unchanged, so batch evaluates each
// value by itself.
template <typename T>
struct Lanes
{
    static constexpr int count = 1;
    static float load (const float* p) { return *p; }
    static void store (float* p, float x) { *p = x; }
    static void split (const float* u, float* x)
    {
        for (int i = 0; i < qorsuite::colour::curveBatch; ++i)
            x[i] = u[i];
    }
    static void join (const float* x, float* v)
    {
        for (int i = 0; i < qorsuite::colour::curveBatch; ++i)
            v[i] = x[i];
    }
};
} // namespace

#include "engines/colour/CurveFormulas.h"

namespace qorsuite::colour
{
#if defined(QOR_CURVES_SSE2)
extern const CurveKernels sse2Kernels;
#endif
#if defined(QOR_CURVES_AVX2)
extern const CurveKernels avx2Kernels;
#endif

namespace
{
// The arguments fill CurveKernels in the order of its fields, after the seven curves, preampRows
// and the tanh, atan and exp functions.
const CurveKernels exactKernels = makeKernels<float, sineOf, arcsineOf, correlateInOrder, raisedCosines, dotInOrder, dotRowsInOrder, sumInOrder>();

} // namespace

float exactFold (float y) noexcept
{
    return foldOf (y);
}

const CurveKernels* curveKernels (Evaluation evaluation) noexcept
{
#if defined(QOR_CURVES_SSE2)
    const CurveKernels* sse2 = &sse2Kernels;
#else
    const CurveKernels* sse2 = nullptr;
#endif
#if defined(QOR_CURVES_AVX2)
    const CurveKernels* avx2 = &avx2Kernels;
#else
    const CurveKernels* avx2 = nullptr;
#endif
    return kernelsFor (evaluation, &exactKernels, sse2, avx2);
}

Evaluation fastestEvaluation() noexcept
{
    return fastestOf (curveKernels);
}

} // namespace qorsuite::colour
