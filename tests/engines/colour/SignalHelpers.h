#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace qortest
{

constexpr double twoPi = 6.283185307179586476925286766559;

inline std::vector<float> sine (double frequencyHz, double amplitude, double sampleRate, size_t length)
{
    std::vector<float> out (length);
    for (size_t i = 0; i < length; ++i)
        out[i] = static_cast<float> (amplitude * std::sin (twoPi * frequencyHz * static_cast<double> (i) / sampleRate));
    return out;
}

inline double rms (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return std::sqrt (sum / static_cast<double> (x.size() - from));
}

inline double decibels (double ratio) { return 20.0 * std::log10 (ratio); }

} // namespace qortest
