#pragma once

#include "core/Catalog.h"
#include "engines/dynamics/DynamicsEngine.h"
#include "tests/engines/EngineHarness.h"
#include "tests/engines/colour/SignalHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

namespace dyntest
{

using qorsuite::DynamicsEngine;
using qortest::decibels;
using qortest::magnitudeAt;
using qortest::rms;
using qortest::sine;
using qortest::twoPi;
using qortest::whiteNoise;

const int dynamicsProducts[] { 2, 3, 4, 5, 6, 7, 8, 9, 10 };
const int familyIds[] { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 };

using qortest::render;
using qortest::Stereo;

// The catalog defaults in a 32-entry array, so any row index is addressable.
inline std::vector<float> defaultsOf (int productId)
{
    const auto d = qorsuite::describeProduct (productId);
    std::vector<float> p (32, 0.0f);
    for (int i = 0; i < d.count; ++i)
        p[(size_t) i] = d.rows[i].defaultValue;
    return p;
}

// Defaults with some rows changed, given as (row, value) pairs.
inline std::vector<float> settings (int productId, std::initializer_list<std::pair<int, float>> changes)
{
    auto p = defaultsOf (productId);
    for (const auto& [row, value] : changes)
        p[(size_t) row] = value;
    return p;
}

// Programme with level changes so that followers attack, release, open and close.
inline std::vector<float> programme (size_t length, unsigned seed, double sampleRate)
{
    auto x = whiteNoise (length, 0.6f, seed);
    for (size_t i = 0; i < length; ++i)
    {
        const double t = (double) i / sampleRate;
        const double envelope = std::fmod (t, 0.25) < 0.08 ? 1.5 : (std::fmod (t, 0.5) < 0.25 ? 0.05 : 0.0005);
        x[i] = (float) (x[i] * envelope + 0.3 * envelope * std::sin (twoPi * 5000.0 * t));
    }
    return x;
}

inline DynamicsEngine prepared (int productId, double sampleRate = 48000.0)
{
    DynamicsEngine engine (productId);
    engine.prepare (sampleRate, 512);
    return engine;
}

inline Stereo renderFresh (int productId, double sampleRate, const std::vector<float>& left, const std::vector<float>& right,
                           const std::vector<float>& p)
{
    auto engine = prepared (productId, sampleRate);
    return render (engine, left, right, p);
}

// Runs a constant frame for a number of samples and returns the last output.
inline std::pair<float, float> hold (DynamicsEngine& engine, float left, float right, const std::vector<float>& p, size_t samples)
{
    float l = left, r = right;
    for (size_t i = 0; i < samples; ++i)
    {
        l = left;
        r = right;
        engine.processSample (l, r, p.data());
    }
    return { l, r };
}

inline std::vector<float> constant (size_t length, float value) { return std::vector<float> (length, value); }

// A full-scale tone at half the sample rate: every sample alternates sign, so
// a peak detector sees a constant level after any high-pass.
inline std::vector<float> nyquist (size_t length, float amplitude)
{
    std::vector<float> out (length);
    for (size_t i = 0; i < length; ++i)
        out[i] = (i % 2 == 0) ? amplitude : -amplitude;
    return out;
}

inline std::vector<float> concat (std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> out;
    for (const auto& part : parts)
        out.insert (out.end(), part.begin(), part.end());
    return out;
}

using qortest::bitIdentical;

inline float gainOf (float decibels) { return std::pow (10.0f, 0.05f * decibels); }
inline double dbOf (double ratio) { return 20.0 * std::log10 (ratio); }

inline float peakOf (const std::vector<float>& x, size_t from = 0, size_t to = 0)
{
    float peak = 0.0f;
    for (size_t i = from; i < (to == 0 ? x.size() : to); ++i)
        peak = std::max (peak, std::fabs (x[i]));
    return peak;
}

} // namespace dyntest
