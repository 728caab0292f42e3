#pragma once

// The organ's 176 free-running tonewheels, shared by every key. A wheel's
// phase is kept as where it stood when it was last anchored plus whole frames
// times its step: the same phase as advancing it every frame, to the last few
// bits, but a wheel that no key reads costs nothing.

#include <algorithm>
#include <cstdint>

namespace qorsuite::instrument
{

struct Tonewheels
{
    static constexpr int count = 176;
    // Re-anchored at least this often so that frames times step stays small
    // enough to keep the phase exact to about 1e-10 of a cycle.
    static constexpr uint64_t anchorSpan = 1u << 20;

    alignas (16) double anchorPhase[count] {};
    alignas (16) double step[count] {}; // cycles per frame
    alignas (16) float audible[count] {}; // 1 below 0.45 of the rate; above it a wheel is silent
    uint64_t anchorFrame = 0;
    uint64_t frame = 0;
    double tunedFor = 0.0;     // the bend the steps were made for
    alignas (16) float sines[count] {};

    void reset() noexcept
    {
        for (auto& p : anchorPhase)
            p = 0.0;
        for (auto& s : sines)
            s = 0.0f;
        anchorFrame = frame = 0;
        packed = false;
    }

    // The phase of wheel k at the current frame, before this frame's advance.
    double phase (int k) const noexcept
    {
        const double x = anchorPhase[k] + static_cast<double> (frame - anchorFrame) * step[k];
        return x - static_cast<double> (static_cast<int64_t> (x)); // x is never negative
    }

    void anchor() noexcept
    {
        for (int k = 0; k < count; ++k)
            anchorPhase[k] = phase (k);
        anchorFrame = frame;
        packed = false;
    }

    // New frequencies from this frame on; the phases carry over.
    void tune (const double* frequencies, double bendFactor, double sampleRate) noexcept
    {
        anchor();
        for (int k = 0; k < count; ++k)
        {
            const double w = frequencies[k] * bendFactor;
            audible[k] = w < 0.45 * sampleRate ? 1.0f : 0.0f;
            step[k] = w / sampleRate;
        }
    }

    void advance() noexcept
    {
        if (++frame - anchorFrame >= anchorSpan)
            anchor();
    }

    // advance() `frames` times over, anchoring where it would.
    void advance (uint64_t frames) noexcept
    {
        while (frames > 0)
        {
            const uint64_t n = std::min<uint64_t> (frames, anchorSpan - (frame - anchorFrame));
            frame += n;
            frames -= n;
            if (frame - anchorFrame >= anchorSpan)
                anchor();
        }
    }

    // sin (2 pi phase) of the wheels whose bits are set (KeysModels.cpp). With
    // `cached`, the list of those wheels and their anchors, steps and gates,
    // packed side by side, carry over while the same wheels are needed and
    // nothing re-anchors or retunes.
    void computeSines (const uint64_t (&needed)[3], bool cached) noexcept;

private:
    void pack (const uint64_t (&needed)[3]) noexcept;

    static constexpr int packedSlots = count + 3; // a last pack padded with its last wheel
    int listed = 0;
    int list[packedSlots] {};
    alignas (16) double packedAnchor[packedSlots] {};
    alignas (16) double packedStep[packedSlots] {};
    alignas (16) float packedAudible[packedSlots] {};
    uint64_t packedFor[3] {};
    bool packed = false;
};

} // namespace qorsuite::instrument
