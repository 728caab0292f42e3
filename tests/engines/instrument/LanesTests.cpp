// The voices' own vector functions against the standard library, over the
// ranges the voices use them in.
#include "engines/instrument/Lanes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qorsuite::instrument;

TEST (Lanes, DoublePrecisionFunctionsMatchTheLibrary)
{
    double worstExp = 0.0, worstTan = 0.0, worstSin = 0.0;
    for (int i = 0; i <= 20000; ++i)
    {
        const double u = i / 20000.0;
        const double x = -60.0 + 120.0 * u;          // octaves of cutoffs and pitches
        const double a = 1.0e-5 + (0.45 * pi - 1.0e-5) * u; // pi fc / sr up to 0.45 sr
        const double t = -3.0 + 6.0 * u;             // turns
        const Doubles e = exp2Lanes (doubles (x, x * 0.5, -x, 0.25 * x));
        const Doubles g = tanLanes (doubles (a, a * 0.5, a * 0.25, a));
        const Doubles s = sinTurns (doubles (t, t * 0.5, -t, u));
        worstExp = std::max ({ worstExp, std::fabs (e[0] / std::exp2 (x) - 1.0), std::fabs (e[2] / std::exp2 (-x) - 1.0) });
        worstTan = std::max ({ worstTan, std::fabs (g[0] / std::tan (a) - 1.0), std::fabs (g[2] / std::tan (a * 0.25) - 1.0) });
        worstSin = std::max ({ worstSin, std::fabs (s[0] - std::sin (2.0 * pi * t)), std::fabs (s[3] - std::sin (2.0 * pi * u)),
                               std::fabs (sinTurns (t) - std::sin (2.0 * pi * t)) });
    }
    // A few units in the last place; the library's own sin (2 pi t) loses that much
    // to the rounding of 2 pi t.
    EXPECT_LT (worstExp, 4e-16);
    EXPECT_LT (worstTan, 2e-15);
    EXPECT_LT (worstSin, 4e-15);
    EXPECT_EQ (exp2Lanes (doubles (3.0))[1], 8.0);
    EXPECT_EQ (exp2Lanes (doubles (-1.0))[2], 0.5);
}

TEST (Lanes, SinglePrecisionExponentialWithinAFewUnitsOfTheLastPlace)
{
    // Relative to the rounding that a float argument itself carries, |x| units of 2^-24.
    double worst = 0.0;
    for (int i = 0; i <= 200000; ++i)
    {
        const float x = -80.0f + (float) i * 4.0e-4f;
        const Floats e = expLanes (Floats { x, x * 0.5f, x * 0.01f, 0.0f });
        const auto error = [] (float value, float at) { return std::fabs (value / std::exp ((double) at) - 1.0) / (3.0e-7 + 1.2e-7 * std::fabs (at)); };
        worst = std::max ({ worst, error (e[0], x), error (e[2], x * 0.01f) });
        EXPECT_EQ (e[3], 1.0f);
    }
    EXPECT_LT (worst, 1.0);
    EXPECT_EQ (expLanes (floats (-200.0f))[0], 0.0f);
}

TEST (Lanes, SinglePrecisionSineWithinAFewUnitsOfTheLastPlace)
{
    double worst = 0.0;
    for (int i = -400000; i <= 400000; ++i)
    {
        const float x = (float) i * 5.0e-5f; // -20 .. 20 radians
        const Floats s = sinLanes (Floats { x, -x, x * 0.5f, x + 1.0f });
        const double exact = std::sin ((double) x);
        // Absolute near zeros (the two-part reduction's limit), relative elsewhere.
        worst = std::max (worst, std::fabs (s[0] - exact) / std::max (std::fabs (exact), 0.01));
        EXPECT_EQ (s[1], -s[0]) << x;
    }
    EXPECT_LT (worst, 2.5e-7);
}
