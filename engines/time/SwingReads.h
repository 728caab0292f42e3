#pragma once

// Two lines read over a piece at delays swung by one oscillator (the tape
// echo's heads, the flanger's wet taps): the baseline here, and a second build
// for processors with AVX2 (SwingReadsAvx2.cpp) that takes four frames' sines
// to a register and gathers eight frames' reads at once. Every lane does what
// the baseline does for its frame, so both give the same bits.

#include "engines/time/AllPass.h"
#include "engines/time/DelayLine.h"
#include "engines/time/TimeMath.h"

namespace qorsuite::space
{

// Line k's delay in samples at oscillator phase p:
// ((centre + depth * sin (2 pi (offsets[k] + p))) + shift) * scale + bias.
struct Swing
{
    double offsets[2];
    double centre, depth, shift, scale, bias;
};

// `phase` advanced by `step` once per frame (frame j's phase left in
// phases[j]), and y[k][j]: line k's read at frame j of the piece (before the
// piece's writes, within its piece limits) at the swing's delay for that phase.
inline void swingReads (const LinePool& pool, const Swing& swing, double& phaseNow, double step, int n, double* phases,
                        float (*y)[maxPiece]) noexcept
{
    double phase = phaseNow;
    for (int j = 0; j < n; ++j)
    {
        phase = advancePhase (phase, step);
        phases[j] = phase;
    }
    phaseNow = phase;
    for (int k = 0; k < 2; ++k)
    {
        double delay[maxPiece];
        for (int j = 0; j < n; ++j)
            delay[j] = ((swing.centre + swing.depth * sineOfCycles (swing.offsets[k] + phases[j])) + swing.shift) * swing.scale + swing.bias;
        int32_t whole[maxPiece];
        float fraction[maxPiece];
        pool.tapsFor (delay, n, whole, fraction);
        pool.readPiece (k, whole, fraction, n, y[k]);
    }
}

// The same with AVX2, where the build and the processor have it
// (wideLanesAvailable()); the phases of each sixteen frames are stepped
// while the sines of the sixteen before them are worked out.
void swingReadsWide (const LinePool& pool, const Swing& swing, double& phase, double step, int n, double* phases,
                     float (*y)[maxPiece]) noexcept;

} // namespace qorsuite::space
