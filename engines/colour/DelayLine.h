#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace qorsuite::colour
{

// Reads a circular line `delay` samples behind `write` with linear
// interpolation; a whole number of samples reads the stored sample itself, and
// two finite neighbours always give a finite value. The position is wrapped by one line length, which covers
// every delay the models use; anything further out (or NaN) is folded back so
// the index can never leave the line.
inline float readDelayed (const std::vector<float>& line, uint64_t write, double delay) noexcept
{
    const auto size = line.size();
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

    const double whole = std::floor (position);
    const auto i = static_cast<size_t> (whole) % size;
    const auto next = (i + 1) % size;
    const double fraction = position - whole;
    if (fraction == 0.0)
        return line[i];
    const float value = static_cast<float> (line[i] + fraction * (line[next] - line[i]));
    if (std::isfinite (value))
        return value;
    // Neighbours near opposite ends of the float range: their difference only fits a double.
    return static_cast<float> (line[i] + fraction * (static_cast<double> (line[next]) - static_cast<double> (line[i])));
}

} // namespace qorsuite::colour
