#pragma once

// Biquad sections run over a run of frames while their designs stand still.
// Every section's recursion stays in sample order and every sample meets the
// sections in their order, through the operations of BiquadSection::process, so
// every value has the bits that section-by-section, frame-by-frame processing
// gives. What changes is which independent steps sit side by side: the two
// sections of a pair share one register, and a cascade advances section k on
// frame t - k for every k at once (a wavefront), so the processor is not left
// waiting for one section's result before it can start the next.

#include "engines/dynamics/BiquadSection.h"
#include "engines/dynamics/Lanes.h"
#include "engines/dynamics/QuadCascade.h"
#include "engines/dynamics/PairCount.h"

#include <algorithm>
#include <cstddef>

namespace qorsuite::dynamics
{

// The designs of a row of frames, pair k's for frame i at [i * pairs + k]
// (a1 equals b1, as for a peak).
struct MovingDesigns
{
    const double* b0;
    const double* b1;
    const double* b2;
    const double* a2;
};

// Below this many frames filling and draining a wavefront costs more than it saves.
constexpr int wavefrontFrames = 4;

// The cascade below one frame at a time, each section's process in turn: what
// the wavefront reproduces, and the cheaper way for a few frames.
template <typename Source, typename Sink>
void runCascadeFrameByFrame (BiquadSection* sections, int pairs, int count, Source&& source, Sink&& sink) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        float a, b;
        source (i, a, b);
        for (int k = 0; k < pairs; ++k)
        {
            a = static_cast<float> (sections[2 * k].process (a));
            b = static_cast<float> (sections[2 * k + 1].process (b));
        }
        sink (i, a, b);
    }
}

#if QOR_DYNAMICS_LANES

// Sections 2k and 2k + 1 in the lanes of one register each.
struct SectionLanes
{
    __m128d b0, b1, b2, a1, a2, z1, z2;

    void load (const BiquadSection& first, const BiquadSection& second) noexcept
    {
        b0 = _mm_set_pd (second.b0, first.b0);
        b1 = _mm_set_pd (second.b1, first.b1);
        b2 = _mm_set_pd (second.b2, first.b2);
        a1 = _mm_set_pd (second.a1, first.a1);
        a2 = _mm_set_pd (second.a2, first.a2);
        z1 = _mm_set_pd (second.z1, first.z1);
        z2 = _mm_set_pd (second.z2, first.z2);
    }

    void store (BiquadSection& first, BiquadSection& second) const noexcept
    {
        first.z1 = _mm_cvtsd_f64 (z1);
        second.z1 = _mm_cvtsd_f64 (_mm_unpackhi_pd (z1, z1));
        first.z2 = _mm_cvtsd_f64 (z2);
        second.z2 = _mm_cvtsd_f64 (_mm_unpackhi_pd (z2, z2));
    }

    // One sample through both sections, without the flush; `small` gathers the
    // lanes where a memory fell below the floor, for flush() to settle.
    __m128d step (__m128d x, __m128d& small) noexcept
    {
        const __m128d y = _mm_add_pd (_mm_mul_pd (b0, x), z1);
        z1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, y)), z2);
        z2 = _mm_sub_pd (_mm_mul_pd (b2, x), _mm_mul_pd (a2, y));
        const __m128d floor = _mm_set1_pd (memoryFloorDouble);
        small = _mm_or_pd (small, _mm_or_pd (_mm_cmplt_pd (magnitude (z1), floor), _mm_cmplt_pd (magnitude (z2), floor)));
        return y;
    }

    // The flush of BiquadSection::process; it changes nothing in a lane whose
    // memories are both at or above the floor, so it runs only when step() saw one below.
    void flush() noexcept
    {
        const __m128d floor = _mm_set1_pd (memoryFloorDouble), trace = _mm_set1_pd (memoryTraceDouble);
        const __m128d m1 = magnitude (z1), m2 = magnitude (z2);
        const __m128d both = _mm_and_pd (_mm_cmplt_pd (m1, floor), _mm_cmplt_pd (m2, floor));
        z1 = _mm_andnot_pd (_mm_or_pd (both, _mm_cmplt_pd (m1, trace)), z1);
        z2 = _mm_andnot_pd (_mm_or_pd (both, _mm_cmplt_pd (m2, trace)), z2);
    }

    static __m128d magnitude (__m128d v) noexcept { return _mm_andnot_pd (_mm_set1_pd (-0.0), v); }
};

// Two floats widened into the lanes of a register, and back (rounded as a
// float cast rounds).
inline __m128d widen (float a, float b) noexcept { return _mm_cvtps_pd (_mm_unpacklo_ps (_mm_set_ss (a), _mm_set_ss (b))); }
inline __m128 rounded (__m128d v) noexcept { return _mm_cvtpd_ps (v); }
inline float lowerOf (__m128 v) noexcept { return _mm_cvtss_f32 (v); }
inline float upperOf (__m128 v) noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, 1)); }

// A section pair held in registers for a run: a takes the first section, b the
// second. Puts the memories back when the run ends.
class SectionPairRun
{
public:
    SectionPairRun (BiquadSection& firstSection, BiquadSection& secondSection) noexcept
        : first (firstSection), second (secondSection)
    {
        lanes.load (first, second);
    }
    ~SectionPairRun() { lanes.store (first, second); }
    SectionPairRun (const SectionPairRun&) = delete;
    SectionPairRun& operator= (const SectionPairRun&) = delete;

    // In place; the results are rounded to float.
    void process (float& a, float& b) noexcept
    {
        __m128d small = _mm_setzero_pd();
        const __m128 y = rounded (lanes.step (widen (a, b), small));
        if (_mm_movemask_pd (small) != 0)
            lanes.flush();
        a = lowerOf (y);
        b = upperOf (y);
    }

private:
    BiquadSection& first;
    BiquadSection& second;
    SectionLanes lanes;
};

#if defined(QOR_QUAD_CASCADE)
// Frames gathered from the source a chunk at a time, through the four-lane
// kernel, and handed to the sink in order.
constexpr int quadChunk = 512;

// From this many pairs on the eight-lane kernel runs where the processor has it.
constexpr int octoPairs = 9;

// The designs and memories of pairs 0 .. pairs - 1 into the lanes of `cascade`, and the memories back.
inline void loadQuads (const BiquadSection* sections, int pairs, QuadCascade& cascade) noexcept
{
    for (int s = 0; s < 2 * pairs; ++s)
    {
        cascade.b0[s] = sections[s].b0;
        cascade.b1[s] = sections[s].b1;
        cascade.b2[s] = sections[s].b2;
        cascade.a1[s] = sections[s].a1;
        cascade.a2[s] = sections[s].a2;
        cascade.z1[s] = sections[s].z1;
        cascade.z2[s] = sections[s].z2;
    }
}

inline void storeQuadMemories (const QuadCascade& cascade, int pairs, BiquadSection* sections) noexcept
{
    for (int s = 0; s < 2 * pairs; ++s)
    {
        sections[s].z1 = cascade.z1[s];
        sections[s].z2 = cascade.z2[s];
    }
}

template <typename Source, typename Sink>
void runCascadeByQuads (BiquadSection* sections, int pairs, int count, Source&& source, Sink&& sink) noexcept
{
    QuadCascade cascade;
    loadQuads (sections, pairs, cascade);
    float in[2 * quadChunk], out[2 * quadChunk];
    for (int start = 0; start < count; start += quadChunk)
    {
        const int n = std::min (quadChunk, count - start);
        for (int i = 0; i < n; ++i)
            source (start + i, in[2 * i], in[2 * i + 1]);
        if (pairs >= octoPairs && cascadeLanes() >= 8)
            runOctoCascade (cascade, pairs, in, out, n);
        else
            runQuadCascade (cascade, pairs, in, out, n);
        for (int i = 0; i < n; ++i)
            sink (start + i, out[2 * i], out[2 * i + 1]);
    }
    storeQuadMemories (cascade, pairs, sections);
}
#endif

// Pairs 0 .. Pairs - 1 of `sections` in series: source (i, a, b) gives frame i,
// sink (i, a, b) takes the output of the last pair for frame i. Frames are
// given and taken in order, each taken after it was given, so a sink may write
// over frame i what the source read from it.
template <int Pairs, typename Source, typename Sink>
void runCascade (BiquadSection* sections, int count, Source&& source, Sink&& sink) noexcept
{
    if (count < wavefrontFrames)
    {
        runCascadeFrameByFrame (sections, Pairs, count, source, sink);
        return;
    }
#if defined(QOR_QUAD_CASCADE)
    // Two pairs already fill the narrow registers; from three on the wide ones pay.
    if constexpr (Pairs >= 3)
        if (quadCascadeAvailable())
        {
            runCascadeByQuads (sections, Pairs, count, source, sink);
            return;
        }
#endif

    SectionLanes pair[static_cast<size_t> (Pairs)];
    for (int k = 0; k < Pairs; ++k)
        pair[k].load (sections[2 * k], sections[2 * k + 1]);

    // waiting[k]: the frame pair k takes next, already rounded through float.
    __m128d waiting[static_cast<size_t> (Pairs)];
    for (auto& w : waiting)
        w = _mm_setzero_pd();

    // At step t pair k works on frame t - k; the highest pair goes first so that
    // each takes its input before the pair below replaces it.
    const auto advance = [&] (int t, int lowest, int highest)
    {
        if (t < count)
        {
            float a, b;
            source (t, a, b);
            waiting[0] = widen (a, b);
        }
        __m128d small = _mm_setzero_pd();
        for (int k = highest; k >= lowest; --k)
        {
            const __m128 y = rounded (pair[k].step (waiting[k], small));
            if (k == Pairs - 1)
                sink (t - (Pairs - 1), lowerOf (y), upperOf (y));
            else
                waiting[k + 1] = _mm_cvtps_pd (y);
        }
        if (_mm_movemask_pd (small) != 0)
            for (int k = lowest; k <= highest; ++k)
                pair[k].flush();
    };

    const int steps = count + Pairs - 1;
    int t = 0;
    for (; t < Pairs - 1; ++t) // filling: pairs above t have no frame yet
        advance (t, t < count ? 0 : t - count + 1, t);
    for (; t < count; ++t)
        advance (t, 0, Pairs - 1);
    for (; t < steps; ++t) // draining
        advance (t, t - count + 1, Pairs - 1);

    for (int k = 0; k < Pairs; ++k)
        pair[k].store (sections[2 * k], sections[2 * k + 1]);
}

// Pairs 0 .. Pairs - 1 of `sections` side by side, each fed the same frame:
// sink (i, k, a, b) takes pair k's output for frame i.
template <int Pairs, typename Source, typename Sink>
void runBank (BiquadSection* sections, int count, Source&& source, Sink&& sink) noexcept
{
    SectionLanes pair[static_cast<size_t> (Pairs)];
    for (int k = 0; k < Pairs; ++k)
        pair[k].load (sections[2 * k], sections[2 * k + 1]);
    for (int i = 0; i < count; ++i)
    {
        float a, b;
        source (i, a, b);
        const __m128d x = widen (a, b);
        __m128d small = _mm_setzero_pd();
        for (int k = 0; k < Pairs; ++k)
        {
            const __m128 y = rounded (pair[k].step (x, small));
            sink (i, k, lowerOf (y), upperOf (y));
        }
        if (_mm_movemask_pd (small) != 0)
            for (auto& lanes : pair)
                lanes.flush();
    }
    for (int k = 0; k < Pairs; ++k)
        pair[k].store (sections[2 * k], sections[2 * k + 1]);
}

// A cascade whose pairs take a new design every frame, both sections of a pair
// alike; the sections' own coefficients are left as they were. A wavefront:
// pair k works on frame t - k at step t.
template <int Pairs, typename Source, typename Sink>
void runMovingCascade (BiquadSection* sections, const MovingDesigns& designs, int count, Source&& source, Sink&& sink) noexcept
{
    SectionLanes pair[static_cast<size_t> (Pairs)];
    for (int k = 0; k < Pairs; ++k)
        pair[k].load (sections[2 * k], sections[2 * k + 1]);
    // carry[k]: the frame waiting for pair k, widened from the float it was rounded to.
    __m128d carry[static_cast<size_t> (Pairs) + 1];
    __m128d small = _mm_setzero_pd();
    const auto stepPair = [&] (int k, int i)
    {
        auto& lanes = pair[k];
        const int at = i * Pairs + k;
        lanes.b0 = _mm_set1_pd (designs.b0[at]);
        lanes.b1 = lanes.a1 = _mm_set1_pd (designs.b1[at]);
        lanes.b2 = _mm_set1_pd (designs.b2[at]);
        lanes.a2 = _mm_set1_pd (designs.a2[at]);
        carry[k + 1] = _mm_cvtps_pd (rounded (lanes.step (carry[k], small)));
    };
    const auto step = [&] (int t, bool whole)
    {
        if (t < count)
        {
            float a, b;
            source (t, a, b);
            carry[0] = widen (a, b);
        }
        // The deepest pair first, so that each takes its carry before the pair above replaces it.
        for (int k = Pairs - 1; k >= 0; --k)
            if (whole || (t - k >= 0 && t - k < count))
                stepPair (k, t - k);
        if (_mm_movemask_pd (small) != 0)
        {
            for (auto& lanes : pair)
                lanes.flush();
            small = _mm_setzero_pd();
        }
        const int out = t - (Pairs - 1);
        if (out >= 0 && (whole || out < count))
        {
            const __m128 y = _mm_cvtpd_ps (carry[Pairs]);
            sink (out, lowerOf (y), upperOf (y));
        }
    };
    const int steps = count + Pairs - 1;
    int t = 0;
    for (; t < std::min (Pairs - 1, steps); ++t)
        step (t, false);
    for (; t < count; ++t)
        step (t, true);
    for (; t < steps; ++t)
        step (t, false);
    for (int k = 0; k < Pairs; ++k)
        pair[k].store (sections[2 * k], sections[2 * k + 1]);
}

#else

// Without paired registers: the same operations, one section at a time.
class SectionPairRun
{
public:
    SectionPairRun (BiquadSection& firstSection, BiquadSection& secondSection) noexcept
        : first (firstSection), second (secondSection) {}

    void process (float& a, float& b) noexcept
    {
        a = static_cast<float> (first.process (a));
        b = static_cast<float> (second.process (b));
    }

private:
    BiquadSection& first;
    BiquadSection& second;
};

template <int Pairs, typename Source, typename Sink>
void runCascade (BiquadSection* sections, int count, Source&& source, Sink&& sink) noexcept
{
    runCascadeFrameByFrame (sections, Pairs, count, source, sink);
}

template <int Pairs, typename Source, typename Sink>
void runBank (BiquadSection* sections, int count, Source&& source, Sink&& sink) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        float a, b;
        source (i, a, b);
        for (int k = 0; k < Pairs; ++k)
            sink (i, k, static_cast<float> (sections[2 * k].process (a)), static_cast<float> (sections[2 * k + 1].process (b)));
    }
}

template <int Pairs, typename Source, typename Sink>
void runMovingCascade (BiquadSection* sections, const MovingDesigns& designs, int count, Source&& source, Sink&& sink) noexcept
{
    BiquadSection moving[2 * Pairs];
    for (int s = 0; s < 2 * Pairs; ++s)
    {
        moving[s].z1 = sections[s].z1;
        moving[s].z2 = sections[s].z2;
    }
    for (int i = 0; i < count; ++i)
    {
        float a, b;
        source (i, a, b);
        for (int k = 0; k < Pairs; ++k)
        {
            const int at = i * Pairs + k;
            for (auto* s : { &moving[2 * k], &moving[2 * k + 1] })
            {
                s->b0 = designs.b0[at];
                s->b1 = s->a1 = designs.b1[at];
                s->b2 = designs.b2[at];
                s->a2 = designs.a2[at];
            }
            a = static_cast<float> (moving[2 * k].process (a));
            b = static_cast<float> (moving[2 * k + 1].process (b));
        }
        sink (i, a, b);
    }
    for (int s = 0; s < 2 * Pairs; ++s)
    {
        sections[s].z1 = moving[s].z1;
        sections[s].z2 = moving[s].z2;
    }
}

#endif

// runCascade with the number of pairs known only at run time (1 to 12).
template <typename Source, typename Sink>
void runCascade (BiquadSection* sections, int pairs, int count, Source&& source, Sink&& sink) noexcept
{
    if (count < wavefrontFrames)
    {
        runCascadeFrameByFrame (sections, pairs, count, source, sink);
        return;
    }
    if (! withPairCount<1, 12> (pairs, [&] (auto n) { runCascade<decltype (n)::value> (sections, count, source, sink); }))
        runCascadeFrameByFrame (sections, pairs, count, source, sink);
}

// A section with a flat design (b0 = 1, b1 = a1, b2 = a2) whose memories are +0
// gives its input back, but for turning -0 into +0, and keeps its memories at +0:
// running it is adding +0.
inline bool restsFlat (const BiquadSection& s) noexcept
{
    const auto plusZero = [] (double z) { return z == 0.0 && ! std::signbit (z); };
    return s.b0 == 1.0 && s.b1 == s.a1 && s.b2 == s.a2 && plusZero (s.z1) && plusZero (s.z2);
}

// runCascade without the pairs whose two sections rest flat, each of which would
// only add +0: the same bits, at the cost of the pairs that do something.
template <typename Source, typename Sink>
void runActivePairs (BiquadSection* sections, int pairs, int count, Source&& source, Sink&& sink) noexcept
{
    constexpr int most = QuadCascade::maxPairs;
    int active[most];
    int kept = 0;
    for (int k = 0; k < pairs && pairs <= most; ++k)
        if (! (restsFlat (sections[2 * k]) && restsFlat (sections[2 * k + 1])))
            active[kept++] = k;
    if (kept == pairs || pairs > most)
    {
        runCascade (sections, pairs, count, source, sink);
        return;
    }
    BiquadSection working[2 * most];
    for (int j = 0; j < kept; ++j)
        for (int c = 0; c < 2; ++c)
            working[2 * j + c] = sections[2 * active[j] + c];
    runCascade (working, kept, count, source, [&sink] (int i, float a, float b) { sink (i, a + 0.0f, b + 0.0f); });
    for (int j = 0; j < kept; ++j)
        for (int c = 0; c < 2; ++c)
        {
            sections[2 * active[j] + c].z1 = working[2 * j + c].z1;
            sections[2 * active[j] + c].z2 = working[2 * j + c].z2;
        }
}

} // namespace qorsuite::dynamics
