// Every cached design and coefficient must give the bits that recomputing it
// on every sample gives, for every product, with moving and with still controls.
#include "tests/engines/dynamics/DynamicsHarness.h"

using namespace dyntest;

namespace
{
// Controls that glide over each row's whole range for the first half of a run
// and then stand still, so a value kept past a change shows in the second half.
std::vector<float> sweptParameters (int productId, int sample, int total)
{
    const auto d = qorsuite::describeProduct (productId);
    std::vector<float> p (32, 0.0f);
    const double t = std::min (sample, total / 2) / static_cast<double> (total);
    for (int i = 0; i < d.count; ++i)
    {
        const double shape = 0.5 + 0.5 * std::sin (1.3 * i + twoPi * t * (i + 1.5));
        p[(size_t) i] = static_cast<float> (d.rows[i].min + (d.rows[i].max - d.rows[i].min) * shape);
    }
    return p;
}

void expectCachesChangeNothing (int productId, bool moving)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        DynamicsEngine cached (productId), uncached (productId);
        uncached.setCachesEnabled (false);
        // Prepared at another rate first, so rate-derived values must follow the second prepare.
        cached.prepare (22050.0, 512);
        uncached.prepare (22050.0, 512);
        const int total = 24000;
        const auto left = programme ((size_t) total, 11, rate);
        const auto right = programme ((size_t) total, 12, rate);
        for (int pass = 0; pass < 2; ++pass)
        {
            if (pass == 1)
            {
                cached.prepare (rate, 512);
                uncached.prepare (rate, 512);
            }
            for (int i = 0; i < total; ++i)
            {
                const auto p = moving ? sweptParameters (productId, i, total) : defaultsOf (productId);
                float aL = left[(size_t) i], aR = right[(size_t) i];
                float bL = aL, bR = aR;
                cached.processSample (aL, aR, p.data());
                uncached.processSample (bL, bR, p.data());
                ASSERT_TRUE (bitIdentical (aL, bL)) << productId << " left, sample " << i << " at " << rate << ": " << aL << " vs " << bL;
                ASSERT_TRUE (bitIdentical (aR, bR)) << productId << " right, sample " << i << " at " << rate;
                ASSERT_TRUE (bitIdentical (cached.reductionValue(), uncached.reductionValue())) << productId << " sample " << i;
                for (int band = 0; band < 4; ++band)
                    ASSERT_TRUE (bitIdentical (cached.meterValue (band), uncached.meterValue (band))) << productId << " band " << band;
            }
        }
    }
}
} // namespace

TEST (DynamicsCaches, MovingControlsGiveTheBitsOfRecomputingEverySample)
{
    for (const int id : familyIds)
        expectCachesChangeNothing (id, true);
}

TEST (DynamicsCaches, StillControlsGiveTheBitsOfRecomputingEverySample)
{
    for (const int id : familyIds)
        expectCachesChangeNothing (id, false);
}

TEST (DynamicsCaches, SwitchingCachesOnAndOffMidRunChangesNothing)
{
    for (const int id : familyIds)
    {
        auto steady = prepared (id), switched = prepared (id);
        const int total = 16000;
        const auto left = programme ((size_t) total, 21, 48000.0);
        for (int i = 0; i < total; ++i)
        {
            switched.setCachesEnabled ((i / 700) % 2 == 0);
            const auto p = sweptParameters (id, i, total);
            float aL = left[(size_t) i], aR = -left[(size_t) i];
            float bL = aL, bR = aR;
            steady.processSample (aL, aR, p.data());
            switched.processSample (bL, bR, p.data());
            ASSERT_TRUE (bitIdentical (aL, bL) && bitIdentical (aR, bR)) << id << " sample " << i;
        }
    }
}
