#pragma once

#include "engines/colour/Curves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace qorsuite::colour
{

constexpr int pitchRingSize = 1024;
constexpr int pitchWindow = 512;

// Fundamental of the newest 512 ring samples by normalised autocorrelation,
// or 0 when the input is too weak, too aperiodic or the rate leaves no lags.
// `decimatedRate` is the ring's own sample rate; `ringWrite` the next slot.
inline float analysePitch (const std::array<float, pitchRingSize>& ring, int32_t ringWrite, double decimatedRate,
                           const CurveKernels& kernels = *curveKernels (fastestEvaluation())) noexcept
{
    // Unrolled oldest-first so both windows are contiguous.
    float history[pitchRingSize];
    for (int k = 0; k < pitchRingSize; ++k)
        history[k] = ring[static_cast<size_t> ((ringWrite + k) & (pitchRingSize - 1))];
    const float* newest = history + (pitchRingSize - pitchWindow);

    double energy = 0.0;
    for (int i = 0; i < pitchWindow; ++i)
        energy += static_cast<double> (newest[i]) * newest[i];
    if (energy < 1.0e-4)
        return 0.0f;

    const int lo = std::max (2, static_cast<int> (decimatedRate / 1000.0));
    const int hi = std::min (400, static_cast<int> (decimatedRate / 65.0));
    if (lo > hi)
        return 0.0f;

    int bestLag = 0;
    float bestCorrelation = 0.0f;
    float previous = 0.0f, beforePrevious = 0.0f;
    // Lags are summed a batch at a time (the last may reach past hi; the
    // window ends 512 samples before the newest, so every read stays inside).
    for (int first = lo; first <= hi; first += lagBatch)
    {
        double cross[lagBatch], earlierEnergy[lagBatch];
        kernels.correlate (newest, pitchWindow, first, lagBatch, cross, earlierEnergy);
        for (int k = 0; k < lagBatch && first + k <= hi; ++k)
        {
            const int lag = first + k;
            const double product = energy * earlierEnergy[k];
            const double denominator = product > 1.0e-20 ? std::sqrt (product) : 1.0e-10;
            const auto correlation = static_cast<float> (cross[k] / denominator);

            if (bestLag == 0 || correlation > bestCorrelation)
            {
                bestLag = lag;
                bestCorrelation = correlation;
            }
            // The first clear peak wins over a possibly higher one at a multiple
            // of the period; it needs two evaluated lags before it to count as rising.
            if (lag >= lo + 2 && previous > beforePrevious && previous > correlation && previous > 0.88f)
                return static_cast<float> (decimatedRate / (lag - 1));

            beforePrevious = previous;
            previous = correlation;
        }
    }

    if (bestCorrelation > 0.7f && bestLag > 0)
        return static_cast<float> (decimatedRate / bestLag);
    return 0.0f;
}

} // namespace qorsuite::colour
