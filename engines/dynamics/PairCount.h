#pragma once

// Turns a cascade's pair count, known at run time, into the compile-time
// constant the kernels are written for. A template only: each caller's lambda
// makes an instance of its own, so kernel files built for wider instruction
// sets share no code through it.

#include <type_traits>

namespace qorsuite::dynamics
{

// Calls run (std::integral_constant<int, pairs>) when first <= pairs <= last;
// false, having called nothing, for any other count.
template <int first, int last, typename Run>
inline bool withPairCount (int pairs, Run&& run) noexcept
{
    if constexpr (first > last)
        return false;
    else
    {
        if (pairs == first)
        {
            run (std::integral_constant<int, first> {});
            return true;
        }
        return withPairCount<first + 1, last> (pairs, run);
    }
}

} // namespace qorsuite::dynamics
