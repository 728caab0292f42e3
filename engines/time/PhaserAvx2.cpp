// The phaser's run built for AVX2 without contraction (a * b + c still rounds
// twice): four coefficients to a register, each lane the steps of one.
#include "engines/time/PhaserStages.h"

namespace qorsuite::space
{

int phaserRunWide (int stages, const PhaserSweep& sweep, const double* cycles, int n, float feedback, float mix, PhaserMemories memories,
                   float* left, float* right) noexcept
{
    return phaser::runStages<4> (stages, sweep, cycles, n, feedback, mix, memories, left, right);
}

} // namespace qorsuite::space
