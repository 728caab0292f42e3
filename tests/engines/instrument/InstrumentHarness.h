#pragma once

// Plays an InstrumentEngine frame by frame with a parameter array, as the
// processing pass does, and measures what comes out.

#include "core/Catalog.h"
#include "engines/instrument/InstrumentEngine.h"

#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qortest
{

struct Player
{
    explicit Player (int productId, double rate = 48000.0)
        : engine (std::make_unique<qorsuite::InstrumentEngine> (productId)),
          descriptor (qorsuite::describeProduct (productId)),
          sampleRate (rate)
    {
        for (int i = 0; i < descriptor.count; ++i)
            parameters[(size_t) i] = descriptor.rows[i].defaultValue;
        engine->prepare (rate, 512);
    }

    int row (const char* id) const
    {
        for (int i = 0; i < descriptor.count; ++i)
            if (std::strcmp (descriptor.rows[i].id, id) == 0)
                return i;
        throw std::invalid_argument (std::string ("no row ") + id);
    }

    Player& set (const char* id, float value)
    {
        parameters[(size_t) row (id)] = value;
        return *this;
    }

    // Renders frames and appends them to the recording.
    void run (int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            float l = 0.0f, r = 0.0f;
            engine->processSample (l, r, parameters.data());
            left.push_back (l);
            right.push_back (r);
        }
    }

    void runSeconds (double seconds) { run ((int) std::lround (seconds * sampleRate)); }

    int frames() const { return (int) left.size(); }

    qorsuite::InstrumentEngine& operator*() { return *engine; }
    qorsuite::InstrumentEngine* operator->() { return engine.get(); }

    std::unique_ptr<qorsuite::InstrumentEngine> engine;
    qorsuite::ProductDescriptor descriptor;
    double sampleRate;
    std::array<float, 32> parameters {};
    std::vector<float> left, right;
};

constexpr double twoPi = 6.283185307179586476925286766559;

inline double rms (const std::vector<float>& x, int from, int length)
{
    double sum = 0.0;
    for (int i = from; i < from + length; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return std::sqrt (sum / length);
}

inline double peak (const std::vector<float>& x, int from, int length)
{
    double p = 0.0;
    for (int i = from; i < from + length; ++i)
        p = std::max (p, (double) std::fabs (x[(size_t) i]));
    return p;
}

inline double decibels (double ratio) { return 20.0 * std::log10 (ratio); }

// Hann-windowed correlation with a complex exponential at frequency hz, timed
// from sample 0 so that windows at different places compare in phase.
inline std::complex<double> component (const std::vector<float>& x, int from, int length, double hz, double rate)
{
    std::complex<double> acc;
    for (int n = 0; n < length; ++n)
    {
        const double w = 0.5 - 0.5 * std::cos (twoPi * (n + 0.5) / length);
        const double angle = -twoPi * hz * (from + n) / rate;
        acc += w * (double) x[(size_t) (from + n)] * std::complex<double> (std::cos (angle), std::sin (angle));
    }
    return acc * (4.0 / length); // a sine of amplitude a gives about a
}

inline double amplitudeAt (const std::vector<float>& x, int from, int length, double hz, double rate)
{
    return std::abs (component (x, from, length, hz, rate));
}

// Frequency of the component near expectedHz in x[from, from + span): the phase
// advance between two windows, first close together (no ambiguity), then far
// apart. Each step repeats until the reference sits on the component, so that a
// gliding pitch is not pulled by the window's response around it.
inline double measureFrequency (const std::vector<float>& x, int from, int span, double expectedHz, double rate)
{
    const int window = std::min (span * 3 / 4, std::max (1024, (int) (12.0 * rate / expectedHz)));
    double hz = expectedHz;
    for (const int distance : { window / 4, (span - window) / 8, span - window })
    {
        if (distance < window / 4)
            continue;
        for (int repeat = 0; repeat < 4; ++repeat)
        {
            const double a = std::arg (component (x, from, window, hz, rate));
            const double b = std::arg (component (x, from + distance, window, hz, rate));
            double turn = (b - a) / twoPi;
            turn -= std::round (turn);
            hz += turn * rate / distance;
        }
    }
    return hz;
}

inline double cents (double measuredHz, double expectedHz) { return 1200.0 * std::log2 (measuredHz / expectedHz); }

inline double noteHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

} // namespace qortest
