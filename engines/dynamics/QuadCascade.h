#pragma once

// Biquad pairs four lanes to a register, two pairs to a register. The kernel lives in its own file, built for the wider registers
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

// The widest cascade kernels in use: 8 lanes (AVX-512), 4 (AVX), or 2, the
// baseline's paired sections. The processor decides once when the library loads.
int cascadeLanes() noexcept;

// From now on no kernel wider than `lanes` (2, 4 or 8) runs, so that tests can
// hold each width against the others; returns the width now in use.
int limitCascadeLanes (int lanes) noexcept;

// True where the processor runs the four-lane kernels below.
inline bool quadCascadeAvailable() noexcept { return cascadeLanes() >= 4; }

// Frames in[2i], in[2i + 1] through pairs 0 .. pairs - 1 in series (2 to 12),
// the same operations and roundings as one section at a time; out[2i],
// out[2i + 1] take the last pair's output. The memories in `cascade` move on.
void runQuadCascade (QuadCascade& cascade, int pairs, const float* in, float* out, int count) noexcept;

// The same eight lanes to a register (pairs 2 to 12); only where cascadeLanes() is 8.
void runOctoCascade (QuadCascade& cascade, int pairs, const float* in, float* out, int count) noexcept;

// Four pairs in series as above, whose designs move every frame, both sections
// of a pair alike: pair k's coefficients for frame i sit at [4 (i + k) + k] of
// b0, b1 (which is also a1), b2 and a2, so that the designs one step uses lie
// together (4 (count + 3) of each); the cascade's own coefficients go unused.
void runMovingQuads (QuadCascade& cascade, const double* b0, const double* b1, const double* b2, const double* a2, const float* in,
                     float* out, int count) noexcept;

// Four pairs side by side on the same frames (a bank, not a cascade):
// levels[4i + k] takes the larger magnitude of pair k's two outputs for frame
// i, each rounded to float.
void runQuadBank (QuadCascade& bank, const float* in, float* levels, int count) noexcept;

} // namespace qorsuite::dynamics
