#pragma once

#include "engines/colour/OnePole.h"

namespace qorsuite::colour
{

// Memories of one channel's 4x shaper: two smoothing stages and the previous
// input, from which the four sub-samples are interpolated.
struct ShaperMemory
{
    float& stage1;
    float& stage2;
    float& lastInput;
};

// Interpolates to four sub-samples, runs the curve on each, smooths twice at
// the 4x rate and keeps the last sub-sample: aliasing from the curve is mostly
// filtered before the decimation.
template <typename Curve>
inline float shapeOversampled (ShaperMemory memory, float x, float stageGain, Curve&& curve) noexcept
{
    const float last = memory.lastInput;
    for (int k = 1; k <= 4; ++k)
    {
        const float u = (x - last) * static_cast<float> (k) * 0.25f + last;
        const float v = curve (u);
        onePoleStep (memory.stage1, v, stageGain);
        onePoleStep (memory.stage2, memory.stage1, stageGain);
    }
    memory.lastInput = x;
    return memory.stage2;
}

} // namespace qorsuite::colour
