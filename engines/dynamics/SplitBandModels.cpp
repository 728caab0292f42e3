// Hush Warden and Delta Tiers: products that act on part of the spectrum and
// leave the rest untouched.
#include "engines/dynamics/DynamicsEngine.h"

#include <algorithm>
#include <cmath>

namespace qorsuite
{

using namespace dynamics;

// De-esser: a band-pass copy drives the detector, and only that band is turned down.
void DynamicsEngine::runHushWarden (const float* p, float* left, float* right, int count) noexcept
{
    designPair (0, SectionType::BandPass, p[0], p[4], 0.0);
    SectionPairRun band (sections[0], sections[1]);
    const auto detector = follower (0, 0.25, controlTime (p[5]), count);
    const float quiet = belowLimit (0, p[1] - 3.0f, count);
    // Listen crossfades to the band the detector hears.
    const float listen = p[3];
    const float mix = 0.01f * p[6];

    float level = envelope[0], reductionDb = 0.0f;
    for (int start = 0; start < count; start += rowLength)
    {
        const int n = std::min (rowLength, count - start);
        float* const dryL = left + start;
        float* const dryR = right + start;
        // The band and its detector frame by frame; the cut for the whole row.
        float bandL[rowLength], bandR[rowLength], detected[rowLength], kept[rowLength];
        bool loud = false;
        for (int i = 0; i < n; ++i)
        {
            float bL = dryL[i], bR = dryR[i];
            band.process (bL, bR);
            detector.step (level, std::max (std::fabs (bL), std::fabs (bR)));
            bandL[i] = bL;
            bandR[i] = bR;
            detected[i] = level;
            loud = loud || ! (level <= quiet);
        }

        // A fixed 8:1 above the threshold, never deeper than the range control.
        reductionDb = rowGains (detected, n, quiet, loud, 0.0f, [&] (float db) { return std::min (kneeReduction (db - p[1], 6.0f, 0.875f), p[2]); }, kept);

        for (int i = 0; i < n; ++i)
        {
            const float L = dryL[i], R = dryR[i];
            const float cut = 1.0f - kept[i];
            const float eL = L - cut * bandL[i];
            const float eR = R - cut * bandR[i];
            dryL[i] = mixed (L, eL + (bandL[i] - eL) * listen, mix);
            dryR[i] = mixed (R, eR + (bandR[i] - eR) * listen, mix);
        }
    }
    envelope[0] = level;
    reduction = positive (reductionDb);
}

// Three-band compressor on complementary one-pole splits. Each band's gain is
// applied as a cut of that band from the full signal, so with every gain at 1
// the input comes back bit for bit, not just within rounding.
void DynamicsEngine::runDeltaTiers (const float* p, float* left, float* right, int count) noexcept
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

    const FollowerRun detectors[3] { follower (0, 20.0, 200.0, count), follower (1, 3.0, 80.0, count), follower (2, 3.0, 80.0, count) };
    float quiet[3];
    for (int k = 0; k < 3; ++k)
        quiet[k] = belowLimit (k, p[2 + k] - 3.0f, count);
    const float slope = 1.0f - 1.0f / p[5];
    const float makeup = gain (0, p[6]);
    const float mix = 0.01f * p[7];

    float state[4] { crossoverState[0], crossoverState[1], crossoverState[2], crossoverState[3] };
    float level[3] { envelope[0], envelope[1], envelope[2] };
    float deepest = 0.0f;
    for (int start = 0; start < count; start += rowLength)
    {
        const int n = std::min (rowLength, count - start);
        float* const dryL = left + start;
        float* const dryR = right + start;
        // Each band's two channels and its detector's level, frame by frame; the
        // levels lie band after band, so each function takes all three bands in
        // one call (a single frame then waits once, not three times).
        float band[3][2][rowLength], detected[3 * rowLength], decibels[3 * rowLength], lost[3 * rowLength];
        bool loud[3] { false, false, false };
        for (int i = 0; i < n; ++i)
        {
            const float input[2] { dryL[i], dryR[i] };
            for (int c = 0; c < 2; ++c)
            {
                float& lowState = state[2 * c];
                float& midState = state[2 * c + 1];
                const float low = lowState + (input[c] - lowState) * lowCoefficient;
                const float rest = input[c] - low;
                const float mid = midState + (rest - midState) * highCoefficient;
                lowState = std::fabs (low) < memoryFloor ? 0.0f : low;
                midState = std::fabs (mid) < memoryFloor ? 0.0f : mid;
                band[0][c][i] = low;
                band[1][c][i] = mid;
                band[2][c][i] = rest - mid;
            }
            // Unrolled, the three levels stay in registers and their chains overlap.
#pragma GCC unroll 3
            for (int k = 0; k < 3; ++k)
            {
                detectors[k].step (level[k], std::max (std::fabs (band[k][0][i]), std::fabs (band[k][1][i])));
                detected[k * n + i] = level[k];
                loud[k] = loud[k] || ! (level[k] <= quiet[k]);
            }
        }

        deepest = 0.0f;
        const bool anyLoud = loud[0] || loud[1] || loud[2];
        if (anyLoud)
            levels->levelDb (detected, decibels, 3 * n);
        for (int k = 0; k < 3; ++k)
        {
            float* const d = decibels + k * n;
            if (! loud[k])
            {
                std::fill (d, d + n, 0.0f);
                continue;
            }
            float reductionDb = 0.0f;
            for (int i = 0; i < n; ++i)
            {
                reductionDb = detected[k * n + i] <= quiet[k] ? 0.0f : kneeReduction (d[i] - p[2 + k], 6.0f, slope);
                d[i] = -reductionDb;
            }
            deepest = std::max (deepest, reductionDb);
        }
        if (anyLoud)
        {
            levels->dbToGain (decibels, lost, 3 * n);
            for (int j = 0; j < 3 * n; ++j)
                lost[j] = 1.0f - lost[j];
        }
        else
            std::fill (lost, lost + 3 * n, 0.0f); // 1 - dbToGain (-0)

        for (int i = 0; i < n; ++i)
        {
            float cut[2] { 0.0f, 0.0f };
            for (int k = 0; k < 3; ++k)
                for (int c = 0; c < 2; ++c)
                    cut[c] += lost[k * n + i] * band[k][c][i];
            dryL[i] = mixed (dryL[i], (dryL[i] - cut[0]) * makeup, mix);
            dryR[i] = mixed (dryR[i], (dryR[i] - cut[1]) * makeup, mix);
        }
    }
    std::copy (std::begin (state), std::end (state), std::begin (crossoverState));
    std::copy (std::begin (level), std::end (level), std::begin (envelope));
    reduction = positive (deepest);
}

} // namespace qorsuite
