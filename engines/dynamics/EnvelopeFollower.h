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

// The coefficients of one follower for a run of frames: both taken at once for
// a run; for a single frame only the one its step uses is looked up, as a time
// control that moves on every frame would otherwise pay for a coefficient
// nothing uses.
class FollowerRun
{
public:
    FollowerRun (FollowerTimes& followerTimes, double attackMs, double releaseMs, double sampleRate, bool cached, int count) noexcept
        : times (count > 1 ? nullptr : &followerTimes), attackTime (attackMs), releaseTime (releaseMs), rate (sampleRate),
          cachesEnabled (cached)
    {
        if (times == nullptr)
        {
            attack = followerTimes.attack.get (attackMs, sampleRate, cached);
            release = followerTimes.release.get (releaseMs, sampleRate, cached);
        }
    }

    // The attack coefficient when `rising`, the release one otherwise.
    float coefficient (bool rising) const noexcept
    {
        if (times == nullptr)
            return rising ? attack : release;
        return rising ? times->attack.get (attackTime, rate, cachesEnabled) : times->release.get (releaseTime, rate, cachesEnabled);
    }

    // envelopeStep with these coefficients.
    void step (float& state, float target) const noexcept
    {
        glide (state, target, coefficient (target > state));
        if (std::fabs (state) < memoryFloor)
            state = 0.0f;
    }

private:
    FollowerTimes* times;
    double attackTime, releaseTime, rate;
    bool cachesEnabled;
    float attack = 0.0f, release = 0.0f;
};

} // namespace qorsuite::dynamics
