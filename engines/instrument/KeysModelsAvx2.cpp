// Satin Keys' per-frame arithmetic for processors with AVX2: a group's four
// doubles in one register and two groups' floats in one. This file alone is
// compiled for those instructions, without contraction, so a * b + c still
// rounds twice and every lane does one voice's arithmetic. Its entry point is
// flattened: every inline function of the shared headers it uses is built
// into it, never emitted here as a copy that a baseline file could end up
// calling.
#include "engines/instrument/WideLanes.h"
#include "engines/instrument/KeysVoices.h"

namespace qorsuite
{

// Groups in pairs, an odd one on its own.
__attribute__ ((flatten)) void InstrumentEngine::satinKeysWide (const Group* groups, int count, const Frame& frame, Floats* out) noexcept
{
    const int paired = count & ~1;
    satinKeysIn<PairedQuadLanes> (groups, paired, frame, out);
    satinKeysIn<QuadLanes> (groups + paired, count - paired, frame, out + paired);
}

} // namespace qorsuite
