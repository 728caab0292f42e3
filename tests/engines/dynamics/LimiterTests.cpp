/*
 * Checks product 9, the lookahead limiter, through the shared harness, each test on a freshly
 * prepared engine. Outputs are compared with exact values: the input delayed by the ring latency
 * (441 samples at 44100, 480 at 48000), scaled by the limiter gain and never above the ceiling. A
 * seeded random programme of quiet noise with loud spikes gives the ceiling sweeps and mix checks
 * material to catch. The last test covers an engine that was never prepared.
 */
#include "tests/engines/dynamics/DynamicsHarness.h"

using namespace dyntest;

namespace
{
std::vector<float> spikyProgramme (size_t length, unsigned seed)
{
    // A fixed seed makes each programme repeat exactly; callers pass different seeds for left and
    // right.
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    std::uniform_int_distribution<int> chance (0, 999);
    std::vector<float> x (length);
    for (size_t i = 0; i < length; ++i)
    {
        x[i] = 0.3f * unit (random);
        const int roll = chance (random);
        if (roll < 4)
            x[i] = 8.0f * unit (random);                  // isolated spikes
        else if (roll < 6 && i + 40 < length)
            for (size_t j = 0; j < 40; ++j)
                x[i + j] = 2.0f * std::sin (0.7f * (float) j); // short bursts
    }
    return x;
}
} // namespace

// Shows the limiter is a pure delay plus gain: the lone spike at 1000 leaves the 441-sample ring
// at 1441, exactly at the ceiling, and every other sample stays exactly 0.
TEST (SummitBastion, AnIsolatedSpikeComesOutLateAtTheCeiling)
{
    const double rate = 44100.0;
    auto engine = prepared (9, rate);
    ASSERT_EQ (engine.latencySamples(), 441);
    const auto p = defaultsOf (9); // ceiling -1 dB, input 0 dB
    auto x = constant (3000, 0.0f);
    x[1000] = 1.0f;
    const auto out = render (engine, x, x, p);
    const float ceiling = gainOf (-1.0f);
    for (size_t i = 0; i < out.left.size(); ++i)
        EXPECT_EQ (out.left[i], i == 1441 ? ceiling : 0.0f) << i;
}

TEST (SummitBastion, ReductionStartsOneLookaheadBeforeThePeakLeaves)
{
    const double rate = 44100.0;
    struct Case
    {
        float lookaheadMs;
        size_t lookaheadSamples;
    };
    // Lookahead samples are rounded from milliseconds at 44100: 0.1 ms gives 4.41, so 4; 5 ms
    // gives 220.5, so 221; 2.3 ms gives 101.43, so 101.
    for (const Case c : { Case { 0.1f, 4 }, Case { 5.0f, 221 }, Case { 2.3f, 101 }, Case { 10.0f, 441 } })
    {
        auto engine = prepared (9, rate);
        const auto p = settings (9, { { 1, c.lookaheadMs } });
        // A first of 0 means nothing found yet; reduction cannot start at sample 0 because the
        // input is silent there.
        size_t first = 0;
        for (size_t i = 0; i < 2000 && first == 0; ++i)
        {
            float l = i == 1000 ? 2.0f : 0.0f, r = 0.0f;
            engine.processSample (l, r, p.data());
            if (engine.reductionValue() > 0.0f)
                first = i;
        }
        // The ring stays 441 long whatever the lookahead, so reduction starts lookahead samples
        // before the spike leaves at 1441.
        EXPECT_EQ (first, 1000 + 441 - c.lookaheadSamples) << c.lookaheadMs;
    }
}

TEST (SummitBastion, NoSampleEverPassesTheCeiling)
{
    for (const double rate : { 44100.0, 96000.0 })
        for (const float ceilingDb : { -18.0f, -6.0f, -0.1f, 0.0f })
            for (const float lookaheadMs : { 0.1f, 1.0f, 10.0f })
                for (const float inputDb : { 0.0f, 24.0f })
                {
                    auto engine = prepared (9, rate);
                    const auto p = settings (9, { { 0, ceilingDb }, { 1, lookaheadMs }, { 2, 5.0f }, { 3, inputDb } });
                    const auto out = render (engine, spikyProgramme (40000, 1), spikyProgramme (40000, 2), p);
                    const float ceiling = gainOf (ceilingDb);
                    EXPECT_LE (peakOf (out.left), ceiling) << rate << " " << ceilingDb << " " << lookaheadMs << " " << inputDb;
                    EXPECT_LE (peakOf (out.right), ceiling) << rate << " " << ceilingDb << " " << lookaheadMs << " " << inputDb;
                    // Guards the other way: the output must still reach at least 90 % of the
                    // ceiling, not merely stay under it.
                    EXPECT_GT (peakOf (out.left), 0.9f * ceiling);
                }
}

TEST (SummitBastion, PeaksAreTurnedDownNotClipped)
{
    // A two-sample burst keeps its shape: the second sample gets the first one's gain
    // (plus one step of release), where a clipper would have flattened both to the ceiling.
    auto engine = prepared (9);
    auto x = constant (3000, 0.0f);
    x[1000] = 4.0f;
    x[1001] = -2.0f;
    const auto out = render (engine, x, x, defaultsOf (9));
    // At the default 48000 the spike leaves at 1000 + 480; the sample after it keeps roughly the
    // same gain (ceiling / 4), so -2 becomes about -0.5 times the ceiling.
    EXPECT_NEAR (out.left[1480], gainOf (-1.0f), 1e-6f);
    EXPECT_NEAR (out.left[1481], -0.5f * gainOf (-1.0f), 2e-4f);
}

TEST (SummitBastion, GainRecoversWithTheRelease)
{
    const double rate = 48000.0;
    for (const float releaseMs : { 5.0f, 100.0f, 1000.0f })
    {
        auto engine = prepared (9, rate);
        const auto p = settings (9, { { 1, 1.0f }, { 2, releaseMs } });
        // Four release times of silence plus 2000 samples leave room for the spike, the delay and
        // one release time.
        auto x = constant ((size_t) (rate * releaseMs * 0.004) + 2000, 0.0f);
        x[100] = 4.0f;
        std::vector<float> gains;
        for (const float sample : x)
        {
            float l = sample, r = sample;
            engine.processSample (l, r, p.data());
            gains.push_back (engine.gainValue());
        }
        // The spike (at 4, target c / 4) leaves the 48-sample window 480 samples after it came in.
        const float held = gainOf (-1.0f) / 4.0f;
        const size_t leaves = 100 + 480 + 1;
        EXPECT_EQ (gains[leaves - 1], held);
        // For 100 ms at 48000, tau is 4800 samples, by which the gain should have covered 1 -
        // e^-1, about 63 %, of the way back to 1.
        const auto tau = (size_t) std::lround (releaseMs * rate * 0.001);
        EXPECT_NEAR ((gains[leaves - 1 + tau] - held) / (1.0f - held), 1.0 - std::exp (-1.0), 0.003) << releaseMs;
    }
}

TEST (SummitBastion, MixZeroIsTheDelayedInputStillUnderTheCeiling)
{
    auto engine = prepared (9);
    const auto x = spikyProgramme (20000, 3);
    // With mix (row 4) at 0 the output is the dry input delayed 480 samples, without the 24 dB
    // input gain, clamped to plus or minus the ceiling.
    const auto out = render (engine, x, x, settings (9, { { 0, -6.0f }, { 4, 0.0f }, { 3, 24.0f } }));
    const float ceiling = gainOf (-6.0f);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const float delayed = i < 480 ? 0.0f : x[i - 480];
        ASSERT_EQ (out.left[i], std::min (std::max (delayed, -ceiling), ceiling)) << i;
    }

    // Quiet material only sees the input gain.
    auto quiet = prepared (9);
    const auto soft = whiteNoise (4000, 0.01f, 9);
    const auto louder = render (quiet, soft, soft, settings (9, { { 3, 12.0f } }));
    // The first 480 outputs are the zero-filled ring, so the comparison starts after it; 0.01
    // noise raised 12 dB stays far below the ceiling.
    for (size_t i = 480; i < soft.size(); ++i)
        ASSERT_NEAR (louder.left[i], soft[i - 480] * gainOf (12.0f), 1e-7f) << i;
    EXPECT_EQ (quiet.reductionValue(), 0.0f);
}

TEST (SummitBastion, BeforePrepareItOnlyClips)
{
    // Without prepare the latency is 0 and no ring is used, so the output is the input clamped to
    // the ceiling, with no reduction reported.
    DynamicsEngine engine (9);
    EXPECT_EQ (engine.latencySamples(), 0);
    const auto p = settings (9, { { 0, -6.0f } });
    const float ceiling = gainOf (-6.0f);
    const auto x = spikyProgramme (4000, 4);
    const auto out = render (engine, x, x, p);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (out.left[i], std::min (std::max (x[i], -ceiling), ceiling)) << i;
    EXPECT_EQ (engine.reductionValue(), 0.0f);
    EXPECT_EQ (engine.samplesWritten(), 0u);
}
