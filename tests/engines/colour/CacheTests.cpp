#include "tests/engines/colour/ColourHarness.h"

#include <gtest/gtest.h>

using namespace qortest;
using qorsuite::ColourEngine;

namespace
{
// A tone gliding over three octaves with noise on top: pitched enough for the
// detector to follow a moving note (whose ratio targets are cached too), busy
// enough for every other model.
std::vector<float> glidingTone (size_t length, double sampleRate, double amplitude, unsigned seed)
{
    auto out = whiteNoise (length, 0.05f, seed);
    double phase = 0.0;
    for (size_t i = 0; i < length; ++i)
    {
        const double hz = 110.0 * std::pow (8.0, static_cast<double> (i) / static_cast<double> (length));
        phase += twoPi * hz / sampleRate;
        out[i] += static_cast<float> (amplitude * std::sin (phase));
    }
    return out;
}

struct Pair
{
    ColourEngine cached, uncached;

    explicit Pair (int productId) : cached (productId), uncached (productId) { uncached.setCachesEnabled (false); }

    void prepare (double sampleRate)
    {
        cached.prepare (sampleRate, 512);
        uncached.prepare (sampleRate, 512);
    }

    // Runs both over the same input; parametersAt (i) gives the controls of sample i.
    template <typename Controls>
    ::testing::AssertionResult sameRun (double sampleRate, size_t length, Controls&& parametersAt, const char* what)
    {
        const auto left = glidingTone (length, sampleRate, 0.6, 11);
        const auto right = glidingTone (length, sampleRate, 0.3, 12);
        for (size_t i = 0; i < length; ++i)
        {
            const std::vector<float> p = parametersAt (i);
            float l1 = left[i], r1 = right[i], l2 = left[i], r2 = right[i];
            cached.processSample (l1, r1, p.data());
            uncached.processSample (l2, r2, p.data());
            if (! bitIdentical (l1, l2) || ! bitIdentical (r1, r2))
                return ::testing::AssertionFailure() << "product " << cached.product() << ", " << what << " at " << sampleRate << " Hz, sample " << i
                                                     << ": " << l1 << " | " << r1 << " cached, " << l2 << " | " << r2 << " uncached";
        }
        return ::testing::AssertionSuccess();
    }
};

// Every rate in turn: controls gliding over their whole range and then
// standing still, then a new rate with the controls held at the exact values
// they stood at (so only the rate tells a coefficient to change).
void expectCachesChangeNothing (int productId, const std::vector<float>* response = nullptr)
{
    constexpr int total = 12000;
    Pair engines (productId);
    const double rates[] { 22050.0, 44100.0, 96000.0 };
    for (size_t r = 0; r < std::size (rates); ++r)
    {
        engines.prepare (rates[r]);
        if (response != nullptr)
        {
            engines.cached.setImpulseResponse (*response);
            engines.uncached.setImpulseResponse (*response);
        }
        const auto swept = engines.sameRun (rates[r], total, [productId] (size_t i) { return sweptParameters (productId, (int) i, total); }, "swept then still");
        if (! swept)
        {
            ADD_FAILURE() << swept.message();
            return;
        }

        const double next = rates[(r + 1) % std::size (rates)];
        engines.prepare (next);
        const auto still = sweptParameters (productId, total, total);
        const auto held = engines.sameRun (next, 4000, [&still] (size_t) { return still; }, "still after a new rate");
        if (! held)
        {
            ADD_FAILURE() << held.message();
            return;
        }
    }
}
} // namespace

TEST (ColourCaches, UncachedRunsMatchCachedRunsBitForBit)
{
    for (const int id : colourProducts)
        expectCachesChangeNothing (id);
}

TEST (ColourCaches, LoadedCabinetResponsesChangeNothingEither)
{
    for (const size_t length : { 1u, 300u, 2048u })
    {
        auto response = whiteNoise (length, 0.05f, (unsigned) length);
        SCOPED_TRACE (length);
        expectCachesChangeNothing (53, &response);
    }
}

namespace
{
// Product id over the input in runs of the given lengths in turn, against the
// same frames one by one (both with `response` loaded, where given).
::testing::AssertionResult runsMatchFrames (int id, const std::vector<float>& left, const std::vector<float>& right,
                                            const std::vector<int>& lengths, const std::vector<float>* response = nullptr)
{
    const auto p = defaultsOf (id);
    ColourEngine runs (id), frames (id);
    runs.prepare (48000.0, 1024);
    frames.prepare (48000.0, 1024);
    if (response != nullptr)
    {
        runs.setImpulseResponse (*response);
        frames.setImpulseResponse (*response);
    }
    auto l1 = left, r1 = right, l2 = left, r2 = right;
    size_t start = 0;
    for (size_t k = 0; start < left.size(); ++k)
    {
        const auto count = std::min (left.size() - start, (size_t) lengths[k % lengths.size()]);
        runs.processFrames (l1.data() + start, r1.data() + start, (int) count, p.data());
        for (size_t i = start; i < start + count; ++i)
            frames.processSample (l2[i], r2[i], p.data());
        start += count;
    }
    for (size_t i = 0; i < left.size(); ++i)
        if (! bitIdentical (l1[i], l2[i]) || ! bitIdentical (r1[i], r2[i]))
            return ::testing::AssertionFailure() << id << ", sample " << i << ": " << l1[i] << " | " << r1[i] << " in runs, " << l2[i]
                                                 << " | " << r2[i] << " frame by frame";
    return ::testing::AssertionSuccess();
}
} // namespace

TEST (ColourRuns, RunsAtRestGiveTheSameBitsAsFrameByFrame)
{
    // Runs of various lengths over quiet, ordinary and absurd input (beyond
    // what a run takes whole, and non-finite): a run must give what the same
    // frames give one by one.
    auto left = glidingTone (6000, 48000.0, 0.6, 21);
    auto right = glidingTone (6000, 48000.0, 0.3, 22);
    for (size_t i = 4000; i < 4010; ++i)
        left[i] = i % 2 == 0 ? 3.0e7f : -std::numeric_limits<float>::infinity();
    for (size_t i = 5000; i < 5500; ++i)
        left[i] = right[i] = 0.0f;
    for (const int id : colourProducts)
        EXPECT_TRUE (runsMatchFrames (id, left, right, { 1, 7, 32, 33, 512, 1000 }));
}

TEST (ColourRuns, LoadedCabinetResponsesGiveTheSameBitsInRunsAsFrameByFrame)
{
    // A run works out the cabinet's head for its frames together; a response
    // loud enough to overflow makes a frame clear every memory partway through
    // a run, and the cabinet must then start again from the next frame.
    const std::vector<float> responses[] { whiteNoise (300, 0.05f, 5), whiteNoise (2048, 0.05f, 6), whiteNoise (2048, 1.0e33f, 7) };
    auto left = glidingTone (5000, 48000.0, 0.6, 31);
    const auto right = glidingTone (5000, 48000.0, 0.3, 32);
    // Loud, but not beyond what a run takes whole: with the loud response these overflow.
    left[1500] = 5.0e5f;
    left[3300] = -5.0e5f;
    for (size_t r = 0; r < std::size (responses); ++r)
        EXPECT_TRUE (runsMatchFrames (53, left, right, { 1, 7, 64, 65, 512, 1000 }, &responses[r])) << "response " << r;
}

TEST (ColourRuns, SilenceLongEnoughToSettleChangesNoOutput)
{
    // Tone, then silence long enough for every memory to settle and every line
    // to empty, then the tone again. Settled silence may be skipped, so runs of
    // +0 are held against frame by frame and against the same silence as -0
    // (which is never skipped; it may only turn an output of 0 into -0).
    constexpr size_t tone = 3000, quiet = 30000;
    auto left = glidingTone (2 * tone + quiet, 48000.0, 0.6, 23);
    auto right = glidingTone (2 * tone + quiet, 48000.0, 0.3, 24);
    auto signedLeft = left, signedRight = right;
    for (size_t i = tone; i < tone + quiet; ++i)
    {
        left[i] = right[i] = 0.0f;
        signedLeft[i] = signedRight[i] = -0.0f;
    }
    for (const int id : colourProducts)
    {
        const auto p = defaultsOf (id);
        ColourEngine runs (id), frames (id), signedZeros (id);
        for (auto* e : { &runs, &frames, &signedZeros })
            e->prepare (48000.0, 512);
        auto l1 = left, r1 = right, l2 = left, r2 = right, l3 = signedLeft, r3 = signedRight;
        for (size_t start = 0; start < left.size(); start += 512)
        {
            const auto count = (int) std::min<size_t> (512, left.size() - start);
            runs.processFrames (l1.data() + start, r1.data() + start, count, p.data());
            signedZeros.processFrames (l3.data() + start, r3.data() + start, count, p.data());
            for (size_t i = start; i < start + (size_t) count; ++i)
                frames.processSample (l2[i], r2[i], p.data());
        }
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_TRUE (bitIdentical (l1[i], l2[i])) << id << " left, sample " << i << ": " << l1[i] << " vs " << l2[i];
            ASSERT_TRUE (bitIdentical (r1[i], r2[i])) << id << " right, sample " << i << ": " << r1[i] << " vs " << r2[i];
            ASSERT_EQ (l1[i], l3[i]) << id << " left, sample " << i << " against silence as -0";
            ASSERT_EQ (r1[i], r3[i]) << id << " right, sample " << i << " against silence as -0";
        }
    }
}
