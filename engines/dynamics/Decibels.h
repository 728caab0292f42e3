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

} // namespace qorsuite::dynamics
