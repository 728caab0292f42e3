// A run of frames with the same controls throughout must give exactly the bits
// of the same frames taken one at a time, whatever the run lengths, the
// signal and the controls between runs.
#include "tests/engines/time/TimeHarness.h"

#include <limits>
#include <random>

using namespace qortest;
using namespace qortest::timefx;

namespace
{
// Impulses, noise, a long silence (tails ring out to their flush), hostile
// samples (non-finite, near the float limit, subnormal, negative zero), then
// noise again so the products must have recovered.
Stereo testSignal (size_t length, unsigned seed)
{
    const auto noiseLeft = whiteNoise (length, 0.8f, seed);
    const auto noiseRight = whiteNoise (length, 0.8f, seed + 1);
    constexpr float hostile[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(), 3.4e38f, -3.4e38f, 1.0e-40f, -0.0f };
    Stereo s { std::vector<float> (length, 0.0f), std::vector<float> (length, 0.0f) };
    for (size_t i = 0; i < length; ++i)
    {
        const size_t section = 6 * i / length;
        switch (section)
        {
            case 0:
                s.left[i] = i % 997 == 0 ? 1.0f : 0.0f;
                s.right[i] = i % 1499 == 5 ? -0.7f : 0.0f;
                break;
            case 1: case 5:
                s.left[i] = noiseLeft[i];
                s.right[i] = noiseRight[i];
                break;
            case 4:
                s.left[i] = i % 7 == 0 ? hostile[(i / 7) % std::size (hostile)] : noiseLeft[i];
                s.right[i] = i % 5 == 0 ? hostile[(i / 5) % std::size (hostile)] : noiseRight[i];
                break;
            default: break; // silence
        }
    }
    return s;
}

// New values for some rows: anywhere in range, now and then outside it or not a number.
void moveControls (std::vector<float>& p, int productId, std::mt19937& random)
{
    const auto d = qorsuite::describeProduct (productId);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (int i = 0; i < d.count; ++i)
    {
        const float u = unit (random);
        if (u < 0.5f)
            continue;
        const auto& r = d.rows[i];
        if (u > 0.97f)
            p[(size_t) i] = std::numeric_limits<float>::quiet_NaN();
        else if (u > 0.94f)
            p[(size_t) i] = r.max + (r.max - r.min);
        else
            p[(size_t) i] = r.min + (r.max - r.min) * unit (random);
    }
}

struct RunCase
{
    const char* name;
    bool controlsMoveBetweenRuns;
    bool runsWithoutCaches;
    // The frames on the baseline lanes, the runs on the wide ones where there are any.
    bool framesOnBaselineLanes;
};
} // namespace

TEST (TimeRuns, GiveTheSameBitsAsFrameByFrame)
{
    const RunCase cases[] {
        { "still controls", false, false, false },
        { "controls moving between runs", true, false, false },
        { "runs without caches", true, true, false },
        { "wide runs against baseline frames", true, false, true },
    };
    const bool wideLanes = TimeEngine (35).setWideLanes (true);
    const int runLengths[] { 1, 2, 3, 17, 512, 4096, 17, 3, 512, 1, 4096, 2 };

    for (const auto& c : cases)
    {
        if (c.framesOnBaselineLanes && ! wideLanes)
            continue; // this build or processor has no wide lanes
        for (const double rate : { 8000.0, 48000.0 })
            for (int id = 31; id <= 48; ++id)
            {
                SCOPED_TRACE (std::string (c.name) + ", product " + std::to_string (id) + " at " + std::to_string ((int) rate));
                // Long enough at 8 kHz that every line wraps.
                const size_t length = rate < 10000.0 ? 40000 : 30000;
                const auto in = testSignal (length, (unsigned) id);
                TimeEngine frames (id), runs (id);
                frames.prepare (rate, 4096);
                runs.prepare (rate, 4096);
                if (c.runsWithoutCaches)
                    runs.setCachesEnabled (false);
                if (c.framesOnBaselineLanes)
                    ASSERT_TRUE (frames.setWideLanes (false));

                std::mt19937 random ((unsigned) id * 7u + (unsigned) rate);
                auto p = defaultsOf (id);
                p.back() = 0.7f;
                Stereo byFrames = in, byRuns = in;
                size_t start = 0;
                for (int r = 0; start < length; ++r)
                {
                    if (c.controlsMoveBetweenRuns && r > 0)
                        moveControls (p, id, random);
                    const size_t count = std::min ((size_t) runLengths[r % std::size (runLengths)], length - start);
                    for (size_t i = start; i < start + count; ++i)
                        frames.processSample (byFrames.left[i], byFrames.right[i], p.data());
                    runs.processFrames (byRuns.left.data() + start, byRuns.right.data() + start, (int) count, p.data());

                    for (size_t i = start; i < start + count; ++i)
                        ASSERT_TRUE (bitIdentical (byFrames.left[i], byRuns.left[i]) && bitIdentical (byFrames.right[i], byRuns.right[i]))
                            << "sample " << i << " in run " << r << " of " << count << ": " << byFrames.left[i] << ", "
                            << byFrames.right[i] << " frame by frame, " << byRuns.left[i] << ", " << byRuns.right[i] << " by runs";
                    start += count;
                }
                // The comparison means something only if the product made sound.
                double energy = 0.0;
                for (size_t i = length / 6; i < length / 3; ++i)
                    energy += (double) byRuns.left[i] * byRuns.left[i] + (double) byRuns.right[i] * byRuns.right[i];
                EXPECT_GT (energy, 1.0e-3);
            }
    }
}

// The swung taps at their nearest (the shortest echo with the deepest wow, the
// flanger's offset and depth at their ends, through zero on and off) make the
// shortest pieces a run is taken in; long runs on the wide lanes where there
// are any must still match frames on the baseline ones.
TEST (TimeRuns, NearestSwungTapsGiveTheSameBitsAsFrameByFrame)
{
    struct NearCase
    {
        int productId;
        std::vector<float> controls;
    };
    const NearCase cases[] {
        { 36, withValues (36, { { "time", 10.0f }, { "age", 1.0f }, { "wow", 1.0f }, { "feedback", 0.95f }, { "mix", 1.0f } }) },
        { 42, withValues (42, { { "delay", -5.0f }, { "depth", 5.0f }, { "rate", 10.0f }, { "feedback", 0.9f }, { "mix", 1.0f } }) },
        { 42, withValues (42, { { "delay", -5.0f }, { "depth", 5.0f }, { "throughzero", 0.0f }, { "feedback", -0.9f }, { "mix", 1.0f } }) },
    };
    for (const auto& c : cases)
        for (const double rate : { 8000.0, 44100.0 })
        {
            SCOPED_TRACE ("product " + std::to_string (c.productId) + " at " + std::to_string ((int) rate));
            const size_t length = 20000;
            const auto in = testSignal (length, 3u);
            TimeEngine frames (c.productId), runs (c.productId);
            frames.prepare (rate, 4096);
            runs.prepare (rate, 4096);
            frames.setWideLanes (false);
            Stereo byFrames = in, byRuns = in;
            for (size_t i = 0; i < length; ++i)
                frames.processSample (byFrames.left[i], byFrames.right[i], c.controls.data());
            for (size_t start = 0; start < length; start += 4096)
            {
                const int count = (int) std::min<size_t> (4096, length - start);
                runs.processFrames (byRuns.left.data() + start, byRuns.right.data() + start, count, c.controls.data());
            }
            for (size_t i = 0; i < length; ++i)
                ASSERT_TRUE (bitIdentical (byFrames.left[i], byRuns.left[i]) && bitIdentical (byFrames.right[i], byRuns.right[i]))
                    << "sample " << i;
        }
}
