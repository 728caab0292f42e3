// The curve kernels for processors with AVX2 and FMA. This file alone is
// compiled for those instructions; it includes nothing that another file could
// share an inline copy of.
#include "engines/colour/SimdAvx2.h"
#include "engines/colour/VectorMath.h"
#include "engines/colour/CurveFormulas.h"

namespace qorsuite::colour
{
extern const CurveKernels avx2Kernels;
const CurveKernels avx2Kernels = makeKernels<FloatPack, sineOf, arcsineOf, correlateLags, raisedCosine, dotPair, spectralSum>();
} // namespace qorsuite::colour
