#pragma once

// Band-limited oscillators and the voice lowpass, written once for a single
// voice (double, float) and for four voices in lanes (Doubles, Floats).

#include "engines/instrument/Lanes.h"

namespace qorsuite::instrument
{

// Oscillator step in cycles per sample, kept where the corrections hold.
inline double stepSize (double frequency, double sampleRate) noexcept
{
    const double dt = frequency / sampleRate;
    return dt < 0.0000001 ? 0.0000001 : (dt > 0.45 ? 0.45 : dt);
}

inline Doubles stepSize (Doubles dt) noexcept { return minimum (maximum (dt, doubles (0.0000001)), doubles (0.45)); }

// Fractional part of a phase difference in -1..1.
template <typename T>
inline T wrapSigned (T x) noexcept
{
    return select (x < 0.0, x + 1.0, x);
}

// PolyBLEP correction b (x, dt) around the discontinuity at phase 0.
template <typename T>
inline T polyBlep (T x, T dt, T inverseDt) noexcept
{
    const T before = x * inverseDt;
    const T after = (x - 1.0) * inverseDt;
    const T rising = 2.0 * before - before * before - 1.0;
    const T falling = after * after + 2.0 * after + 1.0;
    return select (x < dt, rising, select (x > 1.0 - dt, falling, T {}));
}

template <typename T>
inline T blepSaw (T x, T dt, T inverseDt) noexcept
{
    return 2.0 * x - 1.0 - polyBlep (x, dt, inverseDt);
}

template <typename T>
inline T blepPulse (T x, T width, T dt, T inverseDt) noexcept
{
    const T square = select (x < width, T {} + 1.0, T {} - 1.0);
    return square + polyBlep (x, dt, inverseDt) - polyBlep (wrapSigned (x - width), dt, inverseDt);
}

// Saw blended towards a pulse: shape 0 is the saw, 1 the pulse.
template <typename T>
inline T sawPulse (T x, T width, T shape, T dt) noexcept
{
    const T inverseDt = 1.0 / dt;
    const T saw = blepSaw (x, dt, inverseDt);
    return saw + (blepPulse (x, width, dt, inverseDt) - saw) * shape;
}

// The resonant lowpass (trapezoidal state-variable): g = tan (pi fc / sr),
// k = 2 - 1.85 resonance; returns the lowpass output.
template <typename T>
inline T resonantLowpass (T x, T& s1, T& s2, T g, T k) noexcept
{
    const T band = ((x - s2) * g + s1) / ((k + g) * g + 1.0f);
    const T low = g * band + s2;
    s1 = 2.0f * band - s1;
    s2 = 2.0f * low - s2;
    return low;
}

inline double clampCutoff (double hz, double sampleRate) noexcept
{
    const double top = 0.42 * sampleRate;
    return hz < 10.0 ? 10.0 : (hz > top ? top : hz);
}

inline Doubles clampCutoff (Doubles hz, double sampleRate) noexcept
{
    return minimum (maximum (hz, doubles (10.0)), doubles (0.42 * sampleRate));
}

inline float resonanceDamping (float resonance) noexcept { return 2.0f - 1.85f * resonance; }

} // namespace qorsuite::instrument
