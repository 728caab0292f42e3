#pragma once

// What the engine families' tests share: the catalog's controls as an engine
// takes them, and a stereo render frame by frame.

#include "core/Catalog.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace qortest
{

struct Stereo
{
    std::vector<float> left, right;
};

// The product's catalog defaults, one per row.
inline std::vector<float> defaultsOf (int productId)
{
    const auto d = qorsuite::describeProduct (productId);
    std::vector<float> p ((size_t) d.count);
    for (int i = 0; i < d.count; ++i)
        p[(size_t) i] = d.rows[i].defaultValue;
    return p;
}

// Controls that glide over each row's whole range for the first half of a run
// and then stand still, so a coefficient kept past a change would show.
inline std::vector<float> sweptParameters (int productId, int sample, int total)
{
    constexpr double fullTurn = 6.283185307179586476925286766559;
    const auto d = qorsuite::describeProduct (productId);
    std::vector<float> p ((size_t) d.count);
    const double t = std::min (sample, total / 2) / static_cast<double> (total);
    for (int i = 0; i < d.count; ++i)
    {
        const double shape = 0.5 + 0.5 * std::sin (1.3 * i + fullTurn * t * (i + 1.5));
        p[(size_t) i] = static_cast<float> (d.rows[i].min + (d.rows[i].max - d.rows[i].min) * shape);
    }
    return p;
}

inline bool bitIdentical (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }
inline bool bitIdentical (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; }

inline std::vector<float> impulse (size_t length, size_t at = 0, float height = 1.0f)
{
    std::vector<float> out (length, 0.0f);
    out[at] = height;
    return out;
}

template <typename Engine>
Stereo render (Engine& engine, const std::vector<float>& left, const std::vector<float>& right, const std::vector<float>& p)
{
    Stereo out { left, right };
    for (size_t i = 0; i < left.size(); ++i)
        engine.processSample (out.left[i], out.right[i], p.data());
    return out;
}

} // namespace qortest
