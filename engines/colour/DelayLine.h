#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace qorsuite::colour
{

// A read position in a circular line, shared by lines of the same length.
struct Tap
{
    size_t index, next;
    double fraction;
};

// The position `delay` samples behind `write`. It is wrapped by one line
// length, which covers every delay the models use; anything further out (or
// NaN) is folded back so the index can never leave the line.
inline Tap tapAt (size_t size, uint64_t write, double delay) noexcept
{
    const auto length = static_cast<double> (size);
    double position = static_cast<double> (write) - delay;
    if (position < 0.0)
        position += length;
    if (! (position >= 0.0 && position < length))
    {
        position = std::fmod (position, length);
        if (position < 0.0)
            position += length;
        if (! (position >= 0.0 && position < length))
            position = static_cast<double> (write);
    }
    // position lies in [0, length): truncation is the floor and the index is in the line.
    const auto i = static_cast<size_t> (static_cast<int64_t> (position));
    return { i, i + 1 == size ? 0 : i + 1, position - static_cast<double> (static_cast<int64_t> (i)) };
}

// Linear interpolation; a whole number of samples reads the stored sample
// itself, and two finite neighbours always give a finite value.
inline float readTap (const std::vector<float>& line, const Tap& tap) noexcept
{
    const float a = line[tap.index], b = line[tap.next];
    if (tap.fraction == 0.0)
        return a;
    const float value = static_cast<float> (a + tap.fraction * (b - a));
    if (std::isfinite (value))
        return value;
    // Neighbours near opposite ends of the float range: their difference only fits a double.
    return static_cast<float> (a + tap.fraction * (static_cast<double> (b) - static_cast<double> (a)));
}

inline float readDelayed (const std::vector<float>& line, uint64_t write, double delay) noexcept
{
    return readTap (line, tapAt (line.size(), write, delay));
}

} // namespace qorsuite::colour
