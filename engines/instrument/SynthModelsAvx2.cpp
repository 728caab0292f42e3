// The grouped synthesisers' per-frame arithmetic for processors with AVX2: a
// group's four doubles in one register and two groups' floats in one. This
// file alone is compiled for those instructions, without contraction, so
// a * b + c still rounds twice and every lane does one voice's arithmetic.
// Its two entry points are flattened: every inline function of the shared
// headers they use is built into them, never emitted here as a copy that a
// baseline file could end up calling.
#include "engines/instrument/WideLanes.h"

namespace qorsuite::instrument
{
namespace
{
inline Quad stepSize (Quad dt) noexcept { return minimum (maximum (dt, splat<Quad> (0.0000001)), splat<Quad> (0.45)); }
} // namespace
} // namespace qorsuite::instrument

#include "engines/instrument/SynthVoices.h"

namespace qorsuite
{

// Groups in pairs, an odd one on its own.
__attribute__ ((flatten)) void InstrumentEngine::regentPolyWide (const Group* groups, int count, const Frame& frame, Floats* out) noexcept
{
    const int paired = count & ~1;
    regentPolyIn<PairedQuadLanes> (groups, paired, frame, out);
    regentPolyIn<QuadLanes> (groups + paired, count - paired, frame, out + paired);
}

__attribute__ ((flatten)) void InstrumentEngine::carrierQuartzWide (const Group* groups, int count, const Frame& frame, Floats* out) noexcept
{
    const int paired = count & ~1;
    carrierQuartzIn<PairedQuadLanes> (groups, paired, frame, out);
    carrierQuartzIn<QuadLanes> (groups + paired, count - paired, frame, out + paired);
}

} // namespace qorsuite
