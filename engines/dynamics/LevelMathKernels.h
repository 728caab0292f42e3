#pragma once

// The vectorised level functions for the including file's instruction set
// (its packs and VectorFunctions.h included first), at the width it chooses.

#include "engines/dynamics/LevelMath.h"

namespace
{

// A row of values, a pack at a time; the tail is padded into one more pack.
template <typename F, F (*function) (F)>
void packwise (const float* in, float* out, int count) noexcept
{
    // One value (a frame with moving controls): broadcast straight from the
    // value just stored, as a wide load of a half-written row would wait for
    // the store to retire first.
    if (count == 1)
    {
        float lanes[F::lanes];
        function (F (in[0])).store (lanes);
        out[0] = lanes[0];
        return;
    }
    int i = 0;
    for (; i + F::lanes <= count; i += F::lanes)
        function (F::load (in + i)).store (out + i);
    if (i < count)
    {
        float tail[F::lanes] {};
        for (int k = i; k < count; ++k)
            tail[k - i] = in[k];
        function (F::load (tail)).store (tail);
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

template <typename D>
void tanhOver (const double* in, double* out, int count, double divisor) noexcept
{
    const D by (divisor);
    int i = 0;
    for (; i + D::lanes <= count; i += D::lanes)
        wideTanhOf (D::load (in + i), by).store (out + i);
    if (i < count)
    {
        double tail[D::lanes] {};
        for (int k = i; k < count; ++k)
            tail[k - i] = in[k];
        wideTanhOf (D::load (tail), by).store (tail);
        for (int k = i; k < count; ++k)
            out[k] = tail[k - i];
    }
}

template <typename F>
constexpr qorsuite::dynamics::LevelKernels makeLevelKernels()
{
    using D = typename F::Double;
    return { &packwise<F, levelDbOf<F>>, &packwise<F, dbToGainOf<F>>, &packwise<F, tanhOf<F>>,
             &packwise<F, expOf<F>>,     &packwise<F, log10Of<F>>,    &tanhOver<D> };
}

} // namespace
