#pragma once

// Lane policies: how the grouped voices' arithmetic (SynthVoices.h,
// KeysVoices.h) bundles L::groups groups of four voices:
//   Floats   the bundle's floats, L::groups * 4 lanes;
//   Doubles  one group's four doubles;
// with loads, stores and conversions between a bundle and the voice bank.
// Every lane still does what one voice alone does (LaneTypes.h), so every
// policy gives the same bits. These are the baseline's; WideLanes.h has the
// AVX2 ones. Each file's policies are its own (unnamed namespace), so no
// inline copy built with wider instructions is shared with a baseline file.

#include "engines/instrument/Lanes.h"

namespace qorsuite
{
namespace
{
// The floats of one group of four.
struct OneGroupFloats
{
    static constexpr int groups = 1;
    using Floats = instrument::Floats;

    static Floats bundle (const instrument::Floats* v) noexcept { return v[0]; }
    static void split (Floats v, instrument::Floats* out) noexcept { out[0] = v; }
    static Floats broadcast (float x) noexcept { return instrument::floats (x); }
    template <typename G>
    static Floats load (const float* bank, const G* g) noexcept { return instrument::loadFloats (bank + g[0].first); }
    template <typename G>
    static Floats mask (const G* g) noexcept { return (Floats) instrument::floatMask (g[0].lanes); }
    template <typename G>
    static void store (float* bank, const G* g, Floats v) noexcept { instrument::store (bank + g[0].first, v); }
};

// One group of four in the baseline types.
struct NarrowLanes : OneGroupFloats
{
    using Doubles = instrument::Doubles;
    using OneGroupFloats::broadcast;
    using OneGroupFloats::load;
    using OneGroupFloats::mask;
    using OneGroupFloats::store;

    static Doubles lanesOf (const instrument::Doubles& v) noexcept { return v; }
    static Doubles broadcast (double x) noexcept { return instrument::doubles (x); }
    static Doubles load (const double* p) noexcept { return instrument::loadDoubles (p); }
    static void store (double* p, Doubles v) noexcept { instrument::store (p, v); }
    static instrument::DoubleMask mask (unsigned lanes) noexcept { return instrument::doubleMask (lanes); }
    static Floats toFloats (const Doubles* v) noexcept { return instrument::toFloats (v[0]); }
};
} // namespace

} // namespace qorsuite
