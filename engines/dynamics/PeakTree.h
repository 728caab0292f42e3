#pragma once

#include <algorithm>
#include <cstdint>

namespace qorsuite::dynamics
{

// A max segment tree over `leaves` leaves (a power of two) stored in
// 2 * leaves floats: leaf i is element leaves + i, element j (1 <= j < leaves)
// holds the larger of elements 2j and 2j + 1; element 0 is unused. Values are
// peaks, never negative.

inline void setPeak (float* tree, uint64_t leaves, uint64_t position, float value) noexcept
{
    // Each parent is the larger of the value carried up and its sibling: one
    // independent load per level and no branch that depends on the data.
    uint64_t j = leaves + position;
    float carried = value;
    tree[j] = carried;
    while (j > 1)
    {
        carried = std::max (carried, tree[j ^ 1u]);
        j /= 2;
        tree[j] = carried;
    }
}

// Largest leaf value in positions [first, last), bottom-up. Element 0 is never
// written and holds 0, which leaves a maximum of non-negative values alone, so
// the edge elements are picked without branching.
inline float peakBetween (const float* tree, uint64_t leaves, uint64_t first, uint64_t last) noexcept
{
    float result = 0.0f;
    uint64_t lo = leaves + first, hi = leaves + last;
    while (lo < hi)
    {
        const float left = tree[(lo & 1u) != 0 ? lo : 0];
        const float right = tree[(hi & 1u) != 0 ? hi - 1 : 0];
        result = std::max (result, std::max (left, right));
        lo = (lo + 1) / 2;
        hi /= 2;
    }
    return result;
}

} // namespace qorsuite::dynamics
