#pragma once

// The vectorised level functions for the including file's instruction set
// (SimdSse2.h and VectorFunctions.h included first).

#include "engines/dynamics/LevelMath.h"

namespace
{

// A row of values, a pack at a time; the tail is padded into one more pack.
template <FloatPack (*function) (FloatPack)>
void packwise (const float* in, float* out, int count) noexcept
{
    int i = 0;
    for (; i + FloatPack::lanes <= count; i += FloatPack::lanes)
        function (FloatPack::load (in + i)).store (out + i);
    if (i < count)
    {
        float tail[FloatPack::lanes] {};
        for (int k = i; k < count; ++k)
            tail[k - i] = in[k];
        function (FloatPack::load (tail)).store (tail);
        for (int k = i; k < count; ++k)
            out[k] = tail[k - i];
    }
}

inline FloatPack levelDbOf (FloatPack x) { return FloatPack (20.0f) * log10Of (maxOf (FloatPack (1.0e-12f), x)); }

// 0.05 d rounds as the exact evaluation rounds it; -0 and +0 give exactly 1.
inline FloatPack dbToGainOf (FloatPack d)
{
    return select (equalTo (d, FloatPack (0.0f)), FloatPack (1.0f), tenToThe (FloatPack (0.05f) * d));
}

void tanhWideOf (const double* in, double* out, int count) noexcept
{
    static_assert (DoublePack::lanes == 2, "one value left over at most");
    int i = 0;
    for (; i + DoublePack::lanes <= count; i += DoublePack::lanes)
        tanhOf (DoublePack::load (in + i)).store (out + i);
    if (i < count)
    {
        double tail[DoublePack::lanes] {};
        tail[0] = in[i];
        tanhOf (DoublePack::load (tail)).store (tail);
        out[i] = tail[0];
    }
}

constexpr qorsuite::dynamics::LevelKernels makeLevelKernels()
{
    return { &packwise<levelDbOf>, &packwise<dbToGainOf>, &packwise<tanhOf>, &packwise<expOf>, &packwise<log10Of>, &tanhWideOf };
}

} // namespace
