#include "engines/dynamics/DynamicsEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qorsuite
{

using namespace dynamics;

namespace
{
// Each row limited to its range, a non-finite value replaced by the default.
// min (max (v, lo), hi) is written out on values and every load is
// unconditional, so that the compiler turns the loop into vector code.
void clampRows (float* __restrict limited, const float* __restrict given, const float* __restrict lowest,
                const float* __restrict highest, const float* __restrict fallback, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float v = given[i];
        float r = v < lowest[i] ? lowest[i] : v;
        r = highest[i] < r ? highest[i] : r;
        const float otherwise = fallback[i];
        limited[i] = std::fabs (v) <= std::numeric_limits<float>::max() ? r : otherwise;
    }
}
} // namespace

DynamicsEngine::DynamicsEngine (int32_t id)
    : productId (id), descriptor (describeProduct (id))
{
    rowCount = std::min (std::max (descriptor.count, 0), static_cast<int32_t> (maxRows));
    for (int i = 0; i < rowCount; ++i)
    {
        rowMinimum[i] = descriptor.rows[i].min;
        rowMaximum[i] = descriptor.rows[i].max;
        rowDefault[i] = descriptor.rows[i].defaultValue;
    }
}

void DynamicsEngine::clearSignalMemories() noexcept
{
    for (auto& section : sections)
        section.reset();
    std::fill (std::begin (envelope), std::end (envelope), 0.0f);
    std::fill (std::begin (crossoverState), std::end (crossoverState), 0.0f);
    for (auto& channel : ladderState)
        std::fill (std::begin (channel), std::end (channel), 0.0);
    previousInput[0] = previousInput[1] = 0.0f;
    smoothedOutput[0] = smoothedOutput[1] = 0.0;
    lfoPhase = 0.0;
    holdCounter = 0;
    gateOpen = false;
    writeCounter = 0;
    ringPosition = 0;
    reduction = 0.0f;
    feedbackLevel = 0.0f;
    std::fill (std::begin (bandGain), std::end (bandGain), 0.0f);
    smoothedGain = 1.0f;
}

void DynamicsEngine::prepare (double newSampleRate, int)
{
    const bool usable = std::isfinite (newSampleRate) && newSampleRate >= lowestRate && newSampleRate <= highestRate;
    sampleRate = usable ? newSampleRate : 44100.0;

    clearSignalMemories();
    for (auto& times : followerTimes)
        times.forget();
    gainTimes.forget();
    for (auto& cache : gainCaches)
        cache.forget();
    for (auto& cache : levelCaches)
        cache.forget();
    for (auto& corner : crossoverCorner)
        corner = CachedCorner();
    lookaheadMs = -1.0f;
    steady.forget();

    latency = latencySamplesFor (descriptor.traits.latency, sampleRate);
    if (descriptor.traits.latency == LatencyClass::Lookahead)
    {
        // The ring holds the whole latency whatever the lookahead control says,
        // so the latency reported to the host never changes while playing.
        const auto ring = static_cast<uint64_t> (latency) + 1;
        treeLeaves = 2;
        while (treeLeaves < ring)
            treeLeaves *= 2;
        delayLine.assign (ring, StereoFrame());
        peakTree.assign (2 * treeLeaves, 0.0f);
    }
    else
    {
        delayLine = {};
        peakTree = {};
    }
}

void DynamicsEngine::processSample (float& left, float& right, const float* parameters) noexcept
{
    float p[maxRows];
    clampRows (p, parameters != nullptr ? parameters : rowDefault, rowMinimum, rowMaximum, rowDefault, rowCount);

    // The comparison is false for NaN and infinities too.
    const float L = std::fabs (left) <= largestInput ? left : 0.0f;
    const float R = std::fabs (right) <= largestInput ? right : 0.0f;
    const float x = std::max (std::fabs (L), std::fabs (R));

    Wet wet { L, R, 1.0f, 0.0f };
    switch (productId)
    {
        case 2: wet = runFalconGrip (p, L, R); break;
        case 3: wet = runHarborBus (p, L, R); break;
        case 4: wet = runIvoryArc (p, L, R); break;
        case 5: wet = runTwinHammer (p, L, R, x); break;
        case 6: wet = runStrikeCarver (p, L, R, x); break;
        case 7: wet = runLatchKeeper (p, L, R, x); break;
        case 8: wet = runHushWarden (p, L, R); break;
        case 9: runSummitBastion (p, left, right, L, R, x); return;
        case 10: wet = runDeltaTiers (p, L, R); break;
        case 11: case 12: case 13: case 14: case 15: case 16: wet = runEqualiser (p, L, R); break;
        case 17: wet = runTidalQuartet (p, L, R); break;
        case 18: wet = runPrismAxis (p, L, R); break;
        case 19: wet = runVortexHowl (p, L, R, x); break;
        case 20: wet = runMouthDrift (p, L, R); break;
        default: break; // placeholders: pass-through
    }

    left = L + (wet.left - L) * wet.mix;
    right = R + (wet.right - R) * wet.mix;
    reduction = wet.reduction > 0.0f ? wet.reduction : 0.0f;
}

float DynamicsEngine::meterValue (int index) const noexcept
{
    return bandGain[index < 0 ? 0 : (index > 3 ? 3 : index)];
}

float DynamicsEngine::reductionValue() const noexcept
{
    // The gate and the limiter report the reduction of their smoothed gain;
    // it is derived here, once per read, rather than on every sample.
    if (productId == 7)
    {
        const float r = -levelDb (smoothedGain);
        return r > 0.0f ? r : 0.0f;
    }
    if (productId == 9)
    {
        if (smoothedGain < 1.0e-12f)
            return 240.0f;
        const float r = -20.0f * std::log10 (smoothedGain);
        return r > 0.0f ? r : 0.0f;
    }
    return reduction;
}

} // namespace qorsuite
