// The phaser's run built for AVX2 without contraction (a * b + c still rounds
// twice): four coefficients to a register, each lane the steps of one.
#include "engines/time/PhaserStages.h"

namespace qorsuite::space
{

bool phaserRunWideAvailable() noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
#else
    return false;
#endif
}

int phaserRunWide (int stages, const PhaserSweep& sweep, const double* cycles, int n, float feedback, float mix, PhaserMemories memories,
                   float* left, float* right) noexcept
{
    return phaser::runStages<4> (stages, sweep, cycles, n, feedback, mix, memories, left, right);
}

} // namespace qorsuite::space
