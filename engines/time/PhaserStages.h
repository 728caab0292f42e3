#pragma once

// The body of phaserRun() and phaserRunWide() for a register of two or four
// doubles. Only the two files that build them include it; its unnamed
// namespace gives each its own copy, and it calls no shared inline function,
// so nothing built for AVX2 can stand in for baseline code.
//
// Each lane does the steps of sineOfCycles() and of the coefficient formula
// in the same order, with the same choices on ties, and the stages the steps
// of one frame after another, so every build gives the same bits.

#include "engines/time/OnePole.h"
#include "engines/time/PhaserRun.h"
#include "engines/time/SineSteps.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace qorsuite::space
{
namespace
{
namespace phaser
{
// Left and right in the first two lanes.
typedef float Pair __attribute__ ((vector_size (16)));
typedef int32_t PairBits __attribute__ ((vector_size (16)));

template <int width>
struct Register;

template <>
struct Register<2>
{
    typedef double Doubles __attribute__ ((vector_size (16)));
    typedef int32_t Whole __attribute__ ((vector_size (8)));
    typedef uint32_t Biased __attribute__ ((vector_size (8)));
    typedef uint64_t Bits __attribute__ ((vector_size (16)));
    typedef float Singles __attribute__ ((vector_size (8)));
};

template <>
struct Register<4>
{
    typedef double Doubles __attribute__ ((vector_size (32)));
    typedef int32_t Whole __attribute__ ((vector_size (16)));
    typedef uint32_t Biased __attribute__ ((vector_size (16)));
    typedef uint64_t Bits __attribute__ ((vector_size (32)));
    typedef float Singles __attribute__ ((vector_size (16)));
};

template <typename V, typename T>
inline V splat (T x) noexcept
{
    V v;
    for (size_t i = 0; i < sizeof (V) / sizeof (T); ++i)
        v[i] = x;
    return v;
}

// Truncation and a step down: the floor, as sineOfCycles() takes it.
template <int width>
inline typename Register<width>::Doubles wholeBelow (typename Register<width>::Doubles shifted) noexcept
{
    using R = Register<width>;
    using D = typename R::Doubles;
    D whole = __builtin_convertvector (__builtin_convertvector (shifted, typename R::Whole), D);
    whole -= whole > shifted ? splat<D> (1.0) : splat<D> (0.0);
    return whole;
}

template <int width>
inline typename Register<width>::Doubles sine (typename Register<width>::Doubles cycles) noexcept
{
    using D = typename Register<width>::Doubles;
    D r = cycles - wholeBelow<width> (cycles + 0.5);
    // std::min (r, 0.5 - r), then std::max (that, -0.5 - r).
    const D upper = 0.5 - r;
    const D folded = upper < r ? upper : r;
    const D lower = -0.5 - r;
    r = folded < lower ? lower : folded;
    const D u = r * r;
    D p = splat<D> (sineSteps[0]);
    for (int k = 1; k < 6; ++k)
        p = p * u + sineSteps[k];
    return r * p;
}

// 2^x for |x| well below 1000: the nearest whole power exactly, times a
// polynomial for 2^f on [-0.5, 0.5] fitted to within 2e-14 relative.
template <int width>
inline typename Register<width>::Doubles exp2 (typename Register<width>::Doubles x) noexcept
{
    using R = Register<width>;
    using D = typename R::Doubles;
    const D whole = wholeBelow<width> (x + 0.5);
    const D f = x - whole;
    D p = splat<D> (1.0205905413765595e-07);
    p = p * f + 1.325964524488711e-06;
    p = p * f + 1.5252672924850737e-05;
    p = p * f + 0.0001540343375125101;
    p = p * f + 0.0013333558200794592;
    p = p * f + 0.009618129193934313;
    p = p * f + 0.05550410866465167;
    p = p * f + 0.2402265069564034;
    p = p * f + 0.6931471805599462;
    p = p * f + 1.0000000000000135;
    const auto biased = (typename R::Biased) (__builtin_convertvector (whole, typename R::Whole) + 1023);
    const auto exponent = __builtin_convertvector (biased, typename R::Bits) << 52;
    D scale;
    std::memcpy (&scale, &exponent, sizeof (scale));
    return p * scale;
}

// The all-pass coefficients a = (1 - tan t) / (1 + tan t), t = pi f / sr, at
// width / 2 frames' phases (left, right, ...), in three steps whose chains are
// short enough to overlap the stages: the swing in octaves, the corner as a
// fraction of a cycle at twice the rate, the coefficient.
template <int width>
struct Sweeping
{
    using D = typename Register<width>::Doubles;

    Sweeping (const PhaserSweep& fixed, const double* phases, float* coefficients) noexcept
        : sweep (fixed), cycles (phases), a (coefficients)
    {
    }

    const PhaserSweep& sweep;
    const double* cycles;
    float* a;
    // Each written by one step before the next step reads it.
    D octaves[4];
    D half[4];

    // Phases stored just before are read a value at a time: each load then
    // takes its value straight from the store that wrote it, where one wide
    // load would wait for those stores to reach the cache.
    template <bool justStored>
    void swing (int g) noexcept
    {
        D phase;
        if constexpr (justStored)
            for (int q = 0; q < width; ++q)
                phase[q] = cycles[width * g + q];
        else
            std::memcpy (&phase, cycles + width * g, sizeof (phase));
        octaves[g & 3] = sweep.depth3 * sine<width> (phase);
    }

    void corner (int g) noexcept
    {
        D f = exp2<width> (octaves[g & 3]) * sweep.centre;
        // std::max (20.0, f), then std::min (highest, that).
        f = splat<D> (20.0) < f ? f : splat<D> (20.0);
        f = f < sweep.highest ? f : splat<D> (sweep.highest);
        half[g & 3] = f / sweep.twiceRate;
    }

    void coefficient (int g) noexcept
    {
        const D s = sine<width> (half[g & 3]), co = sine<width> (half[g & 3] + 0.25);
        const auto c = __builtin_convertvector ((co - s) / (co + s), typename Register<width>::Singles);
        std::memcpy (a + width * g, &c, sizeof (c));
    }
};

// The memories' flush: below the threshold becomes +0, NaN stays. Magnitudes
// order as their bit patterns do, so the comparison can be an integer one.
inline Pair flushed (Pair x) noexcept
{
    const PairBits small = ((PairBits) x & 0x7fffffff) < __builtin_bit_cast (int32_t, flushThreshold);
    return (Pair) ((PairBits) x & ~small);
}

inline bool isFinite (float x) noexcept { return __builtin_isfinite (x); }

template <int width, int stages>
int run (const PhaserSweep& sweep, const double* cycles, int n, float feedback, float mix, PhaserMemories memories, float* left,
         float* right) noexcept
{
    constexpr int framesPerRegister = width / 2;
    float a[phaserCycles];
    // In a long run register g's coefficients are done while register g - 1
    // runs its stages, its corner while g - 2 runs, its swing while g - 3
    // runs; those beyond the run come from the padding and are never used.
    Sweeping<width> ahead (sweep, cycles, a);

    Pair state[stages];
    for (int k = 0; k < stages; ++k)
        state[k] = Pair { memories.state[0][k], memories.state[1][k], 0.0f, 0.0f };
    Pair back { memories.feedback[0], memories.feedback[1], 0.0f, 0.0f };
    const Pair gain = splat<Pair> (feedback), mixes = splat<Pair> (mix);
    const auto keep = [&] {
        // Four stages at a time turned from pairs into channels in registers
        // (a round trip through memory would make the next run wait for it).
        int k = 0;
        for (; k + 4 <= stages; k += 4)
        {
            const Pair first = __builtin_shuffle (state[k], state[k + 1], PairBits { 0, 4, 1, 5 });
            const Pair second = __builtin_shuffle (state[k + 2], state[k + 3], PairBits { 0, 4, 1, 5 });
            const Pair lefts = __builtin_shuffle (first, second, PairBits { 0, 1, 4, 5 });
            const Pair rights = __builtin_shuffle (first, second, PairBits { 2, 3, 6, 7 });
            std::memcpy (memories.state[0] + k, &lefts, sizeof (lefts));
            std::memcpy (memories.state[1] + k, &rights, sizeof (rights));
        }
        for (; k < stages; ++k)
        {
            memories.state[0][k] = state[k][0];
            memories.state[1][k] = state[k][1];
        }
        memories.feedback[0] = back[0];
        memories.feedback[1] = back[1];
    };

    // Frame i, the j-th of register g, with the sweep's steps for the
    // registers ahead or without; true when it had to clear the memories.
    const auto frame = [&] (int i, int g, auto j, auto lookingAhead) noexcept {
        const Pair in { left[i], right[i], 0.0f, 0.0f };
        // Not finite: all exponent bits set. Those samples play as 0.
        const Pair dry = (Pair) ((PairBits) in & (((PairBits) in & 0x7f800000) != 0x7f800000));
        const Pair coefficient { a[2 * i], a[2 * i + 1], 0.0f, 0.0f };
        const Pair minusCoefficient = -coefficient;
        Pair x = dry + gain * back;
#pragma GCC unroll 12
        for (int k = 0; k < stages; ++k)
        {
            const Pair y = minusCoefficient * x + state[k];
            state[k] = flushed (x + coefficient * y);
            x = y;
            // The sweep's steps between the stages, where the chain leaves room.
            if constexpr (decltype (lookingAhead)::value)
            {
                const int slot = decltype (j)::value * stages + k;
                if (slot == 0)
                    ahead.template swing<false> (g + 3);
                if (slot == framesPerRegister * stages / 3)
                    ahead.corner (g + 2);
                if (slot == 2 * framesPerRegister * stages / 3)
                    ahead.coefficient (g + 1);
            }
        }
        back = flushed (x);
        const Pair out = (x - dry) * mixes + dry;
        const PairBits overflow = ((PairBits) out & 0x7f800000) == 0x7f800000;
        uint64_t either;
        std::memcpy (&either, &overflow, sizeof (either));
        if (__builtin_expect (either == 0, 1))
        {
            left[i] = out[0];
            right[i] = out[1];
            return false;
        }
        float outLeft = out[0], outRight = out[1];
        bool cleared = false;
        // Finite input near the float limit can overflow in the loop; what
        // turned non-finite is cleared, so the product plays on at once.
        if (! (isFinite (x[0]) && isFinite (x[1])))
        {
            cleared = true;
            outLeft = (0.0f - dry[0]) * mix + dry[0];
            outRight = (0.0f - dry[1]) * mix + dry[1];
        }
        left[i] = isFinite (outLeft) ? outLeft : 0.0f;
        right[i] = isFinite (outRight) ? outRight : 0.0f;
        return cleared;
    };

    using First = std::integral_constant<int, 0>;
    using Second = std::integral_constant<int, 1>;
    const int registers = (n + framesPerRegister - 1) / framesPerRegister;
    if (registers <= 4)
    {
        // Too short a run to hide the sweep in (a frame at a time while the
        // controls glide): only the coefficients it needs, step by step.
        for (int g = 0; g < registers; ++g)
            ahead.template swing<true> (g);
        for (int g = 0; g < registers; ++g)
            ahead.corner (g);
        for (int g = 0; g < registers; ++g)
            ahead.coefficient (g);
        for (int i = 0; i < n; ++i)
            if (frame (i, i / framesPerRegister, First {}, std::false_type {}))
            {
                keep();
                return i + 1;
            }
        keep();
        return 0;
    }

    ahead.template swing<false> (0);
    ahead.corner (0);
    ahead.coefficient (0);
    ahead.template swing<false> (1);
    ahead.corner (1);
    ahead.template swing<false> (2);
    const int whole = n / framesPerRegister;
    int g = 0;
    for (; g < whole; ++g)
    {
        const int i = g * framesPerRegister;
        if (frame (i, g, First {}, std::true_type {}))
        {
            keep();
            return i + 1;
        }
        if constexpr (framesPerRegister == 2)
            if (frame (i + 1, g, Second {}, std::true_type {}))
            {
                keep();
                return i + 2;
            }
    }
    // An odd frame left over after whole registers of two.
    if (g * framesPerRegister < n && frame (g * framesPerRegister, g, First {}, std::true_type {}))
    {
        keep();
        return n;
    }
    keep();
    return 0;
}

template <int width>
int runStages (int stages, const PhaserSweep& sweep, const double* cycles, int n, float feedback, float mix, PhaserMemories memories,
               float* left, float* right) noexcept
{
    switch (stages)
    {
        case 2: return run<width, 2> (sweep, cycles, n, feedback, mix, memories, left, right);
        case 3: return run<width, 3> (sweep, cycles, n, feedback, mix, memories, left, right);
        case 4: return run<width, 4> (sweep, cycles, n, feedback, mix, memories, left, right);
        case 5: return run<width, 5> (sweep, cycles, n, feedback, mix, memories, left, right);
        case 6: return run<width, 6> (sweep, cycles, n, feedback, mix, memories, left, right);
        case 7: return run<width, 7> (sweep, cycles, n, feedback, mix, memories, left, right);
        case 8: return run<width, 8> (sweep, cycles, n, feedback, mix, memories, left, right);
        case 9: return run<width, 9> (sweep, cycles, n, feedback, mix, memories, left, right);
        case 10: return run<width, 10> (sweep, cycles, n, feedback, mix, memories, left, right);
        case 11: return run<width, 11> (sweep, cycles, n, feedback, mix, memories, left, right);
        default: return run<width, 12> (sweep, cycles, n, feedback, mix, memories, left, right);
    }
}
} // namespace phaser
} // namespace
} // namespace qorsuite::space
