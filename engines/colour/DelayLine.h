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

// The taps `delay` behind `count` consecutive write positions from `write`,
// when they are the first moved on one sample per frame: true, and the first
// frame's tap, if every frame's tapAt has the first's fraction and its index
// plus the frame's offset, none of them or their neighbours wrapping. Ends
// that lie strictly inside one binade of the doubles (all far below 2^52,
// where whole numbers are multiples of its spacing) round alike: each position
// is the first plus its offset exactly. Otherwise false; read frame by frame.
inline bool tapRow (size_t size, uint64_t write, double delay, int count, Tap& first) noexcept
{
    if (count < 1 || write + static_cast<uint64_t> (count) > size)
        return false;
    const auto length = static_cast<double> (size);
    const auto inside = [] (double low, double high) {
        // Both of one sign, one binade, neither end touching a power of two.
        int lowExponent = 0, highExponent = 0;
        const double lowMantissa = std::frexp (std::fabs (low), &lowExponent);
        const double highMantissa = std::frexp (std::fabs (high), &highExponent);
        return (low > 0.0) == (high > 0.0) && low != 0.0 && high != 0.0 && lowExponent == highExponent && lowMantissa != 0.5
               && highMantissa != 0.5 && std::fabs (high) < 4503599627370496.0;
    };
    const double firstRaw = static_cast<double> (write) - delay;
    const double lastRaw = static_cast<double> (write + static_cast<uint64_t> (count) - 1) - delay;
    if (! inside (firstRaw, lastRaw))
        return false;
    double firstPosition = firstRaw, lastPosition = lastRaw;
    if (firstRaw < 0.0)
    {
        firstPosition += length;
        lastPosition += length;
        if (! inside (firstPosition, lastPosition))
            return false;
    }
    if (! (firstPosition >= 0.0 && lastPosition < length))
        return false;
    first = tapAt (size, write, delay);
    return first.index + static_cast<size_t> (count) < size;
}

// readTap of the tap row from `first` for `count` frames.
inline void readTapRow (const std::vector<float>& line, const Tap& first, int count, float* out) noexcept
{
    const float* from = line.data() + first.index;
    const double fraction = first.fraction;
    if (fraction == 0.0)
    {
        for (int i = 0; i < count; ++i)
            out[i] = from[i];
        return;
    }
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<float> (from[i] + fraction * (from[i + 1] - from[i]));
    for (int i = 0; i < count; ++i)
        if (! std::isfinite (out[i]))
            out[i] = readTap (line, Tap { first.index + static_cast<size_t> (i), first.index + static_cast<size_t> (i) + 1, fraction });
}

inline float readDelayed (const std::vector<float>& line, uint64_t write, double delay) noexcept
{
    return readTap (line, tapAt (line.size(), write, delay));
}

} // namespace qorsuite::colour
