// A run of frames handed over at once must give exactly the bits of the same
// frames handed over one by one, for every product, with still controls and with
// controls that change from one run to the next, and with the caches off too.
#include "engines/dynamics/SectionRuns.h"
#include "tests/engines/dynamics/DynamicsHarness.h"

#include <limits>
#include <string>

using namespace dyntest;

namespace
{
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Programme in segments of random length: noise at several levels, loud bursts
// and spikes, exact silence (tails must end the same way), a slow swell, and
// samples no audio carries.
Stereo segmentedProgramme (size_t length, unsigned seed, double rate)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    std::uniform_int_distribution<int> kind (0, 5), span (40, 2500);
    const float hostile[] { nan, inf, -inf, 3.0e38f, -3.0e38f, 1.0e6f, -1.0e6f, 1.0000001e6f, 1.0e-40f, -0.0f };
    Stereo x { std::vector<float> (length), std::vector<float> (length) };
    size_t i = 0;
    while (i < length)
    {
        const int segment = kind (random);
        const size_t end = std::min (length, i + (size_t) span (random));
        for (; i < end; ++i)
        {
            float l = 0.0f, r = 0.0f;
            switch (segment)
            {
                case 0: l = 0.5f * unit (random); r = 0.5f * unit (random); break;
                case 1: l = 0.01f * unit (random); r = 0.003f * unit (random); break;
                case 2: // bursts well over full scale, with single spikes
                    l = 4.0f * (float) std::sin (0.07 * (double) i) + (unit (random) > 0.98f ? 8.0f : 0.0f);
                    r = 3.0f * unit (random);
                    break;
                case 3: break; // silence
                case 4: // a swell through every level, the channels apart
                {
                    const auto level = (float) std::pow (10.0, -4.0 + 4.0 * (double) (end - i) / 2500.0);
                    l = level * (float) std::sin (twoPi * 900.0 * (double) i / rate);
                    r = -0.5f * l;
                    break;
                }
                default: // noise broken by samples no audio carries
                    l = 0.3f * unit (random);
                    r = unit (random) > 0.9f ? hostile[(size_t) (unit (random) * 4.99f + 5.0f)] : 0.3f * unit (random);
                    if (unit (random) > 0.95f)
                        l = hostile[(size_t) (unit (random) * 4.99f + 5.0f)];
                    break;
            }
            x.left[i] = l;
            x.right[i] = r;
        }
    }
    return x;
}

// Row values for one run: anywhere in and a little beyond each row's range,
// now and then a value that is not a number.
std::vector<float> randomControls (int productId, std::mt19937& random)
{
    const auto d = qorsuite::describeProduct (productId);
    std::uniform_real_distribution<float> unit (-0.1f, 1.1f), chance (0.0f, 1.0f);
    std::vector<float> p (32, 0.0f);
    for (int row = 0; row < d.count; ++row)
    {
        const float span = d.rows[row].max - d.rows[row].min;
        p[(size_t) row] = chance (random) < 0.03f ? nan : d.rows[row].min + unit (random) * span;
    }
    return p;
}

struct Case
{
    const char* name;
    bool controlsMove;
    bool cachesOff;
};

void expectRunsMatchFrames (int productId, double rate, const Case& c)
{
    SCOPED_TRACE (std::string ("product ") + std::to_string (productId) + " at " + std::to_string ((int) rate) + ", " + c.name);
    DynamicsEngine runs (productId), frames (productId);
    runs.setCachesEnabled (! c.cachesOff);
    frames.setCachesEnabled (! c.cachesOff);
    runs.prepare (rate, 512);
    frames.prepare (rate, 512);

    const int lengths[] { 1, 2, 3, 17, 512, 4096 };
    const size_t total = 3 * (1 + 2 + 3 + 17 + 512 + 4096);
    const auto input = segmentedProgramme (total, 40u + (unsigned) productId, rate);
    std::mt19937 random (7u + (unsigned) productId);
    auto p = defaultsOf (productId);

    size_t start = 0;
    for (int run = 0; start < total; ++run)
    {
        const auto count = (size_t) lengths[run % 6];
        if (c.controlsMove)
            p = randomControls (productId, random);
        std::vector<float> aL (input.left.begin() + (long) start, input.left.begin() + (long) (start + count));
        std::vector<float> aR (input.right.begin() + (long) start, input.right.begin() + (long) (start + count));
        auto bL = aL, bR = aR;

        runs.processFrames (aL.data(), aR.data(), (int) count, p.data());
        for (size_t i = 0; i < count; ++i)
            frames.processSample (bL[i], bR[i], p.data());

        for (size_t i = 0; i < count; ++i)
        {
            ASSERT_TRUE (bitIdentical (aL[i], bL[i])) << "run " << run << " of " << count << ", frame " << i << ": " << aL[i] << " vs " << bL[i];
            ASSERT_TRUE (bitIdentical (aR[i], bR[i])) << "run " << run << " of " << count << ", frame " << i << ": " << aR[i] << " vs " << bR[i];
        }
        ASSERT_TRUE (bitIdentical (runs.reductionValue(), frames.reductionValue())) << "run " << run;
        for (int band = 0; band < 4; ++band)
            ASSERT_TRUE (bitIdentical (runs.meterValue (band), frames.meterValue (band))) << "run " << run << ", band " << band;
        start += count;
    }
}
} // namespace

TEST (DynamicsRuns, GiveTheBitsOfFrameByFrame)
{
    const Case cases[] { { "still controls", false, false },
                         { "controls that change between runs", true, false },
                         { "caches off, controls that change between runs", true, true } };
    // 8 kHz: the limiter's ring is shorter than a chunk of frames.
    for (const double rate : { 48000.0, 8000.0 })
        for (const auto& c : cases)
            for (const int id : familyIds)
                expectRunsMatchFrames (id, rate, c);
}

namespace
{
// Runs of the given lengths in turn against the same frames one at a time,
// until `total` frames: output, followers, meters and reduction must agree.
// `input` gives run `run`'s frame `frame` (counted from the start); `watch` sees
// the engine after every run.
template <typename Input, typename Watch>
void expectRunsFollowFrames (int productId, double rate, const std::vector<float>& p, const std::vector<int>& lengths, int total,
                             Input&& input, Watch&& watch)
{
    DynamicsEngine runs (productId), frames (productId);
    runs.prepare (rate, 512);
    frames.prepare (rate, 512);
    int start = 0;
    for (int run = 0; start < total; ++run)
    {
        const int count = lengths[(size_t) run % lengths.size()];
        std::vector<float> aL ((size_t) count), aR ((size_t) count);
        for (int i = 0; i < count; ++i)
            input (run, start + i, aL[(size_t) i], aR[(size_t) i]);
        auto bL = aL, bR = aR;
        runs.processFrames (aL.data(), aR.data(), count, p.data());
        for (int i = 0; i < count; ++i)
            frames.processSample (bL[(size_t) i], bR[(size_t) i], p.data());
        for (int i = 0; i < count; ++i)
        {
            ASSERT_TRUE (bitIdentical (aL[(size_t) i], bL[(size_t) i])) << "run " << run << ", frame " << i;
            ASSERT_TRUE (bitIdentical (aR[(size_t) i], bR[(size_t) i])) << "run " << run << ", frame " << i;
        }
        for (int band = 0; band < 4; ++band)
        {
            ASSERT_TRUE (bitIdentical (runs.envelopeValue (band), frames.envelopeValue (band))) << "run " << run << ", band " << band;
            ASSERT_TRUE (bitIdentical (runs.meterValue (band), frames.meterValue (band))) << "run " << run << ", band " << band;
        }
        ASSERT_TRUE (bitIdentical (runs.reductionValue(), frames.reductionValue())) << "run " << run;
        watch (runs, start);
        start += count;
    }
}
} // namespace

// Delta Tiers' crossover memories and followers decaying into silence through
// the flush floor, and a signal hovering around the floor: the runs, which
// settle the flush once per row, give the bits of one frame at a time.
TEST (DynamicsRuns, DeltaTiersDecayThroughTheFloorGivesTheBitsOfFrameByFrame)
{
    std::mt19937 random (3u);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    // A loud start, then silence with two short stretches near the floor; long
    // enough at 8 kHz for the slowest follower to fall through the floor.
    const auto input = [&] (int run, int, float& l, float& r) {
        const float scale = run < 3 ? 0.9f : (run == 150 ? 4.0e-25f : (run == 200 ? 1.0e-26f : 0.0f));
        l = scale * unit (random);
        r = run % 3 == 0 ? 0.0f : scale * unit (random);
    };
    bool sawTinyLevel = false;
    float finalLevel[3] {};
    expectRunsFollowFrames (10, 8000.0, defaultsOf (10), { 512, 37 }, 210 * (512 + 37), input, [&] (const DynamicsEngine& e, int) {
        for (int k = 0; k < 3; ++k)
        {
            finalLevel[k] = e.envelopeValue (k);
            sawTinyLevel = sawTinyLevel || (finalLevel[k] > 0.0f && finalLevel[k] < 1.0e-24f);
        }
    });
    EXPECT_TRUE (sawTinyLevel);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (finalLevel[k], 0.0f) << "band " << k;
}

// Every length of cascade the equalisers could run, through every width of
// kernel the processor has, over runs shorter than the cascade, around the wide
// paths' chunk and beyond it: the same bits as one section at a time, and the
// memories left the same. A whisper keeps memories crossing the flush floor;
// input past the float range, which the frame never lets through, drives
// sections to infinities and NaN, and the widths must still agree.
TEST (DynamicsRuns, CascadesOfEveryLengthGiveTheBitsOfOneSectionAtATime)
{
    using qorsuite::dynamics::BiquadSection;
    using qorsuite::dynamics::SectionType;
    auto input = segmentedProgramme (9000, 99u, 48000.0);
    std::fill (input.left.begin() + 1200, input.left.begin() + 4500, 0.0f);
    std::fill (input.right.begin() + 1200, input.right.begin() + 4500, 0.0f);
    for (size_t i = 0; i < input.left.size(); ++i)
    {
        // Finite input only, as the frame sanitises it, but for the stretch past the float range.
        const bool overflowing = i >= 7000 && i < 7040;
        const float limit = overflowing ? 3.0e38f : 8.0f;
        input.left[i] = std::isfinite (input.left[i]) ? std::clamp (input.left[i], -limit, limit) : 0.0f;
        input.right[i] = std::isfinite (input.right[i]) ? std::clamp (input.right[i], -limit, limit) : 0.0f;
        if (overflowing)
            input.left[i] = (i % 3 == 0) ? 3.0e38f : -3.0e38f;
        // A whisper around the flush floor, where memories cross it all the time.
        if (i >= 4500 && i < 6000)
        {
            input.left[i] *= 3.0e-25f;
            input.right[i] *= (i / 50) % 2 == 0 ? 1.0e-26f : 0.0f;
        }
    }
    const int widest = qorsuite::dynamics::cascadeLanes();
    for (const int lanes : { 8, 4, 2 })
    {
        if (lanes > widest)
            continue;
        ASSERT_EQ (qorsuite::dynamics::limitCascadeLanes (lanes), lanes);
        for (int pairs = 1; pairs <= 12; ++pairs)
        {
            SCOPED_TRACE ("lanes " + std::to_string (lanes) + ", pairs " + std::to_string (pairs));
            std::mt19937 random ((unsigned) pairs);
            std::uniform_real_distribution<double> unit (0.0, 1.0);
            BiquadSection wide[24], single[24];
            for (int s = 0; s < 2 * pairs; ++s)
            {
                const auto type = static_cast<SectionType> (s % 6);
                wide[s].design (type, 30.0 * std::pow (600.0, unit (random)), 0.3 + 12.0 * unit (random), -18.0 + 36.0 * unit (random), 48000.0);
                single[s] = wide[s];
            }
            size_t start = 0;
            for (const int count : { 4, 1, 5, 11, 12, 13, 255, 256, 257, 600, 2 * 256 + 3, 7, 2000, 300, 511, 512, 1000, 2500, 40 })
            {
                std::vector<float> a (2 * (size_t) count), b (2 * (size_t) count);
                const auto source = [&] (int i, float& l, float& r)
                {
                    l = input.left[start + (size_t) i];
                    r = input.right[start + (size_t) i];
                };
                qorsuite::dynamics::runCascade (wide, pairs, count, source, [&] (int i, float l, float r) { a[2 * (size_t) i] = l; a[2 * (size_t) i + 1] = r; });
                qorsuite::dynamics::runCascadeFrameByFrame (single, pairs, count, source, [&] (int i, float l, float r) { b[2 * (size_t) i] = l; b[2 * (size_t) i + 1] = r; });
                for (size_t i = 0; i < a.size(); ++i)
                    ASSERT_TRUE (bitIdentical (a[i], b[i])) << "run of " << count << ", value " << i << ": " << a[i] << " vs " << b[i];
                for (int s = 0; s < 2 * pairs; ++s)
                {
                    ASSERT_TRUE (bitIdentical (wide[s].z1, single[s].z1)) << "section " << s;
                    ASSERT_TRUE (bitIdentical (wide[s].z2, single[s].z2)) << "section " << s;
                }
                start += (size_t) count;
            }
        }
    }
    qorsuite::dynamics::limitCascadeLanes (widest);
}

// Pairs resting flat (0 dB, memories +0) are skipped: the same bits as running
// them, signed zeros included, and a pair made flat while it still rings keeps
// running until its memories have settled.
TEST (DynamicsRuns, FlatPairsAreSkippedWithTheBitsOfRunningThem)
{
    using qorsuite::dynamics::BiquadSection;
    using qorsuite::dynamics::SectionType;
    auto input = segmentedProgramme (3000, 7u, 48000.0);
    for (size_t i = 0; i < input.left.size(); ++i)
    {
        const float l = std::isfinite (input.left[i]) ? std::clamp (input.left[i], -8.0f, 8.0f) : 0.0f;
        const float r = std::isfinite (input.right[i]) ? std::clamp (input.right[i], -8.0f, 8.0f) : 0.0f;
        // Stretches of signed zeros, which a flat section turns into +0.
        input.left[i] = (i / 100) % 3 == 1 ? -0.0f : l;
        input.right[i] = (i / 100) % 3 == 1 ? (i % 2 == 0 ? -0.0f : 0.0f) : r;
    }
    // Which pairs carry a gain, per phase of the test: all flat, some, and one made
    // flat while it rings.
    const std::vector<std::vector<double>> phases { { 0, 0, 0, 0, 0, 0 }, { 0, 6, 0, 0, -9, 0 }, { 0, 0, 0, 0, -9, 0 }, { 0, 0, 0, 0, 0, 0 } };
    BiquadSection skipping[12], running[12];
    size_t start = 0;
    for (size_t phase = 0; phase < phases.size(); ++phase)
    {
        for (int k = 0; k < 6; ++k)
            for (int c = 0; c < 2; ++c)
            {
                skipping[2 * k + c].design (SectionType::Peak, 100.0 * (k + 1), 1.5, phases[phase][(size_t) k], 48000.0);
                running[2 * k + c].design (SectionType::Peak, 100.0 * (k + 1), 1.5, phases[phase][(size_t) k], 48000.0);
            }
        for (const int count : { 1, 3, 64, 300, 2, 330 })
        {
            std::vector<float> a (2 * (size_t) count), b (2 * (size_t) count);
            const auto source = [&] (int i, float& l, float& r)
            {
                l = input.left[start + (size_t) i];
                r = input.right[start + (size_t) i];
            };
            qorsuite::dynamics::runActivePairs (skipping, 6, count, source, [&] (int i, float l, float r) { a[2 * (size_t) i] = l; a[2 * (size_t) i + 1] = r; });
            qorsuite::dynamics::runCascade (running, 6, count, source, [&] (int i, float l, float r) { b[2 * (size_t) i] = l; b[2 * (size_t) i + 1] = r; });
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_TRUE (bitIdentical (a[i], b[i])) << "phase " << phase << ", run of " << count << ", value " << i << ": " << a[i] << " vs " << b[i];
            for (int s = 0; s < 12; ++s)
            {
                ASSERT_TRUE (bitIdentical (skipping[s].z1, running[s].z1)) << "phase " << phase << ", section " << s;
                ASSERT_TRUE (bitIdentical (skipping[s].z2, running[s].z2)) << "phase " << phase << ", section " << s;
            }
            start += (size_t) count;
        }
    }
}

// Tidal Quartet's followers run a row ahead of their flush and go back where it
// would have changed a state: a whisper fading through the flush floor, taken
// in runs, must leave the followers, meters and output of frame-by-frame.
TEST (DynamicsRuns, TidalQuartetFollowersFadeThroughTheFloorAsFrameByFrame)
{
    auto p = defaultsOf (17);
    p[6] = -60.0f; // the lowest threshold
    std::mt19937 random (5u);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    const auto input = [&] (int, int frame, float& l, float& r) {
        const float level = 1.0e-21f * std::exp (-(float) frame / 3000.0f);
        l = level * unit (random);
        r = 0.5f * level * unit (random);
    };
    bool settled = false;
    expectRunsFollowFrames (17, 48000.0, p, { 512, 64, 7, 300, 1 }, 60000, input,
                            [&] (const DynamicsEngine& e, int start) { settled = settled || (e.envelopeValue (0) == 0.0f && start > 0); });
    // The fade went all the way through the floor.
    EXPECT_TRUE (settled);
}
