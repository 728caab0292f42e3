#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorsuite::colour
{

constexpr double twoPi = 6.283185307179586476925286766559;

// Filter memories below this are treated as silence so decays end in exact zeros.
constexpr float flushThreshold = 1.0e-20f;

// exp(-2 pi fc / sr), always in double: the corner is derived from sample-rate arithmetic.
inline double poleFor (double cornerHz, double sampleRate) noexcept
{
    return std::exp (-twoPi * cornerHz / sampleRate);
}

// A fixed design corner, pulled under Nyquist at very low rates.
inline double fixedCorner (double cornerHz, double sampleRate) noexcept
{
    const double limit = 0.45 * sampleRate;
    return limit < cornerHz ? limit : cornerHz;
}

// A user-set corner; NaN falls to the 5 Hz floor because std::max keeps its first argument.
inline double parameterCorner (float valueHz, double sampleRate) noexcept
{
    return std::min (0.45 * sampleRate, std::max (5.0, static_cast<double> (valueHz)));
}

// One single-precision low-pass step; gain is (1 - pole) already rounded to float.
inline float onePoleStep (float& state, float input, float gain) noexcept
{
    state = state + gain * (input - state);
    if (std::fabs (state) < flushThreshold)
        state = 0.0f;
    return state;
}

inline float gainFromPole (double pole) noexcept { return static_cast<float> (1.0 - pole); }

// Single-precision dB to linear gain.
inline float decibelsToGain (float decibels) noexcept { return std::pow (10.0f, 0.05f * decibels); }

// Re-derives a value only when its input changes by even one bit, so results
// are identical to recomputing every sample.
template <typename Input, typename Output>
struct CachedValue
{
    Input input {};
    Output output {};
    bool valid = false;

    template <typename Compute>
    Output get (Input newInput, Compute&& compute) noexcept
    {
        if (! valid || ! sameBits (newInput, input))
        {
            input = newInput;
            output = compute (newInput);
            valid = true;
        }
        return output;
    }

    void invalidate() noexcept { valid = false; }

private:
    static bool sameBits (Input a, Input b) noexcept { return std::memcmp (&a, &b, sizeof (Input)) == 0; }
};

} // namespace qorsuite::colour
