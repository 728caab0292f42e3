#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace qorsuite
{

// Single-producer single-consumer ring of stereo output frames for the spectrum view.
// Counters only grow and wrap at 2^32; their difference is the unread count.
struct AnalysisTap
{
    static constexpr uint32_t capacity = 16384;

    std::array<std::array<float, 2>, capacity> frames {};
    std::atomic<uint32_t> writeCount { 0 };
    std::atomic<uint32_t> readCount { 0 };
    std::atomic<double> sampleRate { 48000.0 };

    // Audio thread. Never overwrites unread frames: a full ring drops the new frame.
    bool push (float left, float right) noexcept
    {
        const uint32_t written = writeCount.load (std::memory_order_relaxed);
        if (written - readCount.load (std::memory_order_acquire) >= capacity)
            return false;
        frames[written % capacity] = { left, right };
        writeCount.store (written + 1, std::memory_order_release);
        return true;
    }

    // Audio thread: the frames of a run, as many as fit after the unread ones,
    // published together; returns how many were taken (the rest are dropped).
    uint32_t pushRun (const float* left, const float* right, int count) noexcept
    {
        const uint32_t written = writeCount.load (std::memory_order_relaxed);
        const uint32_t space = capacity - (written - readCount.load (std::memory_order_acquire));
        const uint32_t wanted = count > 0 ? static_cast<uint32_t> (count) : 0u;
        const uint32_t taken = wanted < space ? wanted : space;
        for (uint32_t i = 0; i < taken; ++i)
            frames[(written + i) % capacity] = { left[i], right[i] };
        writeCount.store (written + taken, std::memory_order_release);
        return taken;
    }

    // Reader thread. Copies up to maxFrames unread frames, returns how many.
    uint32_t pop (std::array<float, 2>* destination, uint32_t maxFrames) noexcept
    {
        const uint32_t read = readCount.load (std::memory_order_relaxed);
        const uint32_t available = writeCount.load (std::memory_order_acquire) - read;
        const uint32_t count = available < maxFrames ? available : maxFrames;
        for (uint32_t i = 0; i < count; ++i)
            destination[i] = frames[(read + i) % capacity];
        readCount.store (read + count, std::memory_order_release);
        return count;
    }

    uint32_t unread() const noexcept
    {
        return writeCount.load (std::memory_order_acquire) - readCount.load (std::memory_order_acquire);
    }
};

} // namespace qorsuite
