#pragma once

// Biquad pairs four lanes to a register: pairs 2j and 2j + 1 of a cascade share
// register j. The kernel lives in its own file, built for the wider registers
// and chosen at run time; this header holds only plain data and declarations,
// so nothing built for those instructions can stand in for baseline code.

// x86-64 builds always carry the kernel (its file is built for them alone).
#if defined(__x86_64__) || defined(_M_X64)
#define QOR_QUAD_CASCADE 1
#endif

namespace qorsuite::dynamics
{

struct QuadCascade
{
    static constexpr int maxPairs = 12;
    static constexpr int lanes = 2 * maxPairs;

    // Lane 2k holds section 2k (the first channel of pair k), lane 2k + 1
    // section 2k + 1. Lanes past the last pair stay zero.
    alignas (32) double b0[lanes] {}, b1[lanes] {}, b2[lanes] {}, a1[lanes] {}, a2[lanes] {};
    alignas (32) double z1[lanes] {}, z2[lanes] {};
};

// True where the processor runs the kernel below.
bool quadCascadeAvailable() noexcept;

// Frames in[2i], in[2i + 1] through pairs 0 .. pairs - 1 in series (2 to 12),
// the same operations and roundings as one section at a time; out[2i],
// out[2i + 1] take the last pair's output. The memories in `cascade` move on.
void runQuadCascade (QuadCascade& cascade, int pairs, const float* in, float* out, int count) noexcept;

} // namespace qorsuite::dynamics
