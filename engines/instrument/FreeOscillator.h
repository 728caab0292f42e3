#pragma once

// An oscillator that runs whether or not anything reads it, at a rate that
// rarely changes: its phase is where it stood when the rate last changed plus
// whole frames times its step. The same phase as adding the step every frame,
// to the last few bits, at the cost of a counter while nobody listens.

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qorsuite::instrument
{

struct FreeOscillator
{
    // Restarted from where it is at least this often, to keep frames times step small.
    static constexpr uint64_t courseSpan = uint64_t { 1 } << 24;

    double start = 0.0;  // phase in cycles, 0 to 1, when this course began
    double step = 0.0;   // cycles per frame
    uint64_t frames = 0; // since this course began
    float rate = 0.0f;   // the rate row's value the course was set for
    bool set = false;

    void reset() noexcept { *this = FreeOscillator {}; }

    bool runsAt (float rowValue) const noexcept
    {
        return set && frames < courseSpan && std::memcmp (&rowValue, &rate, sizeof rate) == 0;
    }

    // From here on at a new step.
    void course (float rowValue, double newStep) noexcept
    {
        start = phase();
        frames = 0;
        step = newStep;
        rate = rowValue;
        set = true;
    }

    void advance() noexcept { ++frames; }
    // Up to `count` frames, as far as the end of this course; returns how many.
    uint64_t advance (uint64_t count) noexcept
    {
        const uint64_t n = std::min (count, courseSpan - frames);
        frames += n;
        return n;
    }

    double phase() const noexcept
    {
        const double x = start + static_cast<double> (frames) * step;
        return x - static_cast<double> (static_cast<int64_t> (x)); // x is never negative
    }
};

} // namespace qorsuite::instrument
