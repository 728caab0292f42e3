#pragma once

#include <algorithm>
#include <cstdint>

namespace qorsuite::dynamics
{

// A max segment tree over `leaves` leaves (a power of two) stored in
// 2 * leaves floats: leaf i is element leaves + i, element j (1 <= j < leaves)
// holds the larger of elements 2j and 2j + 1; element 0 is unused.

inline void setPeak (float* tree, uint64_t leaves, uint64_t position, float value) noexcept
{
    uint64_t j = leaves + position;
    tree[j] = value;
    while (j > 1)
    {
        j /= 2;
        const float larger = std::max (tree[2 * j], tree[2 * j + 1]);
        // Unchanged here means unchanged above.
        if (tree[j] == larger)
            break;
        tree[j] = larger;
    }
}

// Largest leaf value in positions [first, last), bottom-up.
inline float peakBetween (const float* tree, uint64_t leaves, uint64_t first, uint64_t last) noexcept
{
    float result = 0.0f;
    uint64_t lo = leaves + first, hi = leaves + last;
    while (lo < hi)
    {
        if ((lo & 1u) != 0)
            result = std::max (result, tree[lo++]);
        if ((hi & 1u) != 0)
            result = std::max (result, tree[--hi]);
        lo /= 2;
        hi /= 2;
    }
    return result;
}

} // namespace qorsuite::dynamics
