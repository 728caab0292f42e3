#pragma once

#include <cmath>
#include <cstddef>
#include <random>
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

inline std::vector<float> whiteNoise (size_t length, float amplitude, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> sample (-amplitude, amplitude);
    std::vector<float> out (length);
    for (auto& x : out)
        x = sample (random);
    return out;
}

// Magnitude of one frequency component over x[from..], by correlation with a
// complex exponential (amplitude units: a sine of amplitude A gives about A).
inline double magnitudeAt (const std::vector<float>& x, size_t from, double frequencyHz, double sampleRate)
{
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < x.size(); ++i)
    {
        const double phase = twoPi * frequencyHz * static_cast<double> (i) / sampleRate;
        re += x[i] * std::cos (phase);
        im += x[i] * std::sin (phase);
    }
    return 2.0 * std::sqrt (re * re + im * im) / static_cast<double> (x.size() - from);
}

// A stereo input for comparing two evaluations of a product.
struct Signal
{
    const char* what;
    double sampleRate;
    std::vector<float> left, right;
    bool sweptControls;
};

// What every such comparison runs: loud noise under moving controls, and
// sines far above and below full scale under still ones.
inline std::vector<Signal> evaluationSignals()
{
    std::vector<Signal> list;
    list.push_back ({ "noise, swept controls", 44100.0, whiteNoise (12000, 1.2f, 11), whiteNoise (12000, 0.4f, 12), true });
    list.push_back ({ "loud and quiet sines", 48000.0, sine (1000.0, 100.0, 48000.0, 8000), sine (220.0, 0.5, 48000.0, 8000), false });
    return list;
}

} // namespace qortest
