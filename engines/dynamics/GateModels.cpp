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
void DynamicsEngine::runStrikeCarver (const float* p, float* left, float* right, int count) noexcept
{
    const auto fastFollower = follower (0, 0.3, 20.0, count);
    const auto slowFollower = follower (1, 15.0, controlTime (p[3]), count);
    // Below the floor the sustain side fades out, so quiet tails are left alone.
    const float floor = gain (0, 0.25f * p[2] - 55.0f);
    const float outputGain = gain (1, p[4]);
    const float mix = 0.01f * p[5];

    float fast = envelope[0], slow = envelope[1], shapeDb = 0.0f;
    for (int start = 0; start < count; start += rowLength)
    {
        const int n = std::min (rowLength, count - start);
        float* const dryL = left + start;
        float* const dryR = right + start;
        // The followers frame by frame; the shape and its gain for the whole row.
        float fastAt[rowLength], slowAt[rowLength], decibels[rowLength], g[rowLength];
        for (int i = 0; i < n; ++i)
        {
            const float x = std::max (std::fabs (dryL[i]), std::fabs (dryR[i]));
            fastFollower.step (fast, x);
            slowFollower.step (slow, x);
            fastAt[i] = fast;
            slowAt[i] = slow;
        }
        for (int i = 0; i < n; ++i)
        {
            const float attackPart = std::min (std::max ((fastAt[i] - slowAt[i]) / (floor + slowAt[i]), 0.0f), 1.0f);
            const float sustainPart = std::min (std::max ((slowAt[i] - fastAt[i]) / (floor + slowAt[i]), 0.0f), 1.0f)
                                    * std::min (slowAt[i] / floor, 1.0f);
            decibels[i] = attackPart * p[0] + sustainPart * p[1];
        }
        shapeDb = decibels[n - 1];
        levels->dbToGain (decibels, g, n);
        for (int i = 0; i < n; ++i)
        {
            const float L = dryL[i], R = dryR[i];
            dryL[i] = mixed (L, g[i] * L * outputGain, mix);
            dryR[i] = mixed (R, g[i] * R * outputGain, mix);
        }
    }
    envelope[0] = fast;
    envelope[1] = slow;
    reduction = positive (shapeDb < 0.0f ? -shapeDb : 0.0f);
}

// Gate and downward expander. Hysteresis keeps a level hovering around the
// threshold from chattering; hold keeps the gate open through short dips.
void DynamicsEngine::runLatchKeeper (const float* p, float* left, float* right, int count) noexcept
{
    const auto detector = follower (0, 0.1, 5.0, count);
    const float threshold = p[0];
    const float expansion = p[6] - 1.0f;
    const auto holdSamples = static_cast<int32_t> (p[2] * sampleRate * 0.001);
    // Well above the threshold, or well below both the hysteresis band and the
    // level where the full range applies, the decisions need no logarithm.
    const float open = aboveLimit (0, threshold, count);
    const float deepBelow = expansion > 0.0f ? belowLimit (1, std::min (threshold - p[5], threshold - p[1] / expansion), count)
                                             : CachedLevel::unknown;
    const FollowerRun smoothing (gainTimes, controlTime (p[4]), controlTime (p[3]), sampleRate, cachesEnabled, count);
    const float mix = 0.01f * p[7];

    float level = envelope[0], g = smoothedGain;
    bool isOpen = gateOpen;
    int32_t hold = holdCounter;
    for (int i = 0; i < count; ++i)
    {
        const float L = left[i], R = right[i];
        detector.step (level, std::max (std::fabs (L), std::fabs (R)));

        float levelDecibels = 0.0f;
        bool deep = false;
        if (level >= open)
        {
            isOpen = true;
            hold = holdSamples;
        }
        else if (level <= deepBelow)
        {
            deep = true;
            if (isOpen)
            {
                if (hold >= 1)
                    --hold;
                else
                    isOpen = false;
            }
        }
        else
        {
            levelDecibels = levelDb (level);
            if (levelDecibels >= threshold)
            {
                isOpen = true;
                hold = holdSamples;
            }
            else if (isOpen)
            {
                if (levelDecibels >= threshold - p[5])
                    hold = holdSamples;
                else if (hold >= 1)
                    --hold;
                else
                    isOpen = false;
            }
        }

        float target = 1.0f;
        if (! isOpen)
        {
            const float attenuation = deep ? p[1] : std::min (std::max (expansion * (threshold - levelDecibels), 0.0f), p[1]);
            target = gain (0, -attenuation);
        }
        // At its target the glide returns the gain's own bits; only a gain that moves pays for it.
        if (! (target == g))
            glide (g, target, smoothing.coefficient (target > g));

        left[i] = mixed (L, L * g, mix);
        right[i] = mixed (R, R * g, mix);
    }
    envelope[0] = level;
    smoothedGain = g;
    gateOpen = isOpen;
    holdCounter = hold;
    // The reduction, -levelDb (smoothedGain), is derived when it is read.
    reduction = 0.0f;
}

} // namespace qorsuite
