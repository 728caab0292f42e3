// The drum voices' runs for processors with AVX2: eight frames in a
// register, four oscillators in another, and the noise states drawn with
// three-operand shifts.
// This file alone is compiled for those instructions, without contraction, so
// a * b + c still rounds twice and every lane does one frame's arithmetic.
// Its entry point is flattened: every inline function of the shared headers
// it uses is built into it, never emitted here as a copy that a baseline file
// could end up calling.
#include "engines/instrument/DrumVoices.h"

namespace qorsuite
{
namespace
{
typedef float Octet __attribute__ ((vector_size (32)));
typedef double Quad __attribute__ ((vector_size (32)));
typedef uint32_t Bits __attribute__ ((vector_size (16)));
} // namespace

__attribute__ ((flatten)) void InstrumentEngine::drumStretchWide (const Frame& frame, int count, float* sums) noexcept
{
    drumStretchIn<Octet, Quad, instrument::Floats, Bits> (frame, count, sums);
}

} // namespace qorsuite
