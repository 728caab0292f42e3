// The curve kernels for processors with AVX2 and FMA. This file alone is
// compiled for those instructions; it includes nothing that another file could
// share an inline copy of. It keeps to 128-bit registers (with fused
// multiply-adds and three-operand forms): called once a frame between
// baseline code, 256-bit registers measured slower here, not faster. The long
// sums (the pitch correlation, the convolution's spectra) are the exception.
#include "engines/vector/SimdSse2.h"
#include "engines/vector/SimdAvx2.h"
#include "engines/colour/VectorMath.h"
#include "engines/colour/CurveFormulas.h"

namespace
{
// correlateLags four lags to a register: the same sums, each lag's in order of i
// (products of two floats are exact in double, so the fused steps round as the
// plain loop does).
void correlateWide (const float* newest, int window, int firstLag, int count, double* cross, double* energy) noexcept
{
    constexpr int lanes = DoublePack4::lanes;
    constexpr int packs = 2;
    static_assert (qorsuite::colour::lagBatch % (packs * lanes) == 0, "whole groups of lags");
    for (int group = 0; group < count; group += packs * lanes)
    {
        // Lane j of pack p holds lag first + (p + 1) lanes - 1 - j.
        const int first = firstLag + group;
        DoublePack4 crossSum[packs], energySum[packs];
        for (int p = 0; p < packs; ++p)
            crossSum[p] = energySum[p] = DoublePack4 (0.0);
        for (int i = 0; i < window; ++i)
        {
            const DoublePack4 x (static_cast<double> (newest[i]));
            for (int p = 0; p < packs; ++p)
            {
                const DoublePack4 earlier = _mm256_cvtps_pd (_mm_loadu_ps (newest + i - (first + (p + 1) * lanes - 1)));
                crossSum[p] = mulAdd (x, earlier, crossSum[p]);
                energySum[p] = mulAdd (earlier, earlier, energySum[p]);
            }
        }
        for (int p = 0; p < packs; ++p)
        {
            double crossLanes[lanes], energyLanes[lanes];
            crossSum[p].store (crossLanes);
            energySum[p].store (energyLanes);
            for (int j = 0; j < lanes; ++j)
            {
                cross[group + (p + 1) * lanes - 1 - j] = crossLanes[j];
                energy[group + (p + 1) * lanes - 1 - j] = energyLanes[j];
            }
        }
    }
}

// spectralSum two complex bins to a register: the same sums, each bin's in order of k.
void spectralWide (const double* hReal, const double* hImaginary, const double* const* x, int count, int doubles, double* out) noexcept
{
    constexpr int lanes = DoublePack4::lanes;
    const auto swapped = [] (DoublePack4 v) { return DoublePack4 (_mm256_permute_pd (v.v, 0b0101)); };
    int i = 0;
    for (; i + 4 * lanes <= doubles; i += 4 * lanes)
    {
        DoublePack4 sum[4] { DoublePack4 (0.0), DoublePack4 (0.0), DoublePack4 (0.0), DoublePack4 (0.0) };
        for (int k = 0; k < count; ++k)
        {
            const auto offset = static_cast<std::ptrdiff_t> (k) * doubles + i;
            for (int b = 0; b < 4; ++b)
            {
                const DoublePack4 value = DoublePack4::load (x[k] + i + b * lanes);
                sum[b] = mulAdd (DoublePack4::load (hReal + offset + b * lanes), value, sum[b]);
                sum[b] = mulAdd (DoublePack4::load (hImaginary + offset + b * lanes), swapped (value), sum[b]);
            }
        }
        for (int b = 0; b < 4; ++b)
            sum[b].store (out + i + b * lanes);
    }
    for (; i < doubles; i += lanes)
    {
        DoublePack4 sum (0.0);
        for (int k = 0; k < count; ++k)
        {
            const auto offset = static_cast<std::ptrdiff_t> (k) * doubles + i;
            const DoublePack4 value = DoublePack4::load (x[k] + i);
            sum = mulAdd (DoublePack4::load (hReal + offset), value, sum);
            sum = mulAdd (DoublePack4::load (hImaginary + offset), swapped (value), sum);
        }
        sum.store (out + i);
    }
}
} // namespace

namespace qorsuite::colour
{
extern const CurveKernels avx2Kernels;
const CurveKernels avx2Kernels = makeKernels<FloatPack, sineOf, arcsineOf, correlateWide, raisedCosines, dotPair, dotRowsOf<DoublePack4>, spectralWide>();
} // namespace qorsuite::colour
