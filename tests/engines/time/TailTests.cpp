// What reverbs and echoes leave behind: tails that end in exact zeros, and
// loops that stay bounded however long they run at their most sustained.
#include "tests/engines/time/TimeHarness.h"

#include <algorithm>

using namespace qortest;
using namespace qortest::timefx;

namespace
{
// Every row that makes a loop recirculate longer at its limit.
std::vector<float> mostSustained (int id)
{
    switch (id)
    {
        case 31: return withValues (31, { { "size", 2.0f }, { "decay", 12.0f }, { "damping", 18000.0f }, { "diffusion", 0.8f }, { "predelay", 200.0f }, { "width", 2.0f }, { "mix", 1.0f } });
        case 32: return withValues (32, { { "decay", 12.0f }, { "diffusion", 0.8f }, { "damping", 18000.0f }, { "modulation", 1.0f }, { "width", 2.0f }, { "mix", 1.0f } });
        case 33: return withValues (33, { { "tension", 0.0f }, { "decay", 12.0f }, { "tone", 12000.0f }, { "dispersion", 0.85f }, { "drive", 5.0f }, { "width", 2.0f }, { "mix", 1.0f } });
        case 34: return withValues (34, { { "size", 2.0f }, { "earlylate", 0.5f }, { "damping", 18000.0f }, { "decay", 12.0f }, { "width", 2.0f }, { "mix", 1.0f } });
        case 35: return withValues (35, { { "size", 2.0f }, { "decay", 12.0f }, { "modulation", 1.0f }, { "damping", 18000.0f }, { "width", 2.0f }, { "mix", 1.0f } });
        case 36: return withValues (36, { { "time", 10.0f }, { "feedback", 0.95f }, { "age", 1.0f }, { "tone", 16000.0f }, { "wow", 1.0f }, { "width", 2.0f }, { "mix", 1.0f } });
        case 37: return withValues (37, { { "time", 10.0f }, { "feedback", 0.95f }, { "colour", 0.5f }, { "tone", 12000.0f }, { "noise", 0.01f }, { "width", 2.0f }, { "mix", 1.0f } });
        case 38: return withValues (38, { { "timeL", 1.0f }, { "timeR", 1.3f }, { "feedback", 0.95f }, { "crossfeed", 0.5f }, { "damping", 18000.0f }, { "width", 2.0f }, { "mix", 1.0f } });
        case 39: return withValues (39, { { "time1", 1.0f }, { "gain1", 1.0f }, { "time2", 1.5f }, { "gain2", 1.0f }, { "time3", 2.0f }, { "gain3", 1.0f },
                                          { "time4", 2.5f }, { "gain4", 1.0f }, { "feedback", 0.95f }, { "damping", 18000.0f }, { "mix", 1.0f } });
        case 40: return withValues (40, { { "decay", 12.0f }, { "feedback", 0.8f }, { "damping", 18000.0f }, { "size", 2.0f }, { "width", 2.0f }, { "mix", 1.0f } });
        default: return defaultsOf (id);
    }
}

struct TailCase
{
    double rate;
    bool longest; // the most sustained settings, else the catalog defaults
    double withinSeconds;
};

std::string productName (const ::testing::TestParamInfo<int>& info) { return "Product" + std::to_string (info.param); }
} // namespace

class ReverbsAndEchoes : public ::testing::TestWithParam<int>
{
};

// Half a second of noise, then nothing: every sample after that is a normal
// number or zero, and within a bounded time every sample is exactly zero.
TEST_P (ReverbsAndEchoes, TailRingsOutToExactSilence)
{
    const int id = GetParam();
    // 37 adds hiss of its own when asked to; its tail is tested without it.
    const TailCase cases[] { { 48000.0, false, 40.0 }, { 8000.0, true, 300.0 } };
    for (const auto& c : cases)
    {
        auto p = c.longest ? mostSustained (id) : defaultsOf (id);
        p.back() = 1.0f;
        if (id == 37)
            p[row (37, "noise")] = 0.0f;
        TimeEngine engine (id);
        engine.prepare (c.rate, 512);
        const auto noise = whiteNoise ((size_t) (0.5 * c.rate), 0.5f, 3);
        for (const float x : noise)
        {
            float l = x, r = -x;
            engine.processSample (l, r, p.data());
        }
        const auto limit = (size_t) (c.withinSeconds * c.rate), quietNeeded = (size_t) (3.0 * c.rate);
        size_t quietRun = 0, s = 0;
        for (; s < limit && quietRun < quietNeeded; ++s)
        {
            float l = 0.0f, r = 0.0f;
            engine.processSample (l, r, p.data());
            ASSERT_FALSE (isSubnormal (l) || isSubnormal (r)) << id << " at " << c.rate << ", " << seconds (s, c.rate) << " s into the tail";
            quietRun = (l == 0.0f && r == 0.0f) ? quietRun + 1 : 0;
        }
        EXPECT_EQ (quietRun, quietNeeded) << id << " at " << c.rate << " is still sounding after " << c.withinSeconds << " s";
        // The next input is answered as by a fresh engine: nothing was left behind.
        TimeEngine fresh (id);
        fresh.prepare (c.rate, 512);
        const auto again = whiteNoise (4000, 0.5f, 4);
        for (size_t i = 0; i < again.size(); ++i)
        {
            float l1 = again[i], r1 = again[i], l2 = again[i], r2 = again[i];
            engine.processSample (l1, r1, p.data());
            fresh.processSample (l2, r2, p.data());
            if (id == 32 || id == 35 || id == 36 || id == 40)
                continue; // their oscillators have moved on
            ASSERT_TRUE (bitIdentical (l1, l2) && bitIdentical (r1, r2)) << id << " sample " << i;
        }
    }
}

// Ten minutes of full-scale noise at the most sustained settings: every
// sample finite, the level settled after the first minute and never growing.
TEST_P (ReverbsAndEchoes, TenMinutesAtTheLongestSettingsStayBounded)
{
    const int id = GetParam();
    const double rate = 48000.0;
    const auto p = mostSustained (id);
    TimeEngine engine (id);
    engine.prepare (rate, 512);
    // 1.37 s of noise over and over: no loop length here divides it.
    const auto left = whiteNoise ((size_t) (1.37 * rate), 1.0f, 11), right = whiteNoise (left.size(), 1.0f, 12);
    const auto minute = (size_t) (60.0 * rate);
    size_t at = 0;
    double peak = 0.0, settled = 0.0;
    for (int m = 0; m < 10; ++m)
    {
        double squares = 0.0;
        for (size_t s = 0; s < minute; ++s)
        {
            float l = left[at], r = right[at];
            at = at + 1 == left.size() ? 0 : at + 1;
            engine.processSample (l, r, p.data());
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << id << " minute " << m;
            peak = std::max ({ peak, (double) std::fabs (l), (double) std::fabs (r) });
            squares += (double) l * l + (double) r * r;
        }
        const double level = std::sqrt (squares / (2.0 * (double) minute));
        if (m == 1)
            settled = level;
        if (m > 1)
            EXPECT_LT (level, 1.02 * settled) << id << " grows in minute " << m;
    }
    EXPECT_LT (peak, 64.0) << id;
    EXPECT_GT (settled, 0.05) << id;
}

INSTANTIATE_TEST_SUITE_P (TimeProducts, ReverbsAndEchoes, ::testing::Range (31, 41), productName);
