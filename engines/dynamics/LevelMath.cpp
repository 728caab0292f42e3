#include "engines/dynamics/LevelMath.h"

#include "engines/dynamics/Decibels.h"

#include <atomic>
#include <cmath>

namespace qorsuite::dynamics
{
#if defined(QOR_LEVELS_SSE2)
extern const LevelKernels sse2LevelKernels;
#endif
#if defined(QOR_LEVELS_AVX2)
extern const LevelKernels avx2LevelKernels;
#endif
#if defined(QOR_LEVELS_AVX512)
void avx512TanhOver (const double* in, double* out, int count, double divisor) noexcept;
#endif

namespace
{
template <float (*function) (float)>
void frameByFrame (const float* in, float* out, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = function (in[i]);
}

float tanhOf (float x) { return std::tanh (x); }
float expOf (float x) { return std::exp (x); }
float log10Of (float x) { return std::log10 (x); }

void tanhOver (const double* in, double* out, int count, double divisor) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = std::tanh (in[i]) / divisor;
}

// The arithmetic of BiquadSection::design for a peak, value for value.
void peakDesigns (const double* gainsDb, int count, const double* alpha, const double* cosine, double* b0, double* b1, double* b2,
                  double* a2) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        const double A = std::pow (10.0, gainsDb[j] / 40.0);
        const double n1 = -2.0 * cosine[j % 4];
        const double d0 = 1.0 + alpha[j % 4] / A;
        b0[j] = (1.0 + alpha[j % 4] * A) / d0;
        b1[j] = n1 / d0;
        b2[j] = (1.0 - alpha[j % 4] * A) / d0;
        a2[j] = (1.0 - alpha[j % 4] / A) / d0;
    }
}

#if defined(QOR_LEVELS_AVX512)
// Whole registers of eight, the rest four at a time.
void wideTanhOver (const double* in, double* out, int count, double divisor) noexcept
{
    const int wide = count & ~7;
    if (wide > 0)
        avx512TanhOver (in, out, wide, divisor);
    if (wide < count)
        avx2LevelKernels.tanhOver (in + wide, out + wide, count - wide, divisor);
}

// The AVX2 kernels (constant, so ready before this is made) with the wide tanh.
const LevelKernels avx512LevelKernels = [] {
    LevelKernels kernels = avx2LevelKernels;
    kernels.tanhOver = &wideTanhOver;
    return kernels;
}();

// Asked once when the library loads, so the audio thread never waits on a
// first-use guard; set after the table above is made, so whoever reads it set
// finds the table ready (and before, the AVX2 table).
const bool wideAtLoad = processorHasAvx512();
std::atomic<bool> wideInUse { wideAtLoad };
#endif

const LevelKernels exactKernels { &frameByFrame<levelDb>, &frameByFrame<dbToGain>, &frameByFrame<tanhOf>, &frameByFrame<expOf>,
                                  &frameByFrame<log10Of>, &tanhOver, &peakDesigns };
} // namespace

const LevelKernels* levelKernels (Evaluation evaluation) noexcept
{
#if defined(QOR_LEVELS_SSE2)
    const LevelKernels* sse2 = &sse2LevelKernels;
#else
    const LevelKernels* sse2 = nullptr;
#endif
#if defined(QOR_LEVELS_AVX512)
    const LevelKernels* avx2 = wideInUse.load (std::memory_order_relaxed) ? &avx512LevelKernels : &avx2LevelKernels;
#elif defined(QOR_LEVELS_AVX2)
    const LevelKernels* avx2 = &avx2LevelKernels;
#else
    const LevelKernels* avx2 = nullptr;
#endif
    return kernelsFor (evaluation, &exactKernels, sse2, avx2);
}

bool useWideLevelKernels (bool wide) noexcept
{
#if defined(QOR_LEVELS_AVX512)
    wideInUse.store (wide && wideAtLoad, std::memory_order_relaxed);
    return wideInUse.load (std::memory_order_relaxed);
#else
    (void) wide;
    return false;
#endif
}

Evaluation fastestEvaluation() noexcept
{
    return fastestOf (levelKernels);
}

} // namespace qorsuite::dynamics
