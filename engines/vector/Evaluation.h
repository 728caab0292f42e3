#pragma once

// How the vectorised transcendental functions are evaluated, shared by every
// family that has them.
//   exact: the reference the others are measured against (each family says
//          which scalar evaluation that is).
//   sse2:  vectorised, the x86-64 baseline.
//   avx2:  vectorised for processors with AVX2 and FMA.

namespace qorsuite
{

enum class Evaluation
{
    exact,
    sse2,
    avx2
};

// Whether the processor running us has AVX2 and FMA (only asked where the build has AVX2 kernels).
inline bool processorHasAvx2AndFma() noexcept
{
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

} // namespace qorsuite
