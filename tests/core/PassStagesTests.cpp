/*
 * Tests for ParameterSmoother, DryDelay, BypassFade, WaveformRing and inputPeakOf, each checked
 * against a plain reference computed in the test or a hand-worked expectation. Random data comes
 * from fixed seeds, so any failure reproduces exactly. Smoother results are compared bit for bit,
 * because settled parameters are skipped and that must never change a result. The delay and the
 * ring are fed the same data one frame at a time and in runs, to show that the two entry points
 * keep the same state.
 */
#include "core/PassStages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace qorsuite;

namespace
{
// Compares bit patterns rather than values, so -0 and +0 count as different and a NaN can match a
// NaN, neither of which == would allow.
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }
} // namespace

TEST (ParameterSmoother, GivesTheBitsOfSmoothingEveryParameterEverySample)
{
    // The reference is the plain loop: every parameter, every frame, non-finite
    // targets held. Skipping settled parameters must never change a bit.
    constexpr int count = 12;
    // A fixed seed gives the same 300 blocks on every run, so a failing frame can be replayed.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> value (-30.0f, 30.0f);
    // Zero of both signs, a tiny value, NaN, infinity and a large value, so that targets hit the
    // sign, rounding and non-finite paths.
    const float specials[] { 0.0f, -0.0f, 1.0e-30f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(), 20000.0f };

    // The first two are the 15 ms coefficients at 48 kHz and 44.1 kHz; 1.0 makes each step land on
    // the target, since r + (t - r) * 1 equals t.
    for (const float coefficient : { 0.0013879f, 0.0015106f, 0.5f, 1.0f })
    {
        float live[count];
        for (auto& v : live)
            v = value (random);
        float reference[count];
        // Smoother and reference start from identical values, so the first frame's comparison is
        // already exact.
        std::memcpy (reference, live, sizeof (live));
        ParameterSmoother smoother;
        smoother.reset (live, count);

        for (int block = 0; block < 300; ++block)
        {
            // Most parameters rest most of the time; some jump, some take odd values.
            for (int i = 0; i < count; ++i)
            {
                // One draw in ten gives a fresh value and one in ten a special, so about eight
                // parameters in ten keep their target from the block before.
                const auto dice = random() % 10;
                if (dice == 0)
                    live[i] = value (random);
                else if (dice == 1)
                    live[i] = specials[random() % std::size (specials)];
            }
            // A non-finite target is replaced by the parameter's current value and held there for
            // the whole block, so the smoother must ignore NaN and infinity in the array it is
            // given.
            float targets[count];
            for (int i = 0; i < count; ++i)
                targets[i] = std::isfinite (live[i]) ? live[i] : reference[i];

            // The smoother receives the raw values, NaNs included, not the filtered targets.
            smoother.setTargets (live);
            // Between 1 and 700 frames per block, so some parameters settle inside a block and
            // others are still moving when the next targets arrive.
            const int frames = 1 + (int) (random() % 700);
            for (int f = 0; f < frames; ++f)
            {
                for (int i = 0; i < count; ++i)
                    reference[i] += (targets[i] - reference[i]) * coefficient;
                smoother.step (coefficient);
                // Every parameter is checked on every frame, so skipping a parameter for even one
                // frame would show up.
                for (int i = 0; i < count; ++i)
                    ASSERT_TRUE (sameBits (smoother.values()[i], reference[i]))
                        << "coefficient " << coefficient << ", block " << block << ", frame " << f << ", parameter " << i;
            }
        }
    }
}

// Settled means every value has stopped changing, which can happen a little short of the target
// rather than only exactly on it.
TEST (ParameterSmoother, RestsOnceEveryValueStopsChanging)
{
    const float live[] { 1.0f, 2.0f };
    ParameterSmoother smoother;
    smoother.reset (live, 2);
    smoother.setTargets (live);
    // With targets equal to the current values nothing can move, so the smoother is settled before
    // any step.
    EXPECT_TRUE (smoother.settled());

    const float moved[] { 1.0f, 3.0f };
    smoother.setTargets (moved);
    EXPECT_FALSE (smoother.settled());
    // The bound of 100000 frames turns a smoother that never settles into a failure rather than a
    // hang.
    for (int f = 0; f < 100000 && ! smoother.settled(); ++f)
        smoother.step (0.0013879f);
    EXPECT_TRUE (smoother.settled());
    // The one-pole stalls where a step rounds away, a little short of its target.
    EXPECT_NEAR (smoother.values()[1], 3.0f, 1.0e-4f);

    // -0 is the one value a step changes towards an equal target: it becomes +0.
    const float negativeZero[] { -0.0f };
    // Here value and target are both -0, so (t - r) is +0 and r + 0 gives +0, which makes the step
    // change the bits.
    smoother.reset (negativeZero, 1);
    smoother.setTargets (negativeZero);
    smoother.step (0.0013879f);
    EXPECT_TRUE (sameBits (smoother.values()[0], 0.0f));
}

TEST (DryDelay, AlignsTheDrySideWithTheLatency)
{
    // Each case gives a latency, whether the dry side is delayed at all, the buffer length
    // expected, and the real shift.
    const struct
    {
        int latency;
        bool delayed;
        // One slot more than the latency; a negative latency or INT_MAX falls back to a single
        // slot and no shift.
        size_t length;
        int shift; // samples the dry side lags the input
    } cases[] {
        { 0, false, 1, 0 },
        { 1, true, 2, 1 },
        { 480, true, 481, 480 },
        { -4, true, 1, 0 },                            // nonsense latency: one slot
        { std::numeric_limits<int>::max(), true, 1, 0 },
    };
    // For latency 480, input n + 1 comes back 480 frames later, so frame 480 outputs 1 and frames
    // before it output 0.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.latency);
        DryDelay delay;
        delay.prepare (c.latency);
        EXPECT_EQ (delay.length(), c.length);
        // A frame at a time, then in runs of 37 frames through processRun.
        DryDelay runs;
        // A second delay with the same latency takes the same input in runs of 37, so both entry
        // points are held to the same output.
        runs.prepare (c.latency);
        float inLeft[37], inRight[37], outLeft[37], outRight[37];
        // 2035 is 55 × 37, so the last frame closes a full run and every frame is checked by both
        // paths.
        for (int n = 0; n < 2035; ++n)
        {
            float l, r;
            // Inputs start at 1 so that a zero output can only mean preroll silence; the right
            // channel is negated to catch a swapped channel.
            delay.process ((float) (n + 1), -(float) (n + 1), c.delayed, l, r);
            const float expected = n >= c.shift ? (float) (n + 1 - c.shift) : 0.0f;
            ASSERT_EQ (l, expected) << n;
            ASSERT_EQ (r, -expected) << n;

            inLeft[n % 37] = (float) (n + 1);
            inRight[n % 37] = -(float) (n + 1);
            if (n % 37 == 36)
            {
                runs.processRun (inLeft, inRight, 37, c.delayed, outLeft, outRight);
                for (int k = 0; k < 37; ++k)
                {
                    // Frame k of the run is overall frame n - 36 + k, the same index the
                    // single-frame check used.
                    const int m = n - 36 + k;
                    const float e = m >= c.shift ? (float) (m + 1 - c.shift) : 0.0f;
                    ASSERT_EQ (outLeft[k], e) << m;
                    ASSERT_EQ (outRight[k], -e) << m;
                }
            }
        }
    }

    // A delay that was never prepared hands back its input unchanged, even when asked to delay.
    DryDelay unprepared;
    float l, r;
    unprepared.process (0.5f, -0.25f, true, l, r);
    EXPECT_EQ (l, 0.5f);
    EXPECT_EQ (r, -0.25f);
}

TEST (BypassFade, FadesWithTheOnePoleAndStartsWhereItWasReset)
{
    BypassFade fade;
    // reset(true) starts fully bypassed with an amount of 0, and no fade runs.
    fade.reset (true);
    EXPECT_EQ (fade.amount(), 0.0f);
    float l = 1.0f, r = 1.0f;
    // With every dry argument zero the output is the dry side alone, so l becomes 0 even though it
    // came in as 1.
    fade.mix (l, r, 0.0f, 0.0f, 0.0f, 0.1f);
    EXPECT_EQ (l, 0.0f) << "bypassed from the start: the dry side alone";

    // reset(false) starts fully processed with an amount of 1; the zero arguments then make the
    // amount fall by the same one-pole as the smoother.
    fade.reset (false);
    const float c = 0.0013879f;
    float expected = 1.0f;
    // c is 1 - exp(-1/720), so after 720 steps the amount is (1 - c)^720, about exp(-1) ≈ 0.368.
    for (int n = 0; n < 720; ++n) // 15 ms at 48 kHz
    {
        float wetL = 1.0f, wetR = -1.0f;
        fade.mix (wetL, wetR, 0.0f, 0.0f, 0.0f, c);
        // The wet side is 1 and the dry side 0, so the left output equals the amount itself,
        // recomputed here in float with the same expression.
        expected += (0.0f - expected) * c;
        ASSERT_EQ (wetL, expected);
        ASSERT_EQ (wetR, -expected);
    }
    EXPECT_NEAR (fade.amount(), std::exp (-1.0f), 0.01f) << "one time constant after 15 ms";
}

// The block lengths add up to 680 samples; keeping every eighth gives 85, namely samples 7, 15, …,
// 679, so the eighth-sample count carries over between Writer objects.
TEST (WaveformRing, KeepsEveryEighthSampleAcrossBlocks)
{
    // Sample by sample, and a run at a time (also split inside a block).
    for (const int way : { 0, 1, 2 })
    {
        SCOPED_TRACE (way);
        WaveformRing ring;
        int n = 0;
        // The empty block checks that a Writer which pushes nothing leaves the count alone, and
        // 600 is not a multiple of 7, so the last run has 5 samples.
        for (const int blockLength : { 3, 5, 13, 1, 0, 50, 8, 600 })
        {
            std::vector<float> block ((size_t) blockLength);
            for (auto& x : block)
                x = (float) n++;
            // A new Writer for each block, as a host block would use; the position must continue
            // from where the last one stopped.
            WaveformRing::Writer writer (ring);
            if (way == 0)
                for (const float x : block)
                    writer.push (x);
            else if (way == 1)
                writer.pushRun (block.data(), blockLength);
            else
                for (int start = 0; start < blockLength; start += 7)
                    writer.pushRun (block.data() + start, std::min (7, blockLength - start));
        }
        ASSERT_EQ (n, 680);
        EXPECT_EQ (ring.nextPosition(), 85u);
        for (uint32_t k = 0; k < 85; ++k)
            EXPECT_EQ (ring.sample (k), (float) (8 * k + 7)) << k;
    }
}

TEST (InputPeak, FindsTheLargestMagnitudeAnywhereAndIgnoresNaN)
{
    // The largest sample at every position of every length (the blocked part and
    // the tail), in either channel or a mono block, among NaNs and smaller samples.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Counts from 0 to 40 cover every split between the blocked part and the tail; channel 2 means
    // a mono block with no right pointer.
    for (int count = 0; count <= 40; ++count)
        for (int at = 0; at < count; ++at)
            for (const int channel : { 0, 1, 2 })
                for (const float largest : { -0.75f, 3.0e38f, -std::numeric_limits<float>::infinity() })
                {
                    std::vector<float> left ((size_t) count), right ((size_t) count);
                    for (int i = 0; i < count; ++i)
                    {
                        // Left magnitudes are at most 1/3 and right magnitudes 0.25, both below
                        // the smallest candidate 0.75, so only the planted sample can be the peak.
                        left[(size_t) i] = (i % 5 == 2) ? nan : -0.5f * (float) (i % 3) / 3.0f;
                        right[(size_t) i] = (i % 7 == 3) ? -nan : 0.25f;
                    }
                    (channel == 1 ? right : left)[(size_t) at] = largest;
                    // The peak is a magnitude, so -0.75 gives 0.75 and -infinity gives +infinity,
                    // even with NaNs on either side.
                    const float peak = inputPeakOf (left.data(), channel == 2 ? nullptr : right.data(), count);
                    ASSERT_EQ (peak, std::fabs (largest)) << count << " " << at << " " << channel;
                }
    // Null channels with a count of zero give a peak of 0 without reading anything.
    EXPECT_EQ (inputPeakOf (nullptr, nullptr, 0), 0.0f);
    const float onlyNaN[20] { nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan };
    // A block of nothing but NaN gives exactly +0, not -0 and not NaN.
    EXPECT_TRUE (sameBits (inputPeakOf (onlyNaN, onlyNaN, 20), 0.0f));
}
