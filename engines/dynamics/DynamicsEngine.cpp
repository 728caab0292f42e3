#include "engines/dynamics/DynamicsEngine.h"
#include "engines/dynamics/QuadCascade.h"
#include "engines/vector/Evaluation.h"

#include <algorithm>
#include <atomic>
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

bool DynamicsEngine::setEvaluation (Evaluation evaluation) noexcept
{
    const auto* kernels = levelKernels (evaluation);
    if (kernels == nullptr)
        return false;
    levels = kernels;
    return true;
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
    ladder = CachedLadder();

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
        windowValues.assign (chunkLength + ring, 0.0f);
        windowPrefix.assign (chunkLength + ring, 0.0f);
        windowSuffix.assign (chunkLength + ring, 0.0f);
    }
    else
    {
        delayLine = {};
        peakTree = {};
        windowValues = {};
        windowPrefix = {};
        windowSuffix = {};
    }
}

void DynamicsEngine::processSample (float& left, float& right, const float* parameters) noexcept
{
    processFrames (&left, &right, 1, parameters);
}

void DynamicsEngine::processFrames (float* left, float* right, int count, const float* parameters) noexcept
{
    if (count <= 0)
        return;

    float p[maxRows];
    clampRows (p, parameters != nullptr ? parameters : rowDefault, rowMinimum, rowMaximum, rowDefault, rowCount);

    // The comparison is false for NaN and infinities too.
    for (int i = 0; i < count; ++i)
    {
        left[i] = std::fabs (left[i]) <= largestInput ? left[i] : 0.0f;
        right[i] = std::fabs (right[i]) <= largestInput ? right[i] : 0.0f;
    }

    // With the caches off every frame is a run of its own, so that everything a
    // run derives once is derived again for every frame.
    if (cachesEnabled)
        runModel (p, left, right, count);
    else
        for (int i = 0; i < count; ++i)
            runModel (p, left + i, right + i, 1);
}

void DynamicsEngine::runModel (const float* p, float* left, float* right, int count) noexcept
{
    switch (productId)
    {
        case 2: runFalconGrip (p, left, right, count); break;
        case 3: runHarborBus (p, left, right, count); break;
        case 4: runIvoryArc (p, left, right, count); break;
        case 5: runTwinHammer (p, left, right, count); break;
        case 6: runStrikeCarver (p, left, right, count); break;
        case 7: runLatchKeeper (p, left, right, count); break;
        case 8: runHushWarden (p, left, right, count); break;
        case 9: runSummitBastion (p, left, right, count); break;
        case 10: runDeltaTiers (p, left, right, count); break;
        case 11: case 12: case 13: case 14: case 15: case 16: runEqualiser (p, left, right, count); break;
        case 17: runTidalQuartet (p, left, right, count); break;
        case 18: runPrismAxis (p, left, right, count); break;
        case 19: runVortexHowl (p, left, right, count); break;
        case 20: runMouthDrift (p, left, right, count); break;
        default: runPassThrough (left, right, count); break; // placeholders
    }
}

// The wet pair is the input itself, mixed in full.
void DynamicsEngine::runPassThrough (float* left, float* right, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        left[i] = mixed (left[i], left[i], 1.0f);
        right[i] = mixed (right[i], right[i], 1.0f);
    }
    reduction = 0.0f;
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

#if defined(QOR_QUAD_CASCADE)
namespace
{
// Asked once when the library loads, so the audio thread never waits on a first-use guard.
const int lanesAtLoad = processorHasAvx512() ? 8 : (processorHasAvx() ? 4 : 2);
std::atomic<int> lanesInUse { lanesAtLoad };
} // namespace

int dynamics::cascadeLanes() noexcept
{
    return lanesInUse.load (std::memory_order_relaxed);
}

int dynamics::limitCascadeLanes (int lanes) noexcept
{
    const int usable = lanes >= 8 ? 8 : (lanes >= 4 ? 4 : 2);
    lanesInUse.store (std::min (usable, lanesAtLoad), std::memory_order_relaxed);
    return cascadeLanes();
}
#endif

} // namespace qorsuite
