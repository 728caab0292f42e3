#pragma once

// The per-sample frame every time product runs in. Each model file instantiates
// it for its own products, so each model is compiled into its frame.
#include "engines/time/TimeEngine.h"

#include "engines/time/OnePole.h"
#include "engines/time/TimeMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qorsuite
{
namespace space
{
inline bool sameBits (const float* a, const float* b, int count) noexcept
{
    uint64_t difference = 0;
    int i = 0;
    for (; i + 2 <= count; i += 2)
    {
        uint64_t x, y;
        std::memcpy (&x, a + i, sizeof (x));
        std::memcpy (&y, b + i, sizeof (y));
        difference |= x ^ y;
    }
    if (i < count)
    {
        uint32_t x, y;
        std::memcpy (&x, a + i, sizeof (x));
        std::memcpy (&y, b + i, sizeof (y));
        difference |= x ^ y;
    }
    return difference == 0;
}
} // namespace space

// Smoothed values arrive in natural units; they are held to their rows, and a
// non-finite one falls back to its default. While they keep their bits the
// last sample's result stands, and so does everything derived from it.
inline const float* TimeEngine::acceptControls (const float* parameters) noexcept
{
    const int count = parameterCount;
    const float* given = parameters != nullptr ? parameters : rowDefault;
    controlsMoved = revalidate || ! cachesEnabled || ! space::sameBits (given, incoming, count);
    if (controlsMoved)
    {
        revalidate = false;
        for (int i = 0; i < count; ++i)
        {
            const float x = given[i];
            incoming[i] = x;
            validated[i] = std::isfinite (x) ? std::min (rowMaximum[i], std::max (rowMinimum[i], x)) : rowDefault[i];
        }
    }
    return validated;
}

inline float TimeEngine::cornerCoefficient (float cornerHz) noexcept
{
    if (stale (dampingKey, cornerHz))
        dampingCoefficient = space::onePoleCoefficient (cornerHz, sampleRate);
    return dampingCoefficient;
}

inline bool TimeEngine::mixOut (const float* dry, const float* wet, float mix, float& left, float& right) noexcept
{
    float outLeft = (wet[0] - dry[0]) * mix + dry[0];
    float outRight = (wet[1] - dry[1]) * mix + dry[1];
    bool cleared = false;
    if (! (std::isfinite (outLeft) && std::isfinite (outRight)))
    {
        // Finite input near the float limit can overflow inside a network.
        // Whatever turned non-finite is cleared, so the product plays on at
        // once instead of staying silent until the next prepare.
        if (! (std::isfinite (wet[0]) && std::isfinite (wet[1])))
        {
            clearSignalMemories();
            cleared = true;
            outLeft = (0.0f - dry[0]) * mix + dry[0];
            outRight = (0.0f - dry[1]) * mix + dry[1];
        }
        if (! std::isfinite (outLeft))
            outLeft = 0.0f;
        if (! std::isfinite (outRight))
            outRight = 0.0f;
    }
    left = outLeft;
    right = outRight;
    return cleared;
}

inline int TimeEngine::mixPiece (const float* wetLeft, const float* wetRight, const float* dryLeft, const float* dryRight,
                                 float width, float mix, float* left, float* right, int n) noexcept
{
    const float* input[2] { dryLeft, dryRight };
    return mixPieceOf<true> (wetLeft, wetRight, dryLeft, dryRight, input, width, mix, left, right, n);
}

template <bool widened>
int TimeEngine::mixPieceOf (const float* wetLeft, const float* wetRight, const float* dryLeft, const float* dryRight,
                            const float* const* input, float width, float mix, float* left, float* right, int n) noexcept
{
    const auto wetAt = [&] (int j, float* wet) {
        wet[0] = wetLeft[j];
        wet[1] = wetRight[j];
        if (widened)
            space::widen (wet[0], wet[1], width);
    };
    // The whole piece at once first; only a piece with a result that is not
    // finite goes again frame by frame. The outputs take the inputs' places.
    uint32_t unfinished = 0;
    for (int j = 0; j < n; ++j)
    {
        float wet[2];
        wetAt (j, wet);
        const float outLeft = (wet[0] - dryLeft[j]) * mix + dryLeft[j];
        const float outRight = (wet[1] - dryRight[j]) * mix + dryRight[j];
        left[j] = outLeft;
        right[j] = outRight;
        uint32_t a, b;
        std::memcpy (&a, &outLeft, sizeof (a));
        std::memcpy (&b, &outRight, sizeof (b));
        unfinished |= ((a & 0x7f800000u) == 0x7f800000u) | ((b & 0x7f800000u) == 0x7f800000u);
    }
    if (unfinished == 0)
        return 0;
    for (int j = 0; j < n; ++j)
    {
        float wet[2];
        wetAt (j, wet);
        const float dry[2] { dryLeft[j], dryRight[j] };
        // The frames after a clearing one go again from the cleared memories.
        if (mixOut (dry, wet, mix, left[j], right[j]))
        {
            // They go again as input: give them back their (sanitised)
            // samples in place of the outputs written above.
            for (int k = j + 1; k < n; ++k)
            {
                left[k] = input[0][k];
                right[k] = input[1][k];
            }
            return j + 1;
        }
    }
    return 0;
}

template <TimeEngine::ModelStep model>
void TimeEngine::frames (float* left, float* right, int count, const float* parameters) noexcept
{
    const float* p = acceptControls (parameters);
    const float mix = p[parameterCount - 1];
    for (int i = 0; i < count; ++i)
    {
        float dry[2] { std::isfinite (left[i]) ? left[i] : 0.0f, std::isfinite (right[i]) ? right[i] : 0.0f };
        float wet[2];
        (this->*model) (dry, wet, p);
        mixOut (dry, wet, mix, left[i], right[i]);
        // The rest of the run has the same controls.
        controlsMoved = false;
    }
}

} // namespace qorsuite
