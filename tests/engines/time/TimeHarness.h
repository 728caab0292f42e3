/*
 * Shared helpers for the time-product tests: the id range of reverbs and echoes, finding a row by
 * its ID string, building control arrays from the defaults with named overrides, and rendering
 * through a newly made engine prepared at block size 512. Each renderFresh call starts from new
 * state, so two calls with the same input can be compared bit for bit.
 */
#pragma once

#include "core/Catalog.h"
#include "engines/time/TimeEngine.h"
#include "tests/engines/EngineHarness.h"
#include "tests/engines/colour/SignalHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace qortest::timefx
{

using qorsuite::TimeEngine;

constexpr int firstReverbOrEcho = 31;
constexpr int lastReverbOrEcho = 40;

// Row index of a parameter by its ID string; fails the test when absent.
inline size_t row (int productId, const std::string& id)
{
    const auto d = qorsuite::describeProduct (productId);
    for (int i = 0; i < d.count; ++i)
        if (id == d.rows[i].id)
            return (size_t) i;
    // The test goes on after the recorded failure, writing to row 0.
    ADD_FAILURE() << "product " << productId << " has no row " << id;
    return 0;
}

inline std::vector<float> withValues (int productId, std::initializer_list<std::pair<const char*, float>> values)
{
    auto p = defaultsOf (productId);
    for (const auto& [id, value] : values)
        p[row (productId, id)] = value;
    return p;
}

inline Stereo renderFresh (int productId, double sampleRate, const std::vector<float>& left, const std::vector<float>& right,
                           const std::vector<float>& p)
{
    TimeEngine engine (productId);
    engine.prepare (sampleRate, 512);
    return render (engine, left, right, p);
}


// The zero check returns false early, before any classification.
inline bool isSubnormal (float x) { return x != 0.0f && std::fpclassify (x) == FP_SUBNORMAL; }

inline double seconds (size_t samples, double sampleRate) { return static_cast<double> (samples) / sampleRate; }

} // namespace qortest::timefx
