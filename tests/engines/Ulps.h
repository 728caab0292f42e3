#pragma once

// Distances between floats counted in representable floats, for the tests
// that measure the vectorised functions against correctly rounded ones.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qortest
{

inline uint32_t bitsOf (float x)
{
    uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

inline float fromBits (uint32_t b)
{
    float x;
    std::memcpy (&x, &b, sizeof x);
    return x;
}

// NaN is far from everything but NaN.
inline int64_t ulpDistance (float a, float b)
{
    if (std::isnan (a) || std::isnan (b))
        return std::isnan (a) && std::isnan (b) ? 0 : INT64_MAX;
    const auto ordered = [] (float x) {
        const auto b = static_cast<int64_t> (bitsOf (x));
        return b >= 0x80000000LL ? 0x80000000LL - b : b;
    };
    return std::llabs (ordered (a) - ordered (b));
}

} // namespace qortest
