#pragma once

#include "engines/time/TimeMath.h"

#include <cstddef>

namespace qorsuite::space
{

// A free-running oscillator's sines at fixed phase offsets, worked out a block
// of samples ahead: the phase never depends on the signal, so its sines can be
// computed together (and vectorised) off each sample's critical path. The
// values are exactly those of advancing and evaluating sample by sample.
class SineAhead
{
public:
    static constexpr int block = 16;
    static constexpr int maxStreams = 8;

    void restart() noexcept { cursor = block; }

    // Advances `phase` by `increment` and returns this sample's sines, one per offset.
    template <size_t streams>
    const double* next (double& phase, double increment, const double (&offsets)[streams]) noexcept
    {
        static_assert (streams <= maxStreams, "too many streams");
        if (cursor == block)
        {
            double p = phase;
            for (int i = 0; i < block; ++i)
            {
                p = advancePhase (p, increment);
                phases[i] = p;
            }
            for (int i = 0; i < block; ++i)
                for (size_t s = 0; s < streams; ++s)
                    values[i][s] = sineOfCycles (offsets[s] + phases[i]);
            cursor = 0;
        }
        phase = phases[cursor];
        return values[cursor++];
    }

private:
    double phases[block] {};
    double values[block][maxStreams] {};
    int cursor = block;
};

} // namespace qorsuite::space
