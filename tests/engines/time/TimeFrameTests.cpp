// The frame every time product runs in: preparation, validation, mix, recovery
// and the caches.
#include "tests/engines/time/TimeHarness.h"

#include "engines/Engine.h"

#include <limits>

using namespace qortest;
using namespace qortest::timefx;
using Pool = TimeEngine::Pool;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Ids 31 to 48, all eighteen time products, while firstReverbOrEcho to lastReverbOrEcho covers
// only 31 to 40.
std::vector<int> everyProduct()
{
    std::vector<int> ids;
    for (int id = 31; id <= 48; ++id)
        ids.push_back (id);
    return ids;
}

} // namespace

// An unprepared engine must hand back every sample bit for bit, even NaN, near-limit and subnormal
// ones, so nothing is replaced or flushed before prepare.
TEST (TimeFrame, BeforePrepareEveryProductPassesItsInputThrough)
{
    for (const int id : everyProduct())
    {
        TimeEngine engine (id);
        EXPECT_FALSE (engine.isPrepared());
        // One ordinary frame, then NaN beside a near-limit value, then negative infinity beside a
        // subnormal.
        const float inputs[][2] { { 0.5f, -0.25f }, { notANumber, 3.0e38f }, { -infinity, 1.0e-40f } };
        for (const auto& frame : inputs)
        {
            float l = frame[0], r = frame[1];
            // The temporary vector from defaultsOf lives until the end of the full expression, so
            // its data pointer is valid for the call.
            engine.processSample (l, r, defaultsOf (id).data());
            EXPECT_TRUE (bitIdentical (l, frame[0])) << id;
            EXPECT_TRUE (bitIdentical (r, frame[1])) << id;
        }
    }
}

TEST (TimeFrame, IdsOutsideTheFamilyPassThroughEvenWhenPrepared)
{
    for (const int id : { 0, 30, 49, 1000 })
    {
        TimeEngine engine (id);
        engine.prepare (48000.0, 512);
        EXPECT_EQ (engine.parameters(), 1) << id; // the fallback record: mix only
        float l = notANumber, r = 0.75f;
        // With null controls the NaN must still come out NaN, unlike the family products, where
        // non-finite input acts as zero.
        engine.processSample (l, r, nullptr);
        EXPECT_TRUE (std::isnan (l)) << id;
        EXPECT_EQ (r, 0.75f) << id;
    }
}

// Requests below 8000, zero and negative give 8000, requests above 384000 give 384000, and NaN or
// infinity give 48000. Each length column is linear in the used rate: main is 2.2 × rate + 256
// (48000 gives 105856), pitch is 0.3 × rate + 16, tank is 0.4 × rate + 256 and diffuser is 0.06 ×
// rate + 16.
TEST (TimeFrame, RateIsClampedAndEveryLineFollowsIt)
{
    struct Case
    {
        double requested, used;
        int32_t main, pitch, tank, diffuser;
    };
    const Case cases[] {
        { 48000.0, 48000.0, 105856, 14416, 19456, 2896 },
        { 44100.0, 44100.0, 97276, 13246, 17896, 2662 },
        { 192000.0, 192000.0, 422656, 57616, 77056, 11536 },
        { 4000.0, 8000.0, 17856, 2416, 3456, 496 },
        { 0.0, 8000.0, 17856, 2416, 3456, 496 },
        { -48000.0, 8000.0, 17856, 2416, 3456, 496 },
        { 500000.0, 384000.0, 845056, 115216, 153856, 23056 },
        { (double) notANumber, 48000.0, 105856, 14416, 19456, 2896 },
        { (double) infinity, 48000.0, 105856, 14416, 19456, 2896 },
    };
    for (const auto& c : cases)
    {
        // 40 works on main, pitch and tank lines; 33 on all twelve diffusers.
        TimeEngine shimmer (40), spring (33);
        shimmer.prepare (c.requested, 512);
        spring.prepare (c.requested, 512);
        // rate() must report the clamped value, not the requested one.
        EXPECT_EQ (shimmer.rate(), c.used) << c.requested;
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ (shimmer.lineLength (Pool::main, i), c.main) << c.requested;
        EXPECT_EQ (shimmer.lineLength (Pool::pitch, 0), c.pitch) << c.requested;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (shimmer.lineLength (Pool::tank, i), c.tank) << c.requested;
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ (spring.lineLength (Pool::diffuser, i), c.diffuser) << c.requested;
        // lineLengthFor is static, so it is checked at the used rate: clamping comes before a
        // length is derived.
        EXPECT_EQ (TimeEngine::lineLengthFor (Pool::pitch, c.used), c.pitch) << c.requested;
    }
}

// Each product allocates only the first linesUsedBy lines of each pool, at full length; every
// other line stays at length zero, and poolBytes counts only what was allocated.
TEST (TimeFrame, LinesAProductNeverTouchesStayEmpty)
{
    for (const int id : everyProduct())
    {
        TimeEngine engine (id);
        engine.prepare (48000.0, 512);
        size_t expectedBytes = 0;
        const std::pair<Pool, int> pools[] { { Pool::main, 2 }, { Pool::pitch, 2 }, { Pool::tank, 8 }, { Pool::diffuser, 12 } };
        for (const auto& [pool, count] : pools)
        {
            const int used = TimeEngine::linesUsedBy (id, pool);
            for (int i = 0; i < count; ++i)
            {
                const int32_t expected = i < used ? TimeEngine::lineLengthFor (pool, 48000.0) : 0;
                EXPECT_EQ (engine.lineLength (pool, i), expected) << id;
                // An allocated line takes one float more than its length; a 48 kHz main line of
                // 105856 adds 105857 × 4 = 423428 bytes.
                expectedBytes += i < used ? (size_t) (expected + 1) * sizeof (float) : 0;
            }
        }
        EXPECT_EQ (engine.poolBytes(), expectedBytes) << id;
    }
}

TEST (TimeFrame, LatencyOnlyForTheFlangerAndTheSidebandShifter)
{
    struct Case
    {
        int id;
        double rate;
        int latency;
    };
    // The flanger's expected values fit 0.012 × rate rounded up (44100 gives 529.2, so 530; 384000
    // gives 4608); the shifter's 64 does not change with rate.
    const Case cases[] {
        { 42, 44100.0, 530 }, { 42, 48000.0, 576 }, { 42, 8000.0, 96 }, { 42, 384000.0, 4608 },
        { 48, 44100.0, 64 }, { 48, 192000.0, 64 }, { 48, 8000.0, 64 },
    };
    for (const auto& c : cases)
    {
        TimeEngine engine (c.id);
        engine.prepare (c.rate, 512);
        EXPECT_EQ (engine.latencySamples(), c.latency) << c.id << " at " << c.rate;
    }
    for (const int id : everyProduct())
    {
        if (id == 42 || id == 48)
            continue;
        // The other products are checked through qorsuite::Model, which must also report zero for
        // meter 2 and for reduction.
        qorsuite::Model<TimeEngine> model (id);
        model.prepare (44100.0, 512);
        EXPECT_EQ (model.latencySamples(), 0) << id;
        EXPECT_EQ (model.meterValue (2), 0.0f);
        EXPECT_EQ (model.reductionValue(), 0.0f);
    }
}

// Each row on its own: a non-finite value behaves exactly like the default, a
// value past either end exactly like that end.
TEST (TimeFrame, EveryRowFallsBackToItsDefaultOrIsHeldToItsRange)
{
    // Fixed seeds, so both renders of every case see the same input.
    const auto left = whiteNoise (2500, 0.6f, 5);
    const auto right = whiteNoise (2500, 0.6f, 6);
    for (int id = firstReverbOrEcho; id <= lastReverbOrEcho; ++id)
    {
        const auto d = qorsuite::describeProduct (id);
        for (int i = 0; i < d.count; ++i)
        {
            struct Case
            {
                float given, meant;
            };
            // Five cases per row: the three non-finite values must match the row's default, and a
            // value a million beyond either end must match that end.
            const Case cases[] {
                { notANumber, d.rows[i].defaultValue },
                { infinity, d.rows[i].defaultValue },
                { -infinity, d.rows[i].defaultValue },
                { d.rows[i].max + 1.0e6f, d.rows[i].max },
                { d.rows[i].min - 1.0e6f, d.rows[i].min },
            };
            for (const auto& c : cases)
            {
                auto given = defaultsOf (id);
                // The mix row keeps its default here; it is overwritten in both copies anyway when
                // it is the row under test.
                if (i != d.count - 1)
                    given.back() = 1.0f; // all wet, so the row is heard
                auto meant = given;
                given[(size_t) i] = c.given;
                meant[(size_t) i] = c.meant;
                // Each render builds its own engine, so nothing carries over from a to b.
                const auto a = renderFresh (id, 48000.0, left, right, given);
                const auto b = renderFresh (id, 48000.0, left, right, meant);
                for (size_t s = 0; s < left.size(); ++s)
                {
                    ASSERT_TRUE (bitIdentical (a.left[s], b.left[s])) << id << " row " << d.rows[i].id << " = " << c.given << ", sample " << s;
                    ASSERT_TRUE (bitIdentical (a.right[s], b.right[s])) << id << " row " << d.rows[i].id << " = " << c.given << ", sample " << s;
                }
            }
        }
    }
}

// A null control pointer must give exactly the output of the default array, for every product.
TEST (TimeFrame, WithoutAParameterArrayTheDefaultsAreUsed)
{
    const auto left = whiteNoise (3000, 0.5f, 8);
    const auto right = whiteNoise (3000, 0.5f, 9);
    for (const int id : everyProduct())
    {
        TimeEngine withDefaults (id), withNothing (id);
        withDefaults.prepare (48000.0, 512);
        withNothing.prepare (48000.0, 512);
        const auto p = defaultsOf (id);
        for (size_t s = 0; s < left.size(); ++s)
        {
            float l1 = left[s], r1 = right[s], l2 = left[s], r2 = right[s];
            withDefaults.processSample (l1, r1, p.data());
            withNothing.processSample (l2, r2, nullptr);
            ASSERT_TRUE (bitIdentical (l1, l2) && bitIdentical (r1, r2)) << id << " sample " << s;
        }
    }
}

TEST (TimeFrame, MixZeroGivesTheInputUnchanged)
{
    // Noise at amplitude 4 goes above full scale, so a dry path that clipped or limited would not
    // pass. ASSERT_EQ compares values, not bits.
    const auto left = whiteNoise (6000, 4.0f, 17);
    const auto right = sine (220.0, 0.7, 48000.0, 6000);
    for (int id = firstReverbOrEcho; id <= lastReverbOrEcho; ++id)
    {
        auto p = defaultsOf (id);
        p.back() = 0.0f;
        const auto out = renderFresh (id, 48000.0, left, right, p);
        for (size_t s = 0; s < left.size(); ++s)
        {
            ASSERT_EQ (out.left[s], left[s]) << id << " sample " << s;
            ASSERT_EQ (out.right[s], right[s]) << id << " sample " << s;
        }
    }
}

// A non-finite input sample on one channel must act exactly like 0 there.
TEST (TimeFrame, NonFiniteInputActsAsZero)
{
    const auto left = whiteNoise (4000, 0.5f, 3);
    // Ordinary input only at the indexes that are not hit, so the two engines differ only where a
    // non-finite value stands in for zero.
    const auto right = sine (330.0, 0.4, 48000.0, 4000);
    for (const int id : everyProduct())
        for (const float bad : { notANumber, infinity, -infinity })
        {
            TimeEngine withBad (id), withZero (id);
            withBad.prepare (48000.0, 64);
            withZero.prepare (48000.0, 64);
            auto p = defaultsOf (id);
            p.back() = 1.0f;
            for (size_t i = 0; i < left.size(); ++i)
            {
                // Different periods (97 from 5, 89 from 7), so a hit usually lands on one channel
                // alone, and only now and then on both at once.
                const bool hitLeft = i % 97 == 5, hitRight = i % 89 == 7;
                float l1 = hitLeft ? bad : left[i], r1 = hitRight ? bad : right[i];
                float l2 = hitLeft ? 0.0f : left[i], r2 = hitRight ? 0.0f : right[i];
                withBad.processSample (l1, r1, p.data());
                withZero.processSample (l2, r2, p.data());
                ASSERT_TRUE (bitIdentical (l1, l2) && bitIdentical (r1, r2)) << id << " sample " << i;
            }
        }
}

TEST (TimeFrame, SilenceInGivesExactSilenceOut)
{
    // The rates include both clamp ends. Comparing with == 0.0f also accepts negative zero.
    const std::vector<float> zeros (30000, 0.0f);
    for (const int id : everyProduct())
        for (const double rate : { 8000.0, 48000.0, 384000.0 })
        {
            auto p = defaultsOf (id);
            p.back() = 1.0f;
            const auto out = renderFresh (id, rate, zeros, zeros, p);
            for (size_t s = 0; s < zeros.size(); ++s)
                ASSERT_TRUE (out.left[s] == 0.0f && out.right[s] == 0.0f) << id << " at " << rate << " sample " << s;
        }
}

// Preparing again at another rate must leave nothing of the old run behind:
// the output is the same, bit for bit, as a freshly made engine's.
TEST (TimeFrame, PreparingAtAnotherRateActsLikeAFreshEngine)
{
    for (const int id : everyProduct())
    {
        TimeEngine moved (id), fresh (id);
        const auto p = sweptParameters (id, 0, 2);
        moved.prepare (44100.0, 512);
        const auto loud = whiteNoise (30000, 0.9f, 21);
        // 30000 loud samples fill the lines at 44100, so any contents left after preparing again
        // would show in the output.
        render (moved, loud, loud, p);
        moved.prepare (96000.0, 512);
        fresh.prepare (96000.0, 512);
        // Line lengths and pool size must already match the fresh engine before the output is
        // compared.
        EXPECT_EQ (moved.lineLength (Pool::main, 0), fresh.lineLength (Pool::main, 0));
        EXPECT_EQ (moved.poolBytes(), fresh.poolBytes()) << id;

        const auto left = whiteNoise (20000, 0.5f, 22);
        const auto right = whiteNoise (20000, 0.5f, 23);
        const auto a = render (moved, left, right, p);
        const auto b = render (fresh, left, right, p);
        for (size_t s = 0; s < left.size(); ++s)
        {
            ASSERT_TRUE (bitIdentical (a.left[s], b.left[s])) << id << " sample " << s;
            ASSERT_TRUE (bitIdentical (a.right[s], b.right[s])) << id << " sample " << s;
        }
    }
}

// With caching off every derived value is computed again on every sample; the
// output must be the same bits whether the controls move or stand still.
// Rows move together, then one at a time (a value derived from two rows must
// follow either), then stand still, then jump.
TEST (TimeFrame, CachedAndUncachedRunsAreBitIdentical)
{
    // The schedule has four parts. In the first sixth, all rows sweep together. After that the
    // sweep position is held at soloStart, and across the next half each row moves alone for
    // soloLength samples while the others sit at their defaults. Then the controls stand still. In
    // the last sixth they jump between two settings every 700 samples.
    constexpr int total = 36000;
    const auto left = whiteNoise (total, 0.8f, 41);
    const auto right = whiteNoise (total, 0.8f, 42);
    for (const int id : everyProduct())
        for (const double rate : { 44100.0, 96000.0 })
        {
            const auto d = qorsuite::describeProduct (id);
            // Integer division: with 7 rows the solo window is 18000 / 7 = 2571 samples, and the
            // solos end before the half is up.
            const int soloStart = total / 6, soloLength = (total / 2) / d.count;
            TimeEngine cached (id), uncached (id);
            cached.prepare (rate, 512);
            uncached.prepare (rate, 512);
            uncached.setCachesEnabled (false);
            for (int s = 0; s < total; ++s)
            {
                auto p = sweptParameters (id, std::min (s, soloStart), total);
                const int solo = (s - soloStart) / soloLength;
                if (s >= soloStart && solo < d.count)
                {
                    p = defaultsOf (id);
                    // The row covers only the first half of a sweep twice as long as its window.
                    p[(size_t) solo] = sweptParameters (id, s - soloStart - solo * soloLength, 2 * soloLength)[(size_t) solo];
                }
                // On even 700-sample blocks after sample 30000 the controls jump to the start of
                // the sweep. On odd blocks they go back to the held setting.
                if (s > 5 * total / 6 && (s / 700) % 2 == 0)
                    p = sweptParameters (id, 0, total);
                float l1 = left[(size_t) s], r1 = right[(size_t) s], l2 = l1, r2 = r1;
                cached.processSample (l1, r1, p.data());
                uncached.processSample (l2, r2, p.data());
                ASSERT_TRUE (bitIdentical (l1, l2) && bitIdentical (r1, r2)) << id << " at " << rate << ", sample " << s;
            }
        }
}

// Finite samples near the float limit can overflow inside a network. The
// product must not stay silent: once ordinary input returns it plays again.
TEST (TimeFrame, EveryProductRecoversFromInputNearTheFloatLimit)
{
    const double rate = 48000.0;
    const auto ordinary = whiteNoise ((size_t) (3 * rate), 0.3f, 77);
    for (const int id : everyProduct())
    {
        TimeEngine engine (id);
        engine.prepare (rate, 512);
        auto p = defaultsOf (id);
        p.back() = 1.0f;
        // Both signs on both channels, in runs and alternating.
        for (int s = 0; s < 4000; ++s)
        {
            // The first 500 samples are all +3.4e38, the next 500 alternate in sign, and so on.
            // The right channel is negated on every third sample.
            const float big = (s / 500) % 2 == 0 ? 3.4e38f : ((s % 2 == 0) ? 3.4e38f : -3.4e38f);
            float l = big, r = (s % 3 == 0) ? -big : big;
            engine.processSample (l, r, p.data());
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << id << " sample " << s;
        }
        double energy = 0.0;
        for (size_t s = 0; s < ordinary.size(); ++s)
        {
            float l = ordinary[s], r = ordinary[s];
            engine.processSample (l, r, p.data());
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << id << " sample " << s;
            // Energy is summed over only the last second of the three, which leaves two seconds to
            // recover.
            if (s >= ordinary.size() - (size_t) rate)
                energy += (double) l * l + (double) r * r;
        }
        EXPECT_GT (energy, 1.0) << id << " is silent after the overflow";
        // The engine's own check of its internal signal state must also find nothing non-finite.
        EXPECT_TRUE (engine.signalStateIsFinite()) << id;
    }
}
