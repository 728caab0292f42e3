// The curve kernels for processors with AVX2 and FMA. This file alone is
// compiled for those instructions; it includes nothing that another file could
// share an inline copy of. It keeps to 128-bit registers (with fused
// multiply-adds and three-operand forms): called once a frame between
// baseline code, 256-bit registers measured slower here, not faster.
#include "engines/vector/SimdSse2.h"
#include "engines/colour/VectorMath.h"
#include "engines/colour/CurveFormulas.h"

namespace qorsuite::colour
{
extern const CurveKernels avx2Kernels;
const CurveKernels avx2Kernels = makeKernels<FloatPack, sineOf, arcsineOf, correlateLags, raisedCosines, dotPair, spectralSum>();
} // namespace qorsuite::colour
