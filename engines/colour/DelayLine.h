#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace qorsuite::colour
{

// Reads a circular line `delay` samples behind `write` with linear
// interpolation. The position is wrapped by one line length, which covers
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
    return static_cast<float> (line[i] + (position - whole) * (line[next] - line[i]));
}

} // namespace qorsuite::colour
