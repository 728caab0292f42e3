// The AVX2 level kernels' double-precision tanh eight lanes to a register, for
// processors that also have AVX-512 (its foundation, 256-bit forms and
// double-word extensions). Each lane takes the very steps of the four-lane
// kernel, fused multiply-adds where it has them, so the values are the same to
// the bit. Only rows of whole registers come here: a few values at a time (a
// frame with moving controls) would pay for waking the wide registers more
// than they save. This file alone is compiled for these instructions and
// includes nothing another file could share an inline copy of.
#include "engines/vector/SimdAvx2.h"
#include "engines/vector/VectorFunctions.h"
#include "engines/dynamics/LevelMathKernels.h"

namespace
{

struct DoublePack8
{
    static constexpr int lanes = 8;
    __m512d v;

    DoublePack8() = default;
    DoublePack8 (__m512d x) : v (x) {}
    explicit DoublePack8 (double x) : v (_mm512_set1_pd (x)) {}

    static DoublePack8 load (const double* p) { return _mm512_loadu_pd (p); }
    void store (double* p) const { _mm512_storeu_pd (p, v); }
};

inline DoublePack8 operator+ (DoublePack8 a, DoublePack8 b) { return _mm512_add_pd (a.v, b.v); }
inline DoublePack8 operator- (DoublePack8 a, DoublePack8 b) { return _mm512_sub_pd (a.v, b.v); }
inline DoublePack8 operator* (DoublePack8 a, DoublePack8 b) { return _mm512_mul_pd (a.v, b.v); }
inline DoublePack8 operator/ (DoublePack8 a, DoublePack8 b) { return _mm512_div_pd (a.v, b.v); }
inline DoublePack8 operator& (DoublePack8 a, DoublePack8 b) { return _mm512_and_pd (a.v, b.v); }
inline DoublePack8 operator| (DoublePack8 a, DoublePack8 b) { return _mm512_or_pd (a.v, b.v); }
inline DoublePack8 mulAdd (DoublePack8 a, DoublePack8 b, DoublePack8 c) { return _mm512_fmadd_pd (a.v, b.v, c.v); }
inline DoublePack8 andNot (DoublePack8 mask, DoublePack8 a) { return _mm512_andnot_pd (mask.v, a.v); }
// As with the narrower packs, the second operand when either is NaN.
inline DoublePack8 minOf (DoublePack8 a, DoublePack8 b) { return _mm512_min_pd (a.v, b.v); }
inline DoublePack8 powerOfTwo (DoublePack8 rounded, DoublePack8 shifter)
{
    const __m512i n = _mm512_sub_epi64 (_mm512_castpd_si512 (rounded.v), _mm512_castpd_si512 (shifter.v));
    return _mm512_castsi512_pd (_mm512_slli_epi64 (_mm512_add_epi64 (n, _mm512_set1_epi64 (1023)), 52));
}

} // namespace

namespace qorsuite::dynamics
{
// A whole number of registers; LevelMath.cpp hands any rest to the AVX2 kernel.
void avx512TanhOver (const double* in, double* out, int count, double divisor) noexcept;
void avx512TanhOver (const double* in, double* out, int count, double divisor) noexcept
{
    tanhOver<DoublePack8> (in, out, count, divisor);
}
} // namespace qorsuite::dynamics
