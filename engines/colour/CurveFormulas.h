#pragma once

// The shaper curves, written once for any lane type T: float (one lane,
// evaluated exactly) or a vector pack. Each file that includes this declares,
// before it, for its T: tanhOf, atanOf, expOf, foldOf, negate, select,
// atLeast, lessThan and a Lanes<T> with load and store. The arithmetic between
// the transcendental calls is the same, operation for operation, for every T,
// so the kinds of evaluation differ only in those calls.

#include "engines/colour/Curves.h"

namespace
{

using qorsuite::colour::CurveKernels;
using qorsuite::colour::CurveSettings;
using qorsuite::colour::curveBatch;

template <typename T>
T scaledTanh (T u, const CurveSettings& s)
{
    return tanhOf (T (s.gain) * u * T (s.second)) / T (s.divisor);
}

template <typename T>
T biasedTanh (T u, const CurveSettings& s)
{
    return (tanhOf (T (s.gain) * u + T (s.bias)) - T (s.offset)) / T (s.divisor);
}

template <typename T>
T arctangent (T u, const CurveSettings& s)
{
    return atanOf (T (s.gain) * u) / T (s.divisor);
}

// Positive swings approach 1, negative ones approach -second.
template <typename T>
T exponentialClip (T u, const CurveSettings& s)
{
    const T v = T (s.gain) * u;
    const T positive = T (1.0f) - expOf (negate (v));
    const T negative = T (-s.second) * (T (1.0f) - expOf (v / T (s.second)));
    return select (atLeast (v, T (0.0f)), positive, negative) / T (s.divisor);
}

template <typename T>
T fuzz (T u, const CurveSettings& s)
{
    return (tanhOf (T (3.0f) * tanhOf (T (s.gain) * u + T (s.bias))) - T (s.offset)) * T (0.55f);
}

// Three cascaded stages; the offset in the middle one adds even harmonics and
// subtracting tanh (0.08) keeps silence at zero.
template <typename T>
T preamp (T u, const CurveSettings& s)
{
    return tanhOf (T (1.5f) * (tanhOf (T (2.0f) * tanhOf (T (s.gain) * u) + T (0.08f)) - T (0.07982977f))) * T (0.55f);
}

// A triangle fold: identity within -1..1, reflected beyond.
template <typename T>
T fold (T u, const CurveSettings& s)
{
    T c = T (s.gain) * (u + T (s.offset));
    c = select (lessThan (c, T (0.0f)), c * T (s.second), c);
    return foldOf (T (1.5707964f) * c) * T (0.63661975f);
}

// Each value on its own; the lanes may hold them in any order.
template <typename T, T (*curve) (T, const CurveSettings&)>
void batch (const float* u, float* v, const CurveSettings& s) noexcept
{
    T x[curveBatch / Lanes<T>::count];
    Lanes<T>::split (u, x);
    for (auto& lane : x)
        lane = curve (lane, s);
    Lanes<T>::join (x, v);
}

// preamp's three stages, each over a row of batches.
template <typename T>
void preampRows (const float* u, float* v, int batches, const CurveSettings& s) noexcept
{
    constexpr int packs = curveBatch / Lanes<T>::count;
    constexpr int chunk = 16;
    T x[chunk * packs];
    for (int b = 0; b < batches; b += chunk)
    {
        const int n = (batches - b < chunk ? batches - b : chunk) * packs;
        for (int j = 0; j < n; j += packs)
            Lanes<T>::split (u + (b * packs + j) * Lanes<T>::count, x + j);
        for (int j = 0; j < n; ++j)
            x[j] = tanhOf (T (s.gain) * x[j]);
        for (int j = 0; j < n; ++j)
            x[j] = tanhOf (T (2.0f) * x[j] + T (0.08f));
        for (int j = 0; j < n; ++j)
            x[j] = tanhOf (T (1.5f) * (x[j] - T (0.07982977f))) * T (0.55f);
        for (int j = 0; j < n; j += packs)
            Lanes<T>::join (x + j, v + (b * packs + j) * Lanes<T>::count);
    }
}

template <typename T, T (*function) (T)>
void apply (const float* in, float* out, std::size_t count) noexcept
{
    std::size_t i = 0;
    for (; i + Lanes<T>::count <= count; i += Lanes<T>::count)
        Lanes<T>::store (out + i, function (Lanes<T>::load (in + i)));
    if (i < count)
    {
        float tail[Lanes<T>::count] {};
        for (std::size_t k = i; k < count; ++k)
            tail[k - i] = in[k];
        Lanes<T>::store (tail, function (Lanes<T>::load (tail)));
        for (std::size_t k = i; k < count; ++k)
            out[k] = tail[k - i];
    }
}

template <typename T, T (*sine) (T), T (*arcsine) (T), CurveKernels::Correlation correlation, void (*fade) (const double*, double*) noexcept,
          void (*dot) (const double*, const double*, const double*, int, double*) noexcept,
          void (*dotRows) (const double*, const double*, const double*, int, int, double*, double*) noexcept,
          void (*accumulate) (const double*, const double*, const double* const*, int, int, double*, double*) noexcept>
constexpr CurveKernels makeKernels()
{
    return { &batch<T, scaledTanh<T>>,      &batch<T, biasedTanh<T>>, &batch<T, arctangent<T>>,
             &batch<T, exponentialClip<T>>, &batch<T, fuzz<T>>,       &batch<T, preamp<T>>,
             &batch<T, fold<T>>,           &preampRows<T>,
             &apply<T, tanhOf>,             &apply<T, atanOf>,        &apply<T, expOf>,
             &apply<T, sine>,               &apply<T, arcsine>,
             correlation,                   fade,
             dot,                           dotRows,                  accumulate };
}

} // namespace
