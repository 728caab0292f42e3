// The level kernels on the x86-64 baseline.
#include "engines/vector/SimdSse2.h"
#include "engines/vector/VectorFunctions.h"
#include "engines/dynamics/LevelMathKernels.h"

namespace qorsuite::dynamics
{
extern const LevelKernels sse2LevelKernels;
const LevelKernels sse2LevelKernels = makeLevelKernels<FloatPack>();
} // namespace qorsuite::dynamics
