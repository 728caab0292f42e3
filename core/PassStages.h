#pragma once

// The stages of the processing pass, in the order a frame meets them. Each one is
// small, allocation-free once prepared, and testable without the framework.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define QOR_PASS_SSE2 1
#else
#define QOR_PASS_SSE2 0
#endif

namespace qorsuite
{

// One-pole smoothing of every catalog parameter towards the block's target. A
// parameter whose value stops changing is left alone until its target moves: the
// step is a pure function of (value, target, coefficient), so once it returns the
// same bits it would return them forever, and skipping it changes nothing.
class ParameterSmoother
{
public:
    static constexpr int maxParameters = 32;

    // Starts every value at its live setting, at rest. A non-finite live value
    // holds the value the parameter had, as it does between blocks.
    void reset (const float* live, int parameterCount) noexcept
    {
        count = parameterCount < 0 ? 0 : (parameterCount > maxParameters ? maxParameters : parameterCount);
        movingCount = 0;
        for (int i = 0; i < maxParameters; ++i)
        {
            const float value = i < count ? live[i] : 0.0f;
            current[(size_t) i] = target[(size_t) i] = std::isfinite (value) ? value : current[(size_t) i];
            resting[(size_t) i] = true;
            if (i < count && isNegativeZero (current[(size_t) i]))
                startMoving (i);
        }
    }

    // Once per block. A non-finite live value would stick in the smoother forever;
    // the parameter holds where it is instead. A parameter that came to rest stays
    // at rest while its target keeps the same bits, even if it stalled short of it.
    void setTargets (const float* live) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const float value = std::isfinite (live[i]) ? live[i] : current[(size_t) i];
            if (sameBits (value, target[(size_t) i]))
                continue;
            target[(size_t) i] = value;
            if (resting[(size_t) i])
                startMoving (i);
        }
    }

    // Once per frame.
    void step (float coefficient) noexcept
    {
        int k = 0;
        while (k < movingCount)
        {
            const auto i = (size_t) moving[(size_t) k];
            const float next = current[i] + (target[i] - current[i]) * coefficient;
            if (sameBits (next, current[i]))
            {
                // The step is a pure function of (value, target, coefficient): from
                // here on it would return these bits for ever.
                resting[i] = true;
                moving[(size_t) k] = moving[(size_t) --movingCount];
            }
            else
            {
                current[i] = next;
                ++k;
            }
        }
    }

    bool settled() const noexcept { return movingCount == 0; }
    const float* values() const noexcept { return current.data(); }
    const std::array<float, maxParameters>& all() const noexcept { return current; }

private:
    static bool sameBits (float a, float b) noexcept { return std::memcmp (&a, &b, sizeof (float)) == 0; }
    // A step from -0 gives +0 even onto an equal target, so -0 is never at rest.
    static bool isNegativeZero (float v) noexcept { return v == 0.0f && std::signbit (v); }

    void startMoving (int i) noexcept
    {
        resting[(size_t) i] = false;
        moving[(size_t) movingCount++] = (uint8_t) i;
    }

    std::array<float, maxParameters> current {};
    std::array<float, maxParameters> target {};
    std::array<bool, maxParameters> resting {};
    std::array<uint8_t, maxParameters> moving {};
    int count = 0;
    int movingCount = 0;
};

// The dry side of the mix, delayed by the engine's latency so that it lines up
// with the wet side.
class DryDelay
{
public:
    // L + 1 slots for a latency of L; one slot for a latency that makes no sense.
    void prepare (int latencySamples)
    {
        const bool usable = latencySamples >= 0 && latencySamples != std::numeric_limits<int>::max();
        const size_t length = usable ? (size_t) latencySamples + 1 : 1;
        left.assign (length, 0.0f);
        right = left;
        position = 0;
    }

    // Stores the input frame and returns the dry frame: the input from the
    // latency ago when `delayed`, the input itself otherwise (nothing needs storing then).
    void process (float inputLeft, float inputRight, bool delayed, float& dryLeft, float& dryRight) noexcept
    {
        dryLeft = inputLeft;
        dryRight = inputRight;
        const size_t length = left.size();
        if (length == 0 || ! delayed) // not prepared yet, or no latency
            return;
        left[position] = inputLeft;
        right[position] = inputRight;
        const size_t next = position + 1 == length ? 0 : position + 1;
        dryLeft = left[next];
        dryRight = right[next];
        position = next;
    }

    // process for each frame of a run; the dry frames go to arrays apart from the input.
    void processRun (const float* inputLeft, const float* inputRight, int count, bool delayed, float* dryLeft, float* dryRight) noexcept
    {
        if (left.empty() || ! delayed)
        {
            std::copy (inputLeft, inputLeft + count, dryLeft);
            std::copy (inputRight, inputRight + count, dryRight);
            return;
        }
        // Stretches where neither the slot written nor the one read wraps: the
        // same reads and writes as frame by frame, without a wrap test each frame.
        const size_t length = left.size();
        int s = 0;
        while (s < count)
        {
            if (position + 1 == length)
            {
                process (inputLeft[s], inputRight[s], true, dryLeft[s], dryRight[s]);
                ++s;
                continue;
            }
            const int stretch = (int) std::min<size_t> ((size_t) (count - s), length - 1 - position);
            // Every slot is read before the frame one earlier writes it.
            float* const l = left.data() + position;
            float* const r = right.data() + position;
            std::copy (l + 1, l + 1 + stretch, dryLeft + s);
            std::copy (r + 1, r + 1 + stretch, dryRight + s);
            std::copy (inputLeft + s, inputLeft + s + stretch, l);
            std::copy (inputRight + s, inputRight + s + stretch, r);
            position += (size_t) stretch;
            s += stretch;
        }
    }

    size_t length() const noexcept { return left.size(); }

private:
    std::vector<float> left, right;
    size_t position = 0;
};

// The crossfade between the processed and the dry frame that bypass drives.
class BypassFade
{
public:
    void reset (bool bypassed) noexcept { processedAmount = bypassed ? 0.0f : 1.0f; }

    void mix (float& left, float& right, float dryLeft, float dryRight, float target, float coefficient) noexcept
    {
        processedAmount += (target - processedAmount) * coefficient;
        left = dryLeft + (left - dryLeft) * processedAmount;
        right = dryRight + (right - dryRight) * processedAmount;
    }

    // At rest on its target the one-pole step returns the same bits, so only the mix is left.
    bool restsAt (float target) const noexcept { return processedAmount == target; }
    void mixAtRest (float& left, float& right, float dryLeft, float dryRight) const noexcept
    {
        left = dryLeft + (left - dryLeft) * processedAmount;
        right = dryRight + (right - dryRight) * processedAmount;
    }

    float amount() const noexcept { return processedAmount; }

private:
    float processedAmount = 1.0f;
};

// Every eighth output sample, kept for the editor's waveform display. Written by
// the audio thread alone; the editor reads whole floats without locking.
class WaveformRing
{
public:
    static constexpr uint32_t length = 256;
    static constexpr uint32_t decimation = 8;

    WaveformRing() noexcept
    {
        for (auto& sample : samples)
            sample.store (0.0f, std::memory_order_relaxed);
    }

    // A block's view of the ring: counts locally, publishes each kept sample.
    class Writer
    {
    public:
        explicit Writer (WaveformRing& r) noexcept
            : ring (r), counter (r.counter.load (std::memory_order_relaxed)), written (r.position.load (std::memory_order_relaxed)) {}
        ~Writer() { ring.counter.store (counter, std::memory_order_relaxed); }

        void push (float sample) noexcept
        {
            if (++counter % decimation != 0)
                return;
            ring.samples[written % length].store (sample, std::memory_order_relaxed);
            ring.position.store (++written, std::memory_order_relaxed);
        }

        // push for each sample of a run, visiting only the kept ones.
        void pushRun (const float* run, int count) noexcept
        {
            for (int k = (int) (decimation - 1 - counter % decimation); k < count; k += (int) decimation)
            {
                ring.samples[written % length].store (run[k], std::memory_order_relaxed);
                ring.position.store (++written, std::memory_order_relaxed);
            }
            counter += (uint32_t) count;
        }

    private:
        WaveformRing& ring;
        uint32_t counter;
        uint32_t written;
    };

    float sample (uint32_t index) const noexcept { return samples[index % length].load (std::memory_order_relaxed); }
    uint32_t nextPosition() const noexcept { return position.load (std::memory_order_relaxed); }

private:
    std::array<std::atomic<float>, length> samples;
    std::atomic<uint32_t> position { 0 }, counter { 0 };
};

// Largest absolute sample of a block over both channels (the right may be absent);
// NaN is never larger. Sixteen running maxima, so no sample waits long for an earlier one.
inline float inputPeakOf (const float* left, const float* right, int count) noexcept
{
    const float* channels[2] { left, right != nullptr ? right : left };
    const auto larger = [] (float x, float peak) { return std::fabs (x) > peak ? std::fabs (x) : peak; };
#if QOR_PASS_SSE2
    // The magnitude goes first: the maximum of a NaN and anything is its second operand.
    const __m128 magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 peak[4] { _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps() };
    float rest = 0.0f;
    for (const float* x : channels)
    {
        int i = 0;
        for (; i + 16 <= count; i += 16)
            for (int k = 0; k < 4; ++k)
                peak[k] = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (x + i + 4 * k), magnitudeBits), peak[k]);
        for (; i < count; ++i)
            rest = larger (x[i], rest);
    }
    __m128 m = _mm_max_ps (_mm_max_ps (peak[0], peak[1]), _mm_max_ps (peak[2], peak[3]));
    m = _mm_max_ps (m, _mm_movehl_ps (m, m));
    m = _mm_max_ss (m, _mm_shuffle_ps (m, m, 1));
    return larger (_mm_cvtss_f32 (m), rest);
#else
    float peak[4] {};
    for (const float* x : channels)
    {
        int i = 0;
        for (; i + 4 <= count; i += 4)
            for (int k = 0; k < 4; ++k)
                peak[k] = larger (x[i + k], peak[k]);
        for (; i < count; ++i)
            peak[0] = larger (x[i], peak[0]);
    }
    const float a = peak[0] > peak[1] ? peak[0] : peak[1];
    const float b = peak[2] > peak[3] ? peak[2] : peak[3];
    return a > b ? a : b;
#endif
}

// Non-finite output becomes silence, per channel; the engine's own state is untouched.
inline float finiteOrSilence (float sample) noexcept { return std::isfinite (sample) ? sample : 0.0f; }

} // namespace qorsuite
