// Strike Carver and Latch Keeper: gains shaped by how the level moves rather
// than by how far it is over a threshold.
#include "engines/dynamics/DynamicsEngine.h"

#include <algorithm>
#include <cmath>

namespace qorsuite
{

using namespace dynamics;

// Transient shaper: a fast and a slow follower; where the fast one leads the
// signal is an attack, where it lags the signal is sustain.
DynamicsEngine::Wet DynamicsEngine::runStrikeCarver (const float* p, float L, float R, float x) noexcept
{
    envelopeStep (0, x, 0.3, 20.0);
    envelopeStep (1, x, 15.0, controlTime (p[3]));
    const float fast = envelope[0];
    const float slow = envelope[1];

    // Below the floor the sustain side fades out, so quiet tails are left alone.
    const float floor = gain (0, 0.25f * p[2] - 55.0f);
    const float attackPart = std::min (std::max ((fast - slow) / (floor + slow), 0.0f), 1.0f);
    const float sustainPart = std::min (std::max ((slow - fast) / (floor + slow), 0.0f), 1.0f) * std::min (slow / floor, 1.0f);

    const float shapeDb = attackPart * p[0] + sustainPart * p[1];
    const float g = dbToGain (shapeDb);
    const float outputGain = gain (1, p[4]);

    Wet wet;
    wet.left = g * L * outputGain;
    wet.right = g * R * outputGain;
    wet.mix = 0.01f * p[5];
    wet.reduction = shapeDb < 0.0f ? -shapeDb : 0.0f;
    return wet;
}

// Gate and downward expander. Hysteresis keeps a level hovering around the
// threshold from chattering; hold keeps the gate open through short dips.
DynamicsEngine::Wet DynamicsEngine::runLatchKeeper (const float* p, float L, float R, float x) noexcept
{
    envelopeStep (0, x, 0.1, 5.0);
    const float detector = envelope[0];
    const float threshold = p[0];
    const float expansion = p[6] - 1.0f;
    const auto holdSamples = static_cast<int32_t> (p[2] * sampleRate * 0.001);

    // Well above the threshold, or well below both the hysteresis band and the
    // level where the full range applies, the decisions need no logarithm.
    float level = 0.0f;
    bool deep = false;
    if (certainlyAbove (0, detector, threshold))
    {
        gateOpen = true;
        holdCounter = holdSamples;
    }
    else if (expansion > 0.0f && certainlyBelow (1, detector, std::min (threshold - p[5], threshold - p[1] / expansion)))
    {
        deep = true;
        if (gateOpen)
        {
            if (holdCounter >= 1)
                --holdCounter;
            else
                gateOpen = false;
        }
    }
    else
    {
        level = levelDb (detector);
        if (level >= threshold)
        {
            gateOpen = true;
            holdCounter = holdSamples;
        }
        else if (gateOpen)
        {
            if (level >= threshold - p[5])
                holdCounter = holdSamples;
            else if (holdCounter >= 1)
                --holdCounter;
            else
                gateOpen = false;
        }
    }

    float target = 1.0f;
    if (! gateOpen)
    {
        const float attenuation = deep ? p[1] : std::min (std::max (expansion * (threshold - level), 0.0f), p[1]);
        target = gain (0, -attenuation);
    }

    const float k = target > smoothedGain ? gainTimes.attack.get (controlTime (p[4]), sampleRate, cachesEnabled)
                                          : gainTimes.release.get (controlTime (p[3]), sampleRate, cachesEnabled);
    glide (smoothedGain, target, k);

    Wet wet;
    wet.left = L * smoothedGain;
    wet.right = R * smoothedGain;
    wet.mix = 0.01f * p[7];
    // The reduction, -levelDb (smoothedGain), is derived when it is read.
    return wet;
}

} // namespace qorsuite
