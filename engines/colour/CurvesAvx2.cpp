// The curve kernels for processors with AVX2 and FMA. This file alone is
// compiled for those instructions; it includes nothing that another file could
// share an inline copy of. It keeps to 128-bit registers (with fused
// multiply-adds and three-operand forms): called once a frame between
// baseline code, 256-bit registers measured slower here, not faster. The long
// sums (the pitch correlation, the convolution's spectra and its head over a
// run of frames) are the exception.
#include "engines/vector/SimdSse2.h"
#include "engines/vector/SimdAvx2.h"
#include "engines/colour/VectorMath.h"
#include "engines/colour/CurveFormulas.h"

namespace qorsuite::colour
{
extern const CurveKernels avx2Kernels;
const CurveKernels avx2Kernels = makeKernels<FloatPack, sineOf, arcsineOf, correlateLagsOf<DoublePack4>, raisedCosines, dotPair, dotRowsOf<DoublePack4>,
                                                   spectralSumOf<DoublePack4>>();
} // namespace qorsuite::colour
