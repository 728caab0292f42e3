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

template <typename D>
void peakDesigns (const double* gainsDb, int count, const double* alpha, const double* cosine, double* b0, double* b1, double* b2,
                  double* a2) noexcept
{
    constexpr int packs = 4 / D::lanes;
    const D one (1.0), scale (0.025);
    D a[packs], n1[packs];
    for (int m = 0; m < packs; ++m)
    {
        a[m] = D::load (alpha + m * D::lanes);
        n1[m] = D (-2.0) * D::load (cosine + m * D::lanes);
    }
    for (int i = 0; i < count; i += 4)
        for (int m = 0; m < packs; ++m)
        {
            const int j = i + m * D::lanes;
            // 1 / (1 + alpha / A) taken as A / (A + alpha): one division, not two.
            const D A = wideTenToThe (D::load (gainsDb + j) * scale);
            const D scaled = a[m] * A, inverse = one / (A + a[m]), t = A * inverse;
            ((one + scaled) * t).store (b0 + j);
            (n1[m] * t).store (b1 + j);
            ((one - scaled) * t).store (b2 + j);
            ((A - a[m]) * inverse).store (a2 + j);
        }
}

template <typename F>
constexpr qorsuite::dynamics::LevelKernels makeLevelKernels()
{
    using D = typename F::Double;
    return { &packwise<F, levelDbOf<F>>, &packwise<F, dbToGainOf<F>>, &packwise<F, tanhOf<F>>,
             &packwise<F, expOf<F>>,     &packwise<F, log10Of<F>>,    &tanhOver<D>, &peakDesigns<D> };
}

} // namespace
