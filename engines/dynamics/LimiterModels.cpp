// Summit Bastion: a lookahead sample-peak limiter. The signal is delayed by a
// fixed 10 ms; the gain comes from the peaks already waiting in the delay, so
// it is down before a peak leaves and no output sample passes the ceiling.
#include "engines/dynamics/DynamicsEngine.h"
#include "engines/dynamics/Lanes.h"
#include "engines/dynamics/PeakTree.h"

#include <algorithm>
#include <cmath>

namespace qorsuite
{

using namespace dynamics;

namespace
{
// Runs shorter than this go through the tree frame by frame.
constexpr int shortRun = 8;

// peaks[i] = the largest of values[i .. i + width - 1] for every i < count
// (values holds count + width - 1 entries). In blocks of `width` entries a
// window covers the tail of one block and the head of the next, so its peak is
// the larger of the running maximum towards the one's end and the running
// maximum from the other's start (one block exactly when it starts one).
void slidingPeaks (const float* __restrict values, float* __restrict fromStart, float* __restrict towardsEnd, int count, int width,
                   float* peaks) noexcept
{
    const int length = count + width - 1;
    // Two blocks at a time, each with both its running maxima: four chains that
    // do not wait for each other (each still takes its block's values in order).
    for (int start = 0; start < length; start += 2 * width)
    {
        const int size = std::min (width, length - start);
        const int next = start + width;
        const int nextSize = next < length ? std::min (width, length - next) : 0; // never more than size
        float forward = 0.0f, backward = 0.0f, nextForward = 0.0f, nextBackward = 0.0f;
        int o = 0;
        for (; o < nextSize; ++o)
        {
            forward = std::max (forward, values[start + o]);
            fromStart[start + o] = forward;
            backward = std::max (backward, values[start + size - 1 - o]);
            towardsEnd[start + size - 1 - o] = backward;
            nextForward = std::max (nextForward, values[next + o]);
            fromStart[next + o] = nextForward;
            nextBackward = std::max (nextBackward, values[next + nextSize - 1 - o]);
            towardsEnd[next + nextSize - 1 - o] = nextBackward;
        }
        for (; o < size; ++o)
        {
            forward = std::max (forward, values[start + o]);
            fromStart[start + o] = forward;
            backward = std::max (backward, values[start + size - 1 - o]);
            towardsEnd[start + size - 1 - o] = backward;
        }
    }
    for (int i = 0; i < count; ++i)
        peaks[i] = std::max (towardsEnd[i], fromStart[i + width - 1]);
}
} // namespace

struct DynamicsEngine::LimiterRun
{
    float ceiling, inputGain, release, mix;
    uint64_t lookahead;
};

void DynamicsEngine::runSummitBastion (const float* p, float* left, float* right, int count) noexcept
{
    LimiterRun run;
    run.ceiling = gain (1, p[0]);

    // Before the first prepare there is no ring: plain clipping, no latency.
    if (delayLine.empty())
    {
        for (int i = 0; i < count; ++i)
        {
            left[i] = std::min (std::max (left[i], -run.ceiling), run.ceiling);
            right[i] = std::min (std::max (right[i], -run.ceiling), run.ceiling);
        }
        return;
    }

    // Lookahead in samples, halves away from zero, within 1 ... latency.
    if (! (cachesEnabled && sameBits (lookaheadMs, p[1])))
    {
        lookaheadMs = p[1];
        const double wanted = std::round (static_cast<double> (p[1]) * sampleRate * 0.001);
        lookaheadSamples = static_cast<uint64_t> (std::min (std::max (wanted, 1.0), static_cast<double> (latency)));
    }
    run.lookahead = lookaheadSamples;
    run.inputGain = gain (0, p[3]);
    run.release = gainTimes.release.get (controlTime (p[2]), sampleRate, cachesEnabled);
    run.mix = 0.01f * p[4];

    if (count < shortRun)
    {
        runSummitBastionFrames (run, left, right, count);
        return;
    }
    for (int start = 0; start < count; start += chunkLength)
        runSummitBastionChunk (run, left + start, right + start, std::min (chunkLength, count - start));
}

// The gain steps down at once and up with the release time, then both channels
// of the delayed frame take it.
inline void DynamicsEngine::limitFrame (const LimiterRun& run, float windowPeak, float delayedLeft, float delayedRight,
                                        float& left, float& right) noexcept
{
    const float peak = std::max (windowPeak * run.inputGain, 1.0e-20f);
    const float target = std::min (run.ceiling / peak, 1.0f);
    // At its target the glide returns the gain's own bits; only a gain that moves pays for it.
    if (target < smoothedGain)
        smoothedGain = target;
    else if (! (target == smoothedGain))
        glide (smoothedGain, target, run.release);

    const float yL = delayedLeft + (run.inputGain * delayedLeft * smoothedGain - delayedLeft) * run.mix;
    const float yR = delayedRight + (run.inputGain * delayedRight * smoothedGain - delayedRight) * run.mix;
    // The ceiling bounds the dry share too.
    left = std::min (std::max (yL, -run.ceiling), run.ceiling);
    right = std::min (std::max (yR, -run.ceiling), run.ceiling);
}

// limitFrame over a chunk: the targets and the outputs, which do not wait for
// one another, four frames at a time, and between them the gain frame by frame.
// `peaks` is overwritten by the targets, `gains` by the gain of each frame.
void DynamicsEngine::limitChunk (const LimiterRun& run, float* peaks, float* gains, const float* delayedLeft, const float* delayedRight,
                                 float* left, float* right, int count) noexcept
{
#if QOR_DYNAMICS_LANES
    // Every operand here is finite, and where two are equal max and min give
    // the same bits whichever they pick.
    const __m128 inputGain = _mm_set1_ps (run.inputGain), ceiling = _mm_set1_ps (run.ceiling);
    const __m128 floor = _mm_set1_ps (1.0e-20f), one = _mm_set1_ps (1.0f);
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128 peak = _mm_max_ps (_mm_mul_ps (_mm_loadu_ps (peaks + i), inputGain), floor);
        _mm_storeu_ps (peaks + i, _mm_min_ps (_mm_div_ps (ceiling, peak), one));
    }
    for (; i < count; ++i)
        peaks[i] = std::min (run.ceiling / std::max (peaks[i] * run.inputGain, 1.0e-20f), 1.0f);

    // Four targets equal to the gain leave it where it is: the usual case
    // while nothing is limited.
    float g = smoothedGain;
    for (i = 0; i < count; ++i)
    {
        if (i + 4 <= count && (i & 3) == 0)
        {
            const __m128 held = _mm_set1_ps (g);
            if (_mm_movemask_ps (_mm_cmpeq_ps (_mm_loadu_ps (peaks + i), held)) == 0xf)
            {
                _mm_storeu_ps (gains + i, held);
                i += 3;
                continue;
            }
        }
        const float target = peaks[i];
        if (target < g)
            g = target;
        else if (! (target == g))
            glide (g, target, run.release);
        gains[i] = g;
    }
    smoothedGain = g;

    const __m128 mix = _mm_set1_ps (run.mix), lowest = _mm_set1_ps (-run.ceiling);
    const auto output = [&] (__m128 d, __m128 gain) {
        const __m128 y = _mm_add_ps (d, _mm_mul_ps (_mm_sub_ps (_mm_mul_ps (_mm_mul_ps (inputGain, d), gain), d), mix));
        return _mm_min_ps (_mm_max_ps (y, lowest), ceiling);
    };
    for (i = 0; i + 4 <= count; i += 4)
    {
        const __m128 gain = _mm_loadu_ps (gains + i);
        _mm_storeu_ps (left + i, output (_mm_loadu_ps (delayedLeft + i), gain));
        _mm_storeu_ps (right + i, output (_mm_loadu_ps (delayedRight + i), gain));
    }
    for (; i < count; ++i)
    {
        const float yL = delayedLeft[i] + (run.inputGain * delayedLeft[i] * gains[i] - delayedLeft[i]) * run.mix;
        const float yR = delayedRight[i] + (run.inputGain * delayedRight[i] * gains[i] - delayedRight[i]) * run.mix;
        left[i] = std::min (std::max (yL, -run.ceiling), run.ceiling);
        right[i] = std::min (std::max (yR, -run.ceiling), run.ceiling);
    }
#else
    (void) gains;
    for (int i = 0; i < count; ++i)
        limitFrame (run, peaks[i], delayedLeft[i], delayedRight[i], left[i], right[i]);
#endif
}

// Frame by frame: each frame's window peak from the tree.
void DynamicsEngine::runSummitBastionFrames (const LimiterRun& run, float* left, float* right, int count) noexcept
{
    const uint64_t ring = delayLine.size();
    for (int i = 0; i < count; ++i)
    {
        const float L = left[i], R = right[i];
        const uint64_t w = ringPosition;
        delayLine[w] = { L, R };
        setPeak (peakTree.data(), treeLeaves, w, std::max (std::fabs (L), std::fabs (R)));

        const uint64_t oldest = w + 1 == ring ? 0 : w + 1;
        const StereoFrame delayed = delayLine[oldest];

        // The sample about to leave and the lookahead samples after it, wrapping round the ring.
        float windowPeak;
        if (oldest + run.lookahead < ring)
            windowPeak = peakBetween (peakTree.data(), treeLeaves, oldest, oldest + run.lookahead + 1);
        else
            windowPeak = std::max (peakBetween (peakTree.data(), treeLeaves, oldest, ring),
                                   peakBetween (peakTree.data(), treeLeaves, 0, oldest + run.lookahead - ring + 1));

        limitFrame (run, windowPeak, delayed.left, delayed.right, left[i], right[i]);
        ++writeCounter;
        ringPosition = oldest;
    }
}

// A chunk at once: the frames go into the ring, every window peak comes from one
// pass of running maxima over the peaks in time order, and the tree is brought up
// to date once for the leaves written.
void DynamicsEngine::runSummitBastionChunk (const LimiterRun& run, float* left, float* right, int count) noexcept
{
    const uint64_t ring = delayLine.size();
    const int held = static_cast<int> (ring) - 1; // the latency: frames in the ring before this chunk's
    const int lookahead = static_cast<int> (run.lookahead);
    float* const leaves = peakTree.data() + treeLeaves;

    // values[j]: the peak written `held - j` frames before this chunk's first
    // (j < held), or that of the chunk's frame j - held.
    float* const values = windowValues.data();
    const int needed = count + lookahead;
    const int fromRing = std::min (held, needed);
    uint64_t position = ringPosition + 1 == ring ? 0 : ringPosition + 1;
    for (int j = 0; j < fromRing; ++j)
    {
        values[j] = leaves[position];
        position = position + 1 == ring ? 0 : position + 1;
    }

    float* const delayedLeft = scratch[0];
    float* const delayedRight = scratch[1];
    const uint64_t firstWritten = ringPosition;
    uint64_t w = ringPosition;
    for (int i = 0; i < count; ++i)
    {
        const float L = left[i], R = right[i];
        const float x = std::max (std::fabs (L), std::fabs (R));
        delayLine[w] = { L, R };
        leaves[w] = x;
        const uint64_t oldest = w + 1 == ring ? 0 : w + 1;
        delayedLeft[i] = delayLine[oldest].left;
        delayedRight[i] = delayLine[oldest].right;
        w = oldest;
        if (held + i < needed)
            values[held + i] = x;
    }

    // Every parent above the written leaves is the larger of its children again.
    const auto refresh = [this] (uint64_t first, uint64_t last)
    {
        uint64_t lo = treeLeaves + first, hi = treeLeaves + last - 1;
        while (lo > 1)
        {
            lo /= 2;
            hi /= 2;
            for (uint64_t j = lo; j <= hi; ++j)
                peakTree[j] = std::max (peakTree[2 * j], peakTree[2 * j + 1]);
        }
    };
    const auto written = static_cast<uint64_t> (count);
    if (written >= ring)
        refresh (0, ring);
    else if (firstWritten + written <= ring)
        refresh (firstWritten, firstWritten + written);
    else
    {
        refresh (firstWritten, ring);
        refresh (0, firstWritten + written - ring);
    }

    // The window of frame i: the frame about to leave and the lookahead frames after it.
    float* const windowPeak = scratch[2];
    slidingPeaks (values, windowPrefix.data(), windowSuffix.data(), count, lookahead + 1, windowPeak);

    limitChunk (run, windowPeak, scratch[3], delayedLeft, delayedRight, left, right, count);
    // The reduction is derived from smoothedGain when it is read.
    writeCounter += written;
    ringPosition = w;
}

} // namespace qorsuite
