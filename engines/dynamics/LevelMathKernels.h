#pragma once

// The vectorised level functions for the including file's instruction set
// (its packs and VectorFunctions.h included first), at the width it chooses.

#include "engines/dynamics/LevelMath.h"

namespace
{

// A row of values, a pack at a time; the tail is padded into one more pack.
template <typename Pack, typename Value, Pack (*function) (Pack)>
void packwise (const Value* in, Value* out, int count) noexcept
{
    int i = 0;
    for (; i + Pack::lanes <= count; i += Pack::lanes)
        function (Pack::load (in + i)).store (out + i);
    if (i < count)
    {
        Value tail[Pack::lanes] {};
        for (int k = i; k < count; ++k)
            tail[k - i] = in[k];
        function (Pack::load (tail)).store (tail);
        for (int k = i; k < count; ++k)
            out[k] = tail[k - i];
    }
}

template <typename F>
F levelDbOf (F x)
{
    return F (20.0f) * log10Of (maxOf (F (1.0e-12f), x));
}

// 0.05 d rounds as the exact evaluation rounds it; -0 and +0 give exactly 1.
template <typename F>
F dbToGainOf (F d)
{
    return select (equalTo (d, F (0.0f)), F (1.0f), tenToThe (F (0.05f) * d));
}

template <typename F>
constexpr qorsuite::dynamics::LevelKernels makeLevelKernels()
{
    using D = typename F::Double;
    return { &packwise<F, float, levelDbOf<F>>, &packwise<F, float, dbToGainOf<F>>, &packwise<F, float, tanhOf<F>>,
             &packwise<F, float, expOf<F>>,     &packwise<F, float, log10Of<F>>,    &packwise<D, double, wideTanhOf<D>> };
}

} // namespace
