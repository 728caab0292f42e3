#pragma once

#include <cmath>

namespace qorsuite::colour
{

// Nearest whole number, halves away from zero (the rule for the discrete rows).
inline int nearestWhole (float value) noexcept
{
    return static_cast<int> (std::round (value));
}

enum class Scale { chromatic = 0, major = 1, minor = 2 };

inline Scale scaleFromRow (float row) noexcept
{
    const int s = nearestWhole (row);
    return s <= 0 ? Scale::chromatic : (s >= 2 ? Scale::minor : Scale::major);
}

inline bool inScale (int note, int key, Scale scale) noexcept
{
    // Bit d set when the degree d semitones above the key belongs to the scale.
    constexpr unsigned majorDegrees = (1u << 0) | (1u << 2) | (1u << 4) | (1u << 5) | (1u << 7) | (1u << 9) | (1u << 11);
    constexpr unsigned minorDegrees = (1u << 0) | (1u << 2) | (1u << 3) | (1u << 5) | (1u << 7) | (1u << 8) | (1u << 10);
    int degree = (note - key) % 12;
    if (degree < 0)
        degree += 12;
    return (((scale == Scale::minor ? minorDegrees : majorDegrees) >> degree) & 1u) != 0;
}

// The note of the scale closest to a fractional MIDI note. Candidates rise
// from seven below, so on a tie the lower note stays.
inline int snapToScale (float target, int key, Scale scale) noexcept
{
    const int centre = nearestWhole (target);
    if (scale == Scale::chromatic)
        return centre;

    int best = centre;
    float bestDistance = -1.0f;
    for (int n = centre - 7; n <= centre + 7; ++n)
    {
        if (! inScale (n, key, scale))
            continue;
        const float distance = std::fabs (static_cast<float> (n) - target);
        if (bestDistance < 0.0f || distance < bestDistance)
        {
            best = n;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace qorsuite::colour
