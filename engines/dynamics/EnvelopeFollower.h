#pragma once

#include "engines/dynamics/BiquadSection.h"

#include <cmath>

namespace qorsuite::dynamics
{

// k = expm1 (-1 / (sr t)) for a time t in ms; negative, so that
// state - k (target - state) moves the state a fraction 1 - e^(-1/(sr t)) of the way.
inline float followerCoefficient (double timeMs, double sampleRate) noexcept
{
    return static_cast<float> (std::expm1 (-1.0 / (sampleRate * timeMs * 0.001)));
}

// The coefficient of one time, recomputed only when the time or the rate changes.
struct CachedCoefficient
{
    double timeMs = -1.0;
    double sampleRate = -1.0;
    float k = 0.0f;

    float get (double newTimeMs, double newSampleRate, bool cached) noexcept
    {
        if (! (cached && newTimeMs == timeMs && newSampleRate == sampleRate))
        {
            timeMs = newTimeMs;
            sampleRate = newSampleRate;
            k = followerCoefficient (newTimeMs, newSampleRate);
        }
        return k;
    }

    void forget() noexcept { timeMs = sampleRate = -1.0; }
};

// The attack and release coefficients of one follower.
struct FollowerTimes
{
    CachedCoefficient attack, release;

    void forget() noexcept
    {
        attack.forget();
        release.forget();
    }
};

// Times taken from a control (or computed from one) never go below a microsecond.
inline float controlTime (float timeMs) noexcept { return std::max (timeMs, 0.001f); }

// The unflushed update, for gains that glide towards a target.
inline void glide (float& state, float target, float k) noexcept { state = state - k * (target - state); }

// One step of the shared follower: the attack time while the target is above
// the state, the release time otherwise; tiny states become exactly 0.
inline void envelopeStep (float& state, float target, double attackMs, double releaseMs, FollowerTimes& times,
                          double sampleRate, bool cached) noexcept
{
    const float k = target > state ? times.attack.get (attackMs, sampleRate, cached)
                                   : times.release.get (releaseMs, sampleRate, cached);
    glide (state, target, k);
    if (std::fabs (state) < memoryFloor)
        state = 0.0f;
}

// The same step with a follower's coefficients taken once for a run of frames.
struct FollowerRun
{
    float attack, release;

    void step (float& state, float target) const noexcept
    {
        glide (state, target, target > state ? attack : release);
        if (std::fabs (state) < memoryFloor)
            state = 0.0f;
    }
};

} // namespace qorsuite::dynamics
