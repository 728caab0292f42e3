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

// Whether the processor running us has AVX (only asked where the build has AVX kernels).
inline bool processorHasAvx() noexcept
{
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx");
#else
    return false;
#endif
}

// Whether the processor running us has AVX-512 with its 256-bit forms and double-word
// extensions (only asked where the build has such kernels).
inline bool processorHasAvx512() noexcept
{
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512dq");
#else
    return false;
#endif
}

// A family's kernels for `evaluation`, from those its build has (null where it
// has none), or null when the processor lacks the instructions.
template <typename Kernels>
const Kernels* kernelsFor (Evaluation evaluation, const Kernels* exact, const Kernels* sse2, const Kernels* avx2) noexcept
{
    static const bool hasAvx2 = processorHasAvx2AndFma();
    switch (evaluation)
    {
        case Evaluation::exact: return exact;
        case Evaluation::sse2: return sse2;
        case Evaluation::avx2: return hasAvx2 ? avx2 : nullptr;
    }
    return nullptr;
}

// The fastest evaluation a family's `kernels` offers on this processor.
template <typename Kernels>
Evaluation fastestOf (const Kernels* (*kernels) (Evaluation) noexcept) noexcept
{
    if (kernels (Evaluation::avx2) != nullptr)
        return Evaluation::avx2;
    if (kernels (Evaluation::sse2) != nullptr)
        return Evaluation::sse2;
    return Evaluation::exact;
}

} // namespace qorsuite
