#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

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
// reach, so it is the one levelDb would give. While the level moves from frame
// to frame the amplitude is not worth computing; the answer is then "not
// certain" and the model takes the logarithm as usual.
struct CachedLevel
{
    static constexpr float marginDb = 0.01f;
    static constexpr float unknown = std::numeric_limits<float>::quiet_NaN();

    float decibels = 0.0f;
    float amplitude = 0.0f;
    bool valid = false;
    float lastAsked = 0.0f;

    // A value at or below the result has levelDb (value) certainly below `level`;
    // NaN, which no value passes, when that is not known. `run`: the level holds
    // for a run of frames, so one power is worth it at once.
    float belowLimit (float level, bool cached, bool run) noexcept
    {
        const float* a = amplitudeOf (level - marginDb, cached, run);
        return a != nullptr ? *a : unknown;
    }

    // A value at or above the result has levelDb (value) certainly at or above `level`.
    float aboveLimit (float level, bool cached, bool run) noexcept
    {
        const float* a = amplitudeOf (level + marginDb, cached, run);
        return a != nullptr ? *a : unknown;
    }

    // The decisions themselves, for one frame.
    bool below (float value, float level, bool cached) noexcept { return value <= belowLimit (level, cached, false); }
    bool above (float value, float level, bool cached) noexcept { return value >= aboveLimit (level, cached, false); }

    void forget() noexcept { valid = false; }

private:
    const float* amplitudeOf (float newDecibels, bool cached, bool run) noexcept
    {
        if (cached && valid && sameBits (newDecibels, decibels))
            return &amplitude;
        // A level asked for twice in a row has settled: worth one power.
        const bool settled = sameBits (newDecibels, lastAsked);
        lastAsked = newDecibels;
        if (cached && ! settled && ! run)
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
