#pragma once

#include <cmath>

namespace qorsuite::space
{

constexpr double twoPi = 6.283185307179586476925286766559;

// Memories below this are silence: decays end in exact zeros instead of subnormals.
constexpr float flushThreshold = 1.0e-25f;

// c = 1 - exp(-2 pi f / sr), the corner held under 0.45 sr.
inline float onePoleCoefficient (double cornerHz, double sampleRate) noexcept
{
    const double limit = 0.45 * sampleRate;
    const double f = cornerHz < limit ? cornerHz : limit;
    return static_cast<float> (1.0 - std::exp (-twoPi * f / sampleRate));
}

inline float lowPass (float& state, float x, float coefficient) noexcept
{
    float s = (x - state) * coefficient + state;
    if (std::fabs (s) < flushThreshold)
        s = 0.0f;
    state = s;
    return s;
}

} // namespace qorsuite::space
