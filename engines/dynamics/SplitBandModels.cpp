// Hush Warden and Delta Tiers: products that act on part of the spectrum and
// leave the rest untouched.
#include "engines/dynamics/DynamicsEngine.h"

#include <algorithm>
#include <cmath>

namespace qorsuite
{

using namespace dynamics;

// De-esser: a band-pass copy drives the detector, and only that band is turned down.
DynamicsEngine::Wet DynamicsEngine::runHushWarden (const float* p, float L, float R) noexcept
{
    designPair (0, SectionType::BandPass, p[0], p[4], 0.0);
    const auto bL = static_cast<float> (sections[0].process (L));
    const auto bR = static_cast<float> (sections[1].process (R));
    envelopeStep (0, std::max (std::fabs (bL), std::fabs (bR)), 0.25, controlTime (p[5]));

    // A fixed 8:1 above the threshold, never deeper than the range control.
    const float reductionDb = certainlyBelow (0, envelope[0], p[1] - 3.0f)
                                ? 0.0f
                                : std::min (kneeReduction (levelDb (envelope[0]) - p[1], 6.0f, 0.875f), p[2]);
    const float cut = 1.0f - dbToGain (-reductionDb);
    const float eL = L - cut * bL;
    const float eR = R - cut * bR;

    // Listen crossfades to the band the detector hears.
    const float listen = p[3];
    Wet wet;
    wet.left = eL + (bL - eL) * listen;
    wet.right = eR + (bR - eR) * listen;
    wet.mix = 0.01f * p[6];
    wet.reduction = reductionDb;
    return wet;
}

// Three-band compressor on complementary one-pole splits. Each band's gain is
// applied as a cut of that band from the full signal, so with every gain at 1
// the input comes back bit for bit, not just within rounding.
DynamicsEngine::Wet DynamicsEngine::runDeltaTiers (const float* p, float L, float R) noexcept
{
    const auto corner = [this] (CachedCorner& cache, float hz)
    {
        if (! (cachesEnabled && sameBits (cache.hz, hz) && cache.rate == sampleRate))
        {
            cache.hz = hz;
            cache.rate = sampleRate;
            cache.coefficient = static_cast<float> (1.0 - std::exp (-twoPi * static_cast<double> (hz) / sampleRate));
        }
        return cache.coefficient;
    };
    const float lowCoefficient = corner (crossoverCorner[0], p[0]);
    const float highCoefficient = corner (crossoverCorner[1], p[1]);

    const float input[2] { L, R };
    float band[3][2];
    for (int c = 0; c < 2; ++c)
    {
        float& lowState = crossoverState[2 * c];
        float& midState = crossoverState[2 * c + 1];
        const float low = lowState + (input[c] - lowState) * lowCoefficient;
        const float rest = input[c] - low;
        const float mid = midState + (rest - midState) * highCoefficient;
        lowState = std::fabs (low) < memoryFloor ? 0.0f : low;
        midState = std::fabs (mid) < memoryFloor ? 0.0f : mid;
        band[0][c] = low;
        band[1][c] = mid;
        band[2][c] = rest - mid;
    }

    const float slope = 1.0f - 1.0f / p[5];
    float cut[2] { 0.0f, 0.0f };
    float deepest = 0.0f;
    for (int k = 0; k < 3; ++k)
    {
        const double attackMs = k == 0 ? 20.0 : 3.0;
        const double releaseMs = k == 0 ? 200.0 : 80.0;
        envelopeStep (k, std::max (std::fabs (band[k][0]), std::fabs (band[k][1])), attackMs, releaseMs);
        const float reductionDb = certainlyBelow (k, envelope[k], p[2 + k] - 3.0f)
                                    ? 0.0f
                                    : kneeReduction (levelDb (envelope[k]) - p[2 + k], 6.0f, slope);
        const float lost = 1.0f - dbToGain (-reductionDb);
        cut[0] += lost * band[k][0];
        cut[1] += lost * band[k][1];
        deepest = std::max (deepest, reductionDb);
    }

    const float makeup = gain (0, p[6]);
    Wet wet;
    wet.left = (L - cut[0]) * makeup;
    wet.right = (R - cut[1]) * makeup;
    wet.mix = 0.01f * p[7];
    wet.reduction = deepest;
    return wet;
}

} // namespace qorsuite
