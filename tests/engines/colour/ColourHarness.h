#pragma once

#include "core/Catalog.h"
#include "engines/colour/ColourEngine.h"
#include "tests/engines/EngineHarness.h"
#include "tests/engines/colour/SignalHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace qortest
{

using qorsuite::ColourEngine;

inline constexpr int colourProducts[] { 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 49, 50, 51, 52, 53, 54 };


// Row of a parameter ID in the product's catalog record, or -1.
inline int rowOf (int productId, const char* parameterId)
{
    const auto d = qorsuite::describeProduct (productId);
    for (int i = 0; i < d.count; ++i)
        if (std::strcmp (d.rows[i].id, parameterId) == 0)
            return i;
    return -1;
}

using Changes = std::initializer_list<std::pair<const char*, float>>;

// `base` with some rows set by parameter ID, e.g. settings (25, { { "drive", 18.0f } }).
inline std::vector<float> settings (std::vector<float> base, int productId, Changes changes)
{
    for (const auto& [id, value] : changes)
    {
        const int row = rowOf (productId, id);
        if (row < 0 || row >= static_cast<int> (base.size()))
            ADD_FAILURE() << "product " << productId << " has no parameter \"" << id << "\"";
        else
            base[(size_t) row] = value;
    }
    return base;
}

// The catalog defaults with some rows set by parameter ID.
inline std::vector<float> settings (int productId, Changes changes)
{
    return settings (defaultsOf (productId), productId, changes);
}

inline Stereo renderFresh (int productId, double sampleRate, const std::vector<float>& left, const std::vector<float>& right, const std::vector<float>& p)
{
    ColourEngine engine (productId);
    engine.prepare (sampleRate, 512);
    return render (engine, left, right, p);
}


// Steady-state gain in dB of a low-level sine through a fresh engine (both channels fed alike).
inline double sineGainDb (int productId, const std::vector<float>& p, double frequencyHz, double amplitude = 0.001, double sampleRate = 48000.0)
{
    const auto length = static_cast<size_t> (sampleRate);
    const auto in = sine (frequencyHz, amplitude, sampleRate, length);
    const auto out = renderFresh (productId, sampleRate, in, in, p);
    return decibels (rms (out.left, length / 2) / rms (in, length / 2));
}

// How much a change of settings raises a steady low-level tone, in dB.
inline double liftDb (int productId, const std::vector<float>& changed, const std::vector<float>& flat, double frequencyHz,
                      double amplitude = 0.001)
{
    return sineGainDb (productId, changed, frequencyHz, amplitude) - sineGainDb (productId, flat, frequencyHz, amplitude);
}

struct BandLift
{
    const char* what;
    std::vector<float> settings;
    double frequencyHz, minDb, maxDb;
};

// Each case, against the flat settings, must lift its tone by minDb to maxDb.
inline void expectBandLifts (int productId, const std::vector<float>& flat, std::initializer_list<BandLift> cases)
{
    for (const auto& c : cases)
    {
        const double lift = liftDb (productId, c.settings, flat, c.frequencyHz);
        EXPECT_GE (lift, c.minDb) << productId << ": " << c.what;
        EXPECT_LE (lift, c.maxDb) << productId << ": " << c.what;
    }
}

// Average frequency from rising zero crossings (first to last) over x[from..].
inline double zeroCrossingFrequency (const std::vector<float>& x, size_t from, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int count = 0;
    for (size_t i = from + 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double at = static_cast<double> (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0.0)
                first = at;
            last = at;
            ++count;
        }
    return count > 1 ? (count - 1) * sampleRate / (last - first) : 0.0;
}

// Non-finite input on one channel must behave exactly like 0 there and leave
// the other channel alone.
inline void expectNonFiniteActsAsZero (int productId, const std::vector<float>& p)
{
    const float poison[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity() };
    const auto left = whiteNoise (3000, 0.5f, 3);
    const auto right = sine (330.0, 0.4, 48000.0, 3000);
    for (const float bad : poison)
    {
        ColourEngine withBad (productId), withZero (productId);
        withBad.prepare (48000.0, 64);
        withZero.prepare (48000.0, 64);
        for (size_t i = 0; i < left.size(); ++i)
        {
            const bool hit = i % 97 == 5;
            float l1 = hit ? bad : left[i], r1 = right[i];
            float l2 = hit ? 0.0f : left[i], r2 = right[i];
            withBad.processSample (l1, r1, p.data());
            withZero.processSample (l2, r2, p.data());
            ASSERT_TRUE (std::isfinite (l1)) << productId << " sample " << i;
            ASSERT_TRUE (bitIdentical (l1, l2)) << productId << " sample " << i;
            ASSERT_TRUE (bitIdentical (r1, r2)) << productId << " sample " << i;
        }
    }
}

// Mix 0 gives the input, delayed by the product's latency, bit for bit.
inline void expectMixZeroIsAlignedInput (int productId, std::vector<float> p, double sampleRate)
{
    p.back() = 0.0f;
    p[p.size() - 2] = 12.0f;
    ColourEngine engine (productId);
    engine.prepare (sampleRate, 512);
    const auto latency = static_cast<size_t> (engine.latencySamples());
    const auto left = whiteNoise (6000, 2.0f, 17);
    const auto right = sine (220.0, 0.7, sampleRate, 6000);
    const auto out = render (engine, left, right, p);
    for (size_t i = 0; i < left.size(); ++i)
    {
        const float l = i < latency ? 0.0f : left[i - latency];
        const float r = i < latency ? 0.0f : right[i - latency];
        ASSERT_EQ (out.left[i], l) << productId << " sample " << i;
        ASSERT_EQ (out.right[i], r) << productId << " sample " << i;
    }
}

inline void expectSilenceStaysZero (int productId, const std::vector<float>& p)
{
    const std::vector<float> zeros (20000, 0.0f);
    const auto out = renderFresh (productId, 48000.0, zeros, zeros, p);
    for (size_t i = 0; i < zeros.size(); ++i)
    {
        ASSERT_EQ (out.left[i], 0.0f) << productId << " sample " << i;
        ASSERT_EQ (out.right[i], 0.0f) << productId << " sample " << i;
    }
}

// Only the detector and the level follower look at both sides; every path
// that reaches a channel's output starts from that channel's own input.
inline void expectSilentSideStaysSilent (int productId, const std::vector<float>& p)
{
    const auto left = sine (220.0, 0.8, 48000.0, 12000);
    const std::vector<float> right (left.size(), 0.0f);
    const auto out = renderFresh (productId, 48000.0, left, right, p);
    for (size_t i = 0; i < right.size(); ++i)
        ASSERT_EQ (out.right[i], 0.0f) << productId << " sample " << i;
}

// Coefficients derived from the rate must follow a new prepare even when the
// controls keep their exact values. Both engines run the same silence first
// (so carried-over memories and the noise generator agree), one of them at
// another rate.
inline void expectRePrepareActsFresh (int productId, const std::vector<float>& p)
{
    ColourEngine moved (productId), fresh (productId);
    moved.prepare (44100.0, 512);
    fresh.prepare (96000.0, 512);
    const std::vector<float> quiet (200, 0.0f);
    render (moved, quiet, quiet, p);
    render (fresh, quiet, quiet, p);
    moved.prepare (96000.0, 512);
    fresh.prepare (96000.0, 512);
    // A clear tone with some noise: pitched enough for the detector, busy enough for the rest.
    auto left = sine (220.0, 0.6, 96000.0, 9000);
    const auto noise = whiteNoise (9000, 0.05f, 31);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] += noise[i];
    const auto right = sine (220.0, 0.4, 96000.0, 9000);
    const auto a = render (moved, left, right, p);
    const auto b = render (fresh, left, right, p);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_TRUE (bitIdentical (a.left[i], b.left[i])) << productId << " sample " << i;
        ASSERT_TRUE (bitIdentical (a.right[i], b.right[i])) << productId << " sample " << i;
    }
}


} // namespace qortest
