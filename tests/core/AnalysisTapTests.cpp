// The ring between the audio thread and the spectrum view: the writer never waits
// and never overwrites what the reader has not taken; the reader never sees a
// frame that is half written or from another lap.
#include "core/AnalysisTap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using qorsuite::AnalysisTap;

namespace
{
// Frame k carries k split into two exactly representable halves.
std::array<float, 2> frameOf (uint32_t k) { return { (float) (k & 0xffffu), (float) (k >> 16) }; }
// Inverse of frameOf: both halves are below 2^16 and so exact as floats.
uint32_t indexOf (const std::array<float, 2>& frame) { return (uint32_t) frame[0] | ((uint32_t) frame[1] << 16); }
} // namespace

// With no reader, the tap refuses new frames once full rather than overwriting.
TEST (AnalysisTap, FullRingDropsNewFramesAndKeepsTheUnreadOnes)
{
    auto tap = std::make_unique<AnalysisTap>();
    uint32_t accepted = 0;
    for (uint32_t k = 0; k < 100000; ++k)
        accepted += tap->push (frameOf (k)[0], frameOf (k)[1]) ? 1 : 0;
    EXPECT_EQ (accepted, AnalysisTap::capacity);
    EXPECT_EQ (tap->unread(), AnalysisTap::capacity);

    std::vector<std::array<float, 2>> out (AnalysisTap::capacity);
    ASSERT_EQ (tap->pop (out.data(), AnalysisTap::capacity), AnalysisTap::capacity);
    for (uint32_t k = 0; k < AnalysisTap::capacity; ++k)
        ASSERT_EQ (indexOf (out[k]), k) << "the first frames written are the ones kept";
    EXPECT_EQ (tap->unread(), 0u);
    // An empty tap yields nothing.
    EXPECT_EQ (tap->pop (out.data(), 10), 0u);
}

// Runs take what fits after the unread frames, in order, and drop only their own tail.
TEST (AnalysisTap, RunsTakeWhatFitsInOrder)
{
    // 0xffffff00 starts the counters 256 below 2^32, so the same runs cross the wrap.
    for (const uint32_t start : { 0u, 0xffffff00u })
    {
        SCOPED_TRACE (start);
        auto tap = std::make_unique<AnalysisTap>();
        tap->writeCount = tap->readCount = start;
        uint32_t next = 0;
        const auto pushRun = [&] (int count)
        {
            // At least one element, so data() stays valid for a count of zero or below.
            std::vector<float> left ((size_t) std::max (count, 1)), right (left.size());
            for (int i = 0; i < count; ++i)
            {
                left[(size_t) i] = frameOf (next + (uint32_t) i)[0];
                right[(size_t) i] = frameOf (next + (uint32_t) i)[1];
            }
            const uint32_t taken = tap->pushRun (left.data(), right.data(), count);
            // `next` advances only by what was taken, so the stored frames stay numbered without
            // gaps.
            next += taken;
            return taken;
        };
        EXPECT_EQ (pushRun (0), 0u);
        EXPECT_EQ (pushRun (-3), 0u);
        EXPECT_EQ (pushRun (5000), 5000u);
        EXPECT_EQ (pushRun (10000), 10000u);
        // 15000 frames are unread, so the run takes capacity - 15000 and drops the rest of its own
        // tail.
        EXPECT_EQ (pushRun (2000), AnalysisTap::capacity - 15000u) << "only what fits";
        EXPECT_EQ (pushRun (10), 0u) << "a full ring takes nothing";

        std::vector<std::array<float, 2>> out (AnalysisTap::capacity);
        ASSERT_EQ (tap->pop (out.data(), 3000), 3000u);
        // Popping 3000 frees exactly 3000 slots, so a run of 4000 takes 3000.
        EXPECT_EQ (pushRun (4000), 3000u);
        ASSERT_EQ (tap->pop (out.data(), AnalysisTap::capacity), AnalysisTap::capacity);
        for (uint32_t k = 0; k < AnalysisTap::capacity; ++k)
            ASSERT_EQ (indexOf (out[k]), 3000u + k) << "every frame taken, once, in order";
    }
}

TEST (AnalysisTap, CountersWrapAroundTwoToThe32)
{
    auto tap = std::make_unique<AnalysisTap>();
    // 3000 pushes from 256 below 2^32 carry writeCount across the wrap while readCount has not.
    tap->writeCount = tap->readCount = 0xffffff00u;
    for (uint32_t k = 0; k < 3000; ++k)
        ASSERT_TRUE (tap->push (frameOf (k)[0], frameOf (k)[1]));
    EXPECT_EQ (tap->unread(), 3000u);
    std::vector<std::array<float, 2>> out (2048);
    ASSERT_EQ (tap->pop (out.data(), 2048), 2048u);
    for (uint32_t k = 0; k < 2048; ++k)
        ASSERT_EQ (indexOf (out[k]), k);
    // 3000 written less 2048 read.
    EXPECT_EQ (tap->unread(), 952u);
}

// Frame numbers advance only on acceptance, so the reader must see consecutive indices whatever is
// dropped.
TEST (AnalysisTap, ConcurrentWriterAndReaderSeeEveryAcceptedFrameOnceInOrder)
{
    // The writer plays an audio thread (it never waits, a full ring drops); the
    // reader takes blocks of 2048 as the view does, sometimes lagging behind.
    auto tap = std::make_unique<AnalysisTap>();
    std::atomic<bool> done { false };
    std::atomic<uint32_t> acceptedTotal { 0 }, droppedTotal { 0 };
    std::thread writer ([&]
    {
        uint32_t next = 0, dropped = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (1500);
        while (std::chrono::steady_clock::now() < end && next < 40'000'000u)
            for (int i = 0; i < 256; ++i)
            {
                if (tap->push (frameOf (next)[0], frameOf (next)[1]))
                    ++next;
                else
                    ++dropped;
            }
        // The totals are stored before `done`, so once the reader sees done true they are final.
        acceptedTotal = next;
        droppedTotal = dropped;
        done = true;
    });

    std::vector<std::array<float, 2>> block (2048);
    uint32_t expected = 0;
    int blocks = 0;
    bool finished = false;
    while (! finished)
    {
        // Read before draining, so a pass that saw done true drains after the writer's last push.
        finished = done.load();
        while (tap->unread() >= 2048)
        {
            ASSERT_EQ (tap->pop (block.data(), 2048), 2048u);
            for (const auto& frame : block)
                ASSERT_EQ (indexOf (frame), expected++) << "block " << blocks;
            if (++blocks % 64 == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (2)); // fall behind now and then
        }
        std::this_thread::yield();
    }
    writer.join();
    // After the join nothing more arrives; fewer than 2048 frames can remain.
    const uint32_t rest = tap->unread();
    std::vector<std::array<float, 2>> tail (rest);
    ASSERT_EQ (tap->pop (tail.data(), rest), rest);
    for (const auto& frame : tail)
        ASSERT_EQ (indexOf (frame), expected++);
    // Every accepted frame was read exactly once.
    EXPECT_EQ (expected, acceptedTotal.load());
    EXPECT_GT (blocks, 10);
    EXPECT_GT (droppedTotal.load(), 0u) << "the reader's pauses must have filled the ring at least once";
}
