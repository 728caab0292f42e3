// The curve kernels on the x86-64 baseline.
#include "engines/vector/SimdSse2.h"
#include "engines/colour/VectorMath.h"
#include "engines/colour/CurveFormulas.h"

namespace qorsuite::colour
{
extern const CurveKernels sse2Kernels;
const CurveKernels sse2Kernels = makeKernels<FloatPack, sineOf, arcsineOf, correlateLagsOf<DoublePack>, raisedCosines, dotPair, dotRowsOf<DoublePack>,
                                                   spectralSumOf<DoublePack>>();
} // namespace qorsuite::colour
