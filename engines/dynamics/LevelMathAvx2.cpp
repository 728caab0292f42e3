// The level kernels for processors with AVX2 and FMA. This file alone is
// compiled for those instructions and includes nothing another file could
// share an inline copy of. Its rows are long enough for the full width.
#include "engines/vector/SimdAvx2.h"
#include "engines/vector/VectorFunctions.h"
#include "engines/dynamics/LevelMathKernels.h"

namespace qorsuite::dynamics
{
extern const LevelKernels avx2LevelKernels;
const LevelKernels avx2LevelKernels = makeLevelKernels<FloatPack8>();
} // namespace qorsuite::dynamics
