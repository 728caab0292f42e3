#pragma once

#include "engines/time/SineSteps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qorsuite::space
{

// The loop gain that takes a recirculating path of `delaySamples` down 60 dB in
// `decaySeconds`, never above 0.9995.
inline float decayGain (double delaySamples, double decaySeconds, double sampleRate) noexcept
{
    const double g = std::pow (10.0, -3.0 * delaySamples / (decaySeconds * sampleRate));
    return static_cast<float> (g < 0.9995 ? g : 0.9995);
}

// The fractional part, for positive and negative phases alike (x - floor x).
inline double wrapPhase (double phase) noexcept
{
    if (phase >= 1.0 || phase < 0.0)
        phase -= std::floor (phase);
    return phase;
}

inline double advancePhase (double phase, double increment) noexcept
{
    return wrapPhase (phase + increment);
}

// sin (2 pi x) for phases well inside +-2^30 cycles. Reduced exactly to a
// quarter wave in double, then an odd polynomial fitted to within 3e-11
// relative: far below single precision, and the same bits on every platform,
// unlike the library's sine. Branch-free, so loops of it vectorise.
inline double sineOfCycles (double cycles) noexcept
{
    const double shifted = cycles + 0.5;
    double whole = static_cast<double> (static_cast<int32_t> (shifted));
    whole -= whole > shifted ? 1.0 : 0.0;
    double r = cycles - whole; // [-0.5, 0.5]
    // Fold onto [-0.25, 0.25]: 0.5 - r above 0.25, -0.5 - r below -0.25.
    r = std::max (std::min (r, 0.5 - r), -0.5 - r);
    const double u = r * r;
    double p = sineSteps[0];
    for (int k = 1; k < 6; ++k)
        p = p * u + sineSteps[k];
    return r * p;
}

inline double cosineOfCycles (double cycles) noexcept { return sineOfCycles (cycles + 0.25); }

// 2^x for |x| well below 1000: the nearest whole power exactly, times a
// polynomial for 2^f on [-0.5, 0.5] fitted to within 2e-14 relative.
inline double exp2Of (double x) noexcept
{
    const double shifted = x + 0.5;
    double whole = static_cast<double> (static_cast<int32_t> (shifted));
    whole -= whole > shifted ? 1.0 : 0.0;
    const double f = x - whole;
    double p = 1.0205905413765595e-07;
    p = p * f + 1.325964524488711e-06;
    p = p * f + 1.5252672924850737e-05;
    p = p * f + 0.0001540343375125101;
    p = p * f + 0.0013333558200794592;
    p = p * f + 0.009618129193934313;
    p = p * f + 0.05550410866465167;
    p = p * f + 0.2402265069564034;
    p = p * f + 0.6931471805599462;
    p = p * f + 1.0000000000000135;
    const auto exponent = static_cast<uint64_t> (static_cast<uint32_t> (static_cast<int32_t> (whole) + 1023)) << 52;
    double scale;
    std::memcpy (&scale, &exponent, sizeof (scale));
    return p * scale;
}

// tanh for single-precision signals: a [11/10] rational fit evaluated in double,
// within one unit in the last place of the correctly rounded value, exactly odd
// and exactly 0 at 0. Beyond 9.5 the float result is 1 anyway. Both
// polynomials in v^2 from their first coefficient on, p = p * v^2 + next.
inline constexpr double tanhNumerator[6] = { 3.460864941065958e-11, 1.0771711846659215e-07, 4.1667950495220955e-05,
                                             0.0044023934993358245, 0.14081524445873203,     0.9999999999297717 };
inline constexpr double tanhDenominator[6] = { 2.8235488094594045e-09, 2.5476952291566796e-06, 0.0004963063429242261,
                                               0.029118587159956223,   0.4741485770462342,     1.0 };

inline float tanhOf (float x) noexcept
{
    double v = x;
    v = v > 9.5 ? 9.5 : (v < -9.5 ? -9.5 : v);
    const double u = v * v;
    double p = tanhNumerator[0], q = tanhDenominator[0];
    for (int k = 1; k < 6; ++k)
    {
        p = p * u + tanhNumerator[k];
        q = q * u + tanhDenominator[k];
    }
    return static_cast<float> (v * p / q);
}

// Mid stays, side scales: 1 leaves the pair, 0 makes it mono, 2 doubles the side.
inline void widen (float& left, float& right, float width) noexcept
{
    const float mid = (left + right) * 0.5f;
    const float side = width * (left - right) * 0.5f;
    left = mid + side;
    right = mid - side;
}

// Tap j of the 129-tap Hilbert transformer: the ideal 2 / (i pi) on odd offsets
// i = j - 64 from the centre, under a Blackman window; even offsets are 0.
inline float hilbertTap (int j) noexcept
{
    constexpr double pi = 3.14159265358979323846264338327950288;
    const int i = j - 64;
    if (i % 2 == 0)
        return 0.0f;
    const double window = 0.42 - 0.5 * std::cos (2.0 * pi * j / 128.0) + 0.08 * std::cos (4.0 * pi * j / 128.0);
    return static_cast<float> (2.0 / (i * pi) * window);
}

} // namespace qorsuite::space
