#pragma once

// The section lists of the equaliser products. The engine filters through them
// and the editor draws their response, so both always see the same designs.

#include "engines/dynamics/BiquadSection.h"

#include <complex>
#include <cstdint>
#include <cstring>

namespace qorsuite
{
namespace dynamics
{

// The design inputs of one section, before the design's own limits.
struct BandDesign
{
    SectionType type = SectionType::Peak;
    double frequencyHz = 1000.0;
    double q = 1.0;
    double gainDb = 0.0;
};

// One curve of an equaliser: its sections in the order the signal meets them,
// the gain of its output (or master) row and its mix fraction.
struct EqualiserCascade
{
    static constexpr int maxBands = 12;

    BandDesign bands[maxBands];
    int count = 0;
    float outputDb = 0.0f; // 0 when the product has no output row
    float mix = 1.0f;      // 1 when the product has no mix row
};

// The clamped controls an equaliser last designed its sections from, and the
// cascade they gave. The designs are pure functions of the controls and the rate,
// so while every control keeps its bits they stand and nothing is re-derived.
struct SteadyControls
{
    static constexpr int maxRows = 32;

    EqualiserCascade cascade;
    uint32_t bits[maxRows] {};
    bool valid = false;

    bool unchanged (const float* p, int rows) const noexcept
    {
        if (! valid)
            return false;
        uint32_t difference = 0;
        for (int i = 0; i < rows; ++i)
        {
            uint32_t b;
            std::memcpy (&b, p + i, sizeof b);
            difference |= b ^ bits[i];
        }
        return difference == 0;
    }

    void remember (const float* p, int rows) noexcept
    {
        std::memcpy (bits, p, sizeof (float) * (size_t) rows);
        valid = true;
    }

    void forget() noexcept { valid = false; }
};

// How many curves a product draws: two for the dynamic and the mid/side
// equalisers, one for the other equalisers, none for anything else.
constexpr int curveCount (int32_t productId) noexcept
{
    return (productId == 17 || productId == 18) ? 2 : ((productId >= 11 && productId <= 16) ? 1 : 0);
}

// Fills `cascade` for clamped parameter rows p. Tidal Quartet's curve 0 holds its
// range settings and curve 1 the band gains given (0 dB when none are given);
// Prism Axis's curve 0 is the mid and curve 1 the side. Returns false for a
// product that is not an equaliser or a curve it does not have.
bool equaliserCascade (int32_t productId, const float* p, int curve, const float* bandGains,
                       EqualiserCascade& cascade) noexcept;

// The rate a dynamics engine runs at when prepared with `requested`.
double engineRate (double requested) noexcept;

// The response of one designed section at e^(jw).
std::complex<double> sectionResponse (const BiquadSection& section, double omega) noexcept;

} // namespace dynamics

// The complex response of an equaliser product's current settings, designed with
// the engine's own sections: (1 - m) + m g H_1 ... H_n. Built once per curve and
// evaluated at any number of frequencies; never touches a running engine.
class EqualiserResponse
{
public:
    // `values` holds the product's rows in natural units, one float per row; they
    // are limited to the rows' ranges as the engine limits them (a non-finite
    // value reads as the row default). `bandGains`: the four dynamic band gains
    // in dB, or null.
    EqualiserResponse (int32_t productId, const float* values, double sampleRate, const float* bandGains = nullptr,
                       int curve = 0) noexcept;

    std::complex<double> at (double frequencyHz) const noexcept;
    bool valid() const noexcept { return isEqualiser; }

private:
    dynamics::BiquadSection sections[dynamics::EqualiserCascade::maxBands];
    int count = 0;
    double outputGain = 1.0;
    double mix = 1.0;
    double rate = 48000.0;
    bool isEqualiser = false;
};

// One-off form of the above; 1 for a product that is not an equaliser.
std::complex<double> responseAt (int32_t productId, const float* values, double frequencyHz, double sampleRate,
                                 const float* bandGains = nullptr, int curve = 0) noexcept;

} // namespace qorsuite
