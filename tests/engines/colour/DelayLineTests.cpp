#include "engines/colour/DelayLine.h"
#include "tests/engines/colour/ColourHarness.h"

#include <gtest/gtest.h>

using namespace qortest;
using qorsuite::ColourEngine;
using qorsuite::colour::readDelayed;

namespace
{
constexpr float top = std::numeric_limits<float>::max();
constexpr float tiny = std::numeric_limits<float>::denorm_min();

// Two neighbouring samples as they can sit in a line.
const std::pair<float, float> neighbours[] {
    { top, -top }, { -top, top }, { top, top }, { -top, -top }, { 3.4e38f, -3.3e38f }, { top, 0.0f }, { tiny, -top }, { 0.25f, -0.5f },
};

const int delayProducts[] { 21, 23, 50, 51 };

// The furthest a product reads back at 48 kHz and default settings, in samples:
// the tape products their 4 ms base with a little wow and flutter, the pitch
// products their shifter's base and window.
size_t reachOf (int id) { return id == 21 || id == 23 ? 192 + 16 : 2400 + 2; }

// Settings under which each product promises the input delayed by its
// latency; at mix 0 with the output gain up, so the wet path is loud.
struct Transparent
{
    int id;
    const char* name;
    std::vector<std::pair<int, float>> changes;
};

const Transparent transparentSettings[] {
    { 21, "Oxide Stack mix 0", { { 5, 12.0f }, { 6, 0.0f } } },
    { 23, "Pocket Hiss mix 0", { { 5, 12.0f }, { 6, 0.0f } } },
    { 50, "Pitch Steward amount 0", { { 3, 0.0f } } },
    { 50, "Pitch Steward mix 0", { { 4, 12.0f }, { 5, 0.0f } } },
    { 51, "Chorale Tower mix 0", { { 5, 12.0f }, { 6, 0.0f } } },
};

std::vector<float> with (int id, const std::vector<std::pair<int, float>>& changes)
{
    auto p = defaultsOf (id);
    for (const auto& [index, value] : changes)
        p[(size_t) index] = value;
    return p;
}

// A pitched programme with the pair on the left and its mirror image on the right.
constexpr size_t pairAt = 6000;

Stereo programme (size_t length) { return { sine (220.0, 0.3, 48000.0, length), sine (330.0, 0.25, 48000.0, length) }; }

Stereo programmeWith (std::pair<float, float> pair, size_t length)
{
    auto in = programme (length);
    in.left[pairAt] = pair.first;
    in.left[pairAt + 1] = pair.second;
    in.right[pairAt] = -pair.first;
    in.right[pairAt + 1] = -pair.second;
    return in;
}

double windowRms (const std::vector<float>& x, size_t from, size_t length)
{
    double sum = 0.0;
    for (size_t i = from; i < from + length; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) length);
}
} // namespace

TEST (DelayLine, ReadsBetweenFiniteNeighboursStayFiniteAndWholeReadsAreTheSample)
{
    std::vector<float> line (64, 0.125f);
    for (const auto& [a, b] : neighbours)
        for (const uint64_t at : { uint64_t { 20 }, uint64_t { 63 } }) // in the middle, and across the wrap
        {
            line[at] = a;
            line[(at + 1) % line.size()] = b;
            const uint64_t write = 40;
            // Position p = write - delay; the sample at `at` is `write - at` (mod 64) behind.
            const double whole = (double) ((write + line.size() - at) % line.size());
            SCOPED_TRACE (::testing::Message() << a << ", " << b << " at " << at);

            EXPECT_TRUE (bitIdentical (readDelayed (line, write, whole), a));
            EXPECT_TRUE (bitIdentical (readDelayed (line, write, whole - 1.0), b));
            for (const double fraction : { 1.0e-9, 0.25, 0.5, 0.75, 1.0 - 1.0e-9 })
            {
                const float value = readDelayed (line, write, whole - fraction);
                ASSERT_TRUE (std::isfinite (value)) << fraction;
                EXPECT_GE (value, std::min (a, b)) << fraction;
                EXPECT_LE (value, std::max (a, b)) << fraction;
            }
            line[at] = line[(at + 1) % line.size()] = 0.125f;
        }
}

// The products promise the input delayed by their latency at these settings,
// whatever the samples: nothing they read or mix may turn finite input into NaN.
TEST (DelayLine, TransparentSettingsPassExtremeSamplesThroughDelayed)
{
    for (const auto& product : transparentSettings)
        for (const auto& pair : neighbours)
        {
            SCOPED_TRACE (::testing::Message() << product.name << ", pair " << pair.first << ", " << pair.second);
            ColourEngine engine (product.id);
            engine.prepare (48000.0, 512);
            const auto latency = (size_t) engine.latencySamples();
            const auto in = programmeWith (pair, 20000);
            const auto out = render (engine, in.left, in.right, with (product.id, product.changes));
            for (size_t i = 0; i < in.left.size(); ++i)
            {
                const float l = i < latency ? 0.0f : in.left[i - latency];
                const float r = i < latency ? 0.0f : in.right[i - latency];
                // Equal values: the mix lets a -0 input come out as +0, as it always has.
                ASSERT_EQ (out.left[i], l) << "sample " << i;
                ASSERT_EQ (out.right[i], r) << "sample " << i;
            }
        }
}

// At their defaults the products keep sounding once the pair has passed their
// reads: nothing clears the lines, so the output right after it is as loud as
// the same programme's without the pair.
TEST (DelayLine, DefaultSettingsKeepSoundingAfterExtremeSamples)
{
    for (const int id : delayProducts)
        for (const auto& pair : neighbours)
        {
            SCOPED_TRACE (::testing::Message() << id << ", pair " << pair.first << ", " << pair.second);
            const auto p = defaultsOf (id);
            const auto in = programmeWith (pair, 24000);
            const auto plain = programme (24000);
            const auto out = renderFresh (id, 48000.0, in.left, in.right, p);
            const auto reference = renderFresh (id, 48000.0, plain.left, plain.right, p);

            for (size_t i = 0; i < out.left.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << "sample " << i;
            }
            constexpr size_t window = 96;
            for (size_t from = pairAt + reachOf (id); from + window <= pairAt + reachOf (id) + 4800; from += window)
                for (const auto channel : { &Stereo::left, &Stereo::right })
                {
                    const double level = windowRms (out.*channel, from, window);
                    const double expected = windowRms (reference.*channel, from, window);
                    ASSERT_GT (level, 0.5 * expected) << "window from " << from;
                }
        }
}

// A row's taps stand for tapAt frame by frame: every frame of a row it accepts
// must have the same index-plus-offset and the same fraction bit for bit,
// including delays that put the positions across a power of two, across the
// wrap to the line's end, on whole samples and just off them; and a row's reads
// equal readTap's.
TEST (DelayLine, TapRowsAreTheFramesTaps)
{
    using qorsuite::colour::readTap;
    using qorsuite::colour::readTapRow;
    using qorsuite::colour::Tap;
    using qorsuite::colour::tapAt;
    using qorsuite::colour::tapRow;

    std::mt19937 random (11);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    int accepted = 0, refused = 0;
    for (const size_t size : { size_t { 804 }, size_t { 4804 }, size_t { 9604 }, size_t { 38404 } })
    {
        std::vector<float> line (size);
        for (auto& x : line)
            x = sample (random);
        std::vector<double> delays { 1.0, 2.0, 63.5, 65.0, 1104.0, 0.023 * 44100.0, 0.031 * 44100.0, 0.047 * 96000.0, (double) size - 1.0 };
        for (double power = 1.0; power < (double) size; power *= 2.0) // positions landing near powers of two
            for (const double offset : { -1.0e-9, 0.0, 1.0e-9, 0.5, -0.3 })
                delays.push_back (power + offset);
        std::uniform_real_distribution<double> anyDelay (1.0, (double) size - 1.0);
        for (int i = 0; i < 200; ++i)
            delays.push_back (anyDelay (random));

        std::uniform_int_distribution<uint64_t> anyWrite (0, size - 1);
        for (const double delay : delays)
            for (int trial = 0; trial < 40; ++trial)
            {
                uint64_t write = anyWrite (random);
                if (trial < 8) // rows ending just below and across the powers of two of the position
                    write = (uint64_t) std::max (0.0, std::ldexp (1.0, trial + 3) + delay - 32.0 + trial) % size;
                const int count = 1 + trial % 64;
                Tap first {};
                if (! tapRow (size, write, delay, count, first))
                {
                    ++refused;
                    continue;
                }
                ++accepted;
                float row[64];
                readTapRow (line, first, count, row);
                for (int i = 0; i < count; ++i)
                {
                    const Tap each = tapAt (size, write + (uint64_t) i, delay);
                    SCOPED_TRACE (::testing::Message() << "size " << size << " delay " << delay << " write " << write << " frame " << i);
                    ASSERT_EQ (each.index, first.index + (size_t) i);
                    ASSERT_EQ (each.next, each.index + 1);
                    ASSERT_TRUE (bitIdentical (each.fraction, first.fraction));
                    ASSERT_TRUE (bitIdentical (row[i], readTap (line, each)));
                }
            }
    }
    // Both ways are exercised: rows qualify, the rows across the edges fall back.
    EXPECT_GT (accepted, refused);
    EXPECT_GT (refused, 0);
}
