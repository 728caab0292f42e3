#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qorsuite::dynamics
{

constexpr double twoPi = 6.283185307179586476925286766559;

// Filter and follower memories below this are stored as 0, so tails end in
// exact zeros instead of crawling through denormal numbers.
constexpr float memoryFloor = 1.0e-25f;
constexpr double memoryFloorDouble = 1.0e-25;
// A section memory this small is zeroed even while its partner still rings.
constexpr double memoryTraceDouble = 1.0e-30;

enum class SectionType : int32_t
{
    LowPass = 0,
    HighPass = 1,
    BandPass = 2, // constant 0 dB peak gain
    Peak = 3,
    LowShelf = 4,
    HighShelf = 5
};

// One second-order section in transposed direct form II, all in double. The
// design is kept with the inputs that made it and only redone when one of them
// changes, so a still control costs no sine, cosine or power.
struct BiquadSection
{
    static constexpr double unknown = std::numeric_limits<double>::quiet_NaN();

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;
    double designFrequency = -1.0, designQ = -1.0, designGain = -999.0, designSampleRate = -1.0;
    int32_t designType = 0;
    // The parts of a design that depend on fewer inputs, kept with those inputs
    // (NaN: none yet), so that a gain that moves alone costs no sine or cosine
    // and a frequency that moves alone no power.
    double trigFrequency = unknown, trigRate = unknown, sine = 0.0, cosine = 1.0;
    double amplitudeGain = unknown, amplitude = 1.0;

    void reset() noexcept { *this = BiquadSection(); }

    // Forgets the stored design so that the next design recomputes; the signal memories stay.
    void forgetDesign() noexcept
    {
        designFrequency = designQ = designSampleRate = -1.0;
        designGain = -999.0;
        trigFrequency = trigRate = amplitudeGain = unknown;
    }

    static double limitedFrequency (double frequency, double rate) noexcept
    {
        // The floor comes first so that NaN lands on it.
        return std::min (std::max (5.0, frequency), 0.45 * rate);
    }

    static double limitedQ (double q) noexcept { return std::min (std::max (0.2, q), 20.0); }

    // Returns true when the coefficients were recomputed.
    bool design (SectionType type, double frequency, double q, double gainDb, double rate) noexcept
    {
        const double f = limitedFrequency (frequency, rate);
        const double Q = limitedQ (q);
        const auto typeCode = static_cast<int32_t> (type);
        if (typeCode == designType && f == designFrequency && Q == designQ && gainDb == designGain && rate == designSampleRate)
            return false;

        designType = typeCode;
        designFrequency = f;
        designQ = Q;
        designGain = gainDb;
        designSampleRate = rate;

        if (! (f == trigFrequency && rate == trigRate))
        {
            const double w = twoPi * f / rate;
            sine = std::sin (w);
            cosine = std::cos (w);
            trigFrequency = f;
            trigRate = rate;
        }
        if (! (gainDb == amplitudeGain))
        {
            amplitude = std::pow (10.0, gainDb / 40.0);
            amplitudeGain = gainDb;
        }
        const double s = sine;
        const double c = cosine;
        const double A = amplitude;
        const double alpha = s / (2.0 * Q);

        double n0 = 1.0, n1 = 0.0, n2 = 0.0, d0 = 1.0, d1 = 0.0, d2 = 0.0;
        switch (type)
        {
            case SectionType::LowPass:
                n0 = (1.0 - c) / 2.0; n1 = 1.0 - c; n2 = (1.0 - c) / 2.0;
                d0 = 1.0 + alpha; d1 = -2.0 * c; d2 = 1.0 - alpha;
                break;
            case SectionType::HighPass:
                n0 = (1.0 + c) / 2.0; n1 = -(1.0 + c); n2 = (1.0 + c) / 2.0;
                d0 = 1.0 + alpha; d1 = -2.0 * c; d2 = 1.0 - alpha;
                break;
            case SectionType::BandPass:
                n0 = alpha; n1 = 0.0; n2 = -alpha;
                d0 = 1.0 + alpha; d1 = -2.0 * c; d2 = 1.0 - alpha;
                break;
            case SectionType::Peak:
                n0 = 1.0 + alpha * A; n1 = -2.0 * c; n2 = 1.0 - alpha * A;
                d0 = 1.0 + alpha / A; d1 = -2.0 * c; d2 = 1.0 - alpha / A;
                break;
            case SectionType::LowShelf:
            case SectionType::HighShelf:
            {
                // Q acts as the shelf slope, effectively limited to 0.25 ... 1.
                const double u = Q < 0.25 ? 3.0 : (Q > 1.0 ? 0.0 : 1.0 / Q - 1.0);
                const double beta = 2.0 * std::sqrt (A) * std::sqrt ((A + 1.0 / A) * u + 2.0) * s / 2.0;
                if (type == SectionType::LowShelf)
                {
                    n0 = A * ((A + 1.0) - (A - 1.0) * c + beta);
                    n1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
                    n2 = A * ((A + 1.0) - (A - 1.0) * c - beta);
                    d0 = (A + 1.0) + (A - 1.0) * c + beta;
                    d1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
                    d2 = (A + 1.0) + (A - 1.0) * c - beta;
                }
                else
                {
                    n0 = A * ((A + 1.0) + (A - 1.0) * c + beta);
                    n1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
                    n2 = A * ((A + 1.0) + (A - 1.0) * c - beta);
                    d0 = (A + 1.0) - (A - 1.0) * c + beta;
                    d1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
                    d2 = (A + 1.0) - (A - 1.0) * c - beta;
                }
                break;
            }
        }

        b0 = n0 / d0;
        b1 = n1 / d0;
        b2 = n2 / d0;
        a1 = d1 / d0;
        a2 = d2 / d0;
        return true;
    }

    // Takes another section's design (coefficients and design inputs) and keeps its own memories.
    void copyDesign (const BiquadSection& other) noexcept
    {
        b0 = other.b0; b1 = other.b1; b2 = other.b2; a1 = other.a1; a2 = other.a2;
        designFrequency = other.designFrequency;
        designQ = other.designQ;
        designGain = other.designGain;
        designSampleRate = other.designSampleRate;
        designType = other.designType;
    }

    // Takes coefficients made elsewhere from these (already limited) design inputs; the memories stay.
    void adoptDesign (SectionType type, double frequency, double q, double gainDb, double rate, double nb0, double nb1, double nb2,
                      double na1, double na2) noexcept
    {
        b0 = nb0; b1 = nb1; b2 = nb2; a1 = na1; a2 = na2;
        designType = static_cast<int32_t> (type);
        designFrequency = frequency;
        designQ = q;
        designGain = gainDb;
        designSampleRate = rate;
    }

    bool sameDesignAs (const BiquadSection& other) const noexcept
    {
        return designType == other.designType && designFrequency == other.designFrequency && designQ == other.designQ
            && designGain == other.designGain && designSampleRate == other.designSampleRate;
    }

    double process (float input) noexcept
    {
        const double x = input;
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        // The memories go to 0 together: zeroing one while the other still rings
        // puts energy back in, and a resonant section would hum at the floor for
        // ever. Alone, one is zeroed only far below the floor, where what that puts
        // back dies away, so an output passing near 0 never lands on a subnormal float.
        if (std::fabs (z1) < memoryFloorDouble && std::fabs (z2) < memoryFloorDouble)
            z1 = z2 = 0.0;
        if (std::fabs (z1) < memoryTraceDouble)
            z1 = 0.0;
        if (std::fabs (z2) < memoryTraceDouble)
            z2 = 0.0;
        return y;
    }
};

} // namespace qorsuite::dynamics
