#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qorsuite::dynamics
{

// Level of a linear amplitude in dB; a silent follower reads -240 dB.
inline float levelDb (float value) noexcept
{
    return 20.0f * std::log10 (std::max (value, 1.0e-12f));
}

inline float dbToGain (float decibels) noexcept
{
    // pow (10, +-0) is exactly 1: skipping it for the common "no change" case keeps every bit.
    if (decibels == 0.0f)
        return 1.0f;
    return std::pow (10.0f, 0.05f * decibels);
}

// Soft-knee gain computer: the reduction in dB for a level `over` dB above the threshold.
inline float kneeReduction (float over, float width, float slope) noexcept
{
    if (width <= 0.0f)
        return slope * std::max (over, 0.0f);
    if (over <= -width / 2.0f)
        return 0.0f;
    if (over >= width / 2.0f)
        return slope * over;
    const float into = over + width / 2.0f;
    return slope * into * into / (2.0f * width);
}

inline bool sameBits (float a, float b) noexcept
{
    uint32_t x, y;
    std::memcpy (&x, &a, sizeof x);
    std::memcpy (&y, &b, sizeof y);
    return x == y;
}

// dbToGain of one control, re-derived only when the control's bits change (or
// on every call while caching is switched off).
struct CachedGain
{
    float decibels = 0.0f;
    float gain = 1.0f;
    bool valid = false;

    float get (float newDecibels, bool cached) noexcept
    {
        if (! (cached && valid && sameBits (newDecibels, decibels)))
        {
            decibels = newDecibels;
            gain = dbToGain (newDecibels);
            valid = true;
        }
        return gain;
    }

    void forget() noexcept { valid = false; }
};

// The amplitude of a level in dB, so that a model can see that a follower is
// certainly below (or above) a level without taking its logarithm. With the
// margin below, the decision is far outside anything levelDb's rounding could
// reach, so it is the one levelDb would give. While the level moves the
// amplitude is not worth computing; the answer is then "not certain" and the
// model takes the logarithm as usual.
struct CachedLevel
{
    static constexpr float marginDb = 0.01f;

    float decibels = 0.0f;
    float amplitude = 0.0f;
    bool valid = false;
    float lastAsked = 0.0f;

    // True when levelDb (value) is certainly below `level`.
    bool below (float value, float level, bool cached) noexcept
    {
        const float* a = amplitudeOf (level - marginDb, cached);
        return a != nullptr && value <= *a;
    }

    // True when levelDb (value) is certainly at or above `level`.
    bool above (float value, float level, bool cached) noexcept
    {
        const float* a = amplitudeOf (level + marginDb, cached);
        return a != nullptr && value >= *a;
    }

    void forget() noexcept { valid = false; }

private:
    const float* amplitudeOf (float newDecibels, bool cached) noexcept
    {
        if (cached && valid && sameBits (newDecibels, decibels))
            return &amplitude;
        // A level asked for twice in a row has settled: worth one power.
        const bool settled = sameBits (newDecibels, lastAsked);
        lastAsked = newDecibels;
        if (cached && ! settled)
            return nullptr;
        decibels = newDecibels;
        // levelDb never reads below -240 dB: nothing is certainly below a level
        // under that, and everything is certainly above one.
        amplitude = newDecibels < -240.0f ? -1.0f : static_cast<float> (std::pow (10.0, 0.05 * static_cast<double> (newDecibels)));
        valid = true;
        return &amplitude;
    }
};

} // namespace qorsuite::dynamics
