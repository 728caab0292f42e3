// The vectorised level functions against the C library's, one by one over
// their whole range, and every product's output that uses them against its
// exact render.
#include "engines/dynamics/LevelMath.h"
#include "tests/engines/Ulps.h"
#include "tests/engines/dynamics/DynamicsHarness.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>

using namespace dyntest;
using qortest::bitsOf;
using qortest::fromBits;
using qortest::evaluationSignals;
using qortest::Signal;
using qortest::ulpDistance;
using qorsuite::Evaluation;
using qorsuite::dynamics::LevelKernels;
using qorsuite::dynamics::levelKernels;

namespace
{
struct Vectorised
{
    const char* name;
    Evaluation evaluation;
};
const Vectorised vectorised[] { { "sse2", Evaluation::sse2 }, { "avx2", Evaluation::avx2 } };

// The products whose per-frame functions go a row at a time.
const int rowProducts[] { 2, 3, 4, 5, 6, 8, 10, 17 };

// Every `stride`-th float from `from` up to `to`, and every float within
// `around` of each edge, handed over a block at a time.
template <typename Visit>
void sweep (float from, float to, uint32_t stride, std::initializer_list<float> edges, Visit&& visit, uint32_t around = 4096)
{
    std::vector<float> block;
    const auto flush = [&] {
        visit (block);
        block.clear();
    };
    for (uint64_t b = bitsOf (from); b < bitsOf (to); b += stride)
    {
        block.push_back (fromBits ((uint32_t) b));
        if (block.size() == 65536)
            flush();
    }
    for (const float edge : edges)
        for (uint32_t b = bitsOf (edge) - around; b <= bitsOf (edge) + around; ++b)
            block.push_back (fromBits (b));
    flush();
}

std::vector<float> evaluate (LevelKernels::Function f, const std::vector<float>& in)
{
    std::vector<float> out (in.size());
    f (in.data(), out.data(), (int) in.size());
    return out;
}

// The largest value seen and where.
struct Worst
{
    double value = 0.0;
    float at = 0.0f;

    void offer (double v, float x)
    {
        if (v > value)
        {
            value = v;
            at = x;
        }
    }
};
} // namespace

TEST (DynamicsEvaluation, VectorisedFunctionsStayWithinTwoUnitsOfTheCorrectlyRounded)
{
    // Each function over its whole range a prime stride of floats apart, and
    // every float around the places where its reduction changes its mind:
    // for the logarithms subnormals, powers of two on both sides of 1,
    // sqrt(1/2) where the mantissa range wraps, and the floor of levelDb.
    struct Function
    {
        const char* name;
        LevelKernels::Function LevelKernels::*member;
        double (*reference) (double);
        float from, to;
        std::initializer_list<float> edges;
        bool negatedToo;
    };
    const float tiniest = std::numeric_limits<float>::denorm_min(), smallest = std::numeric_limits<float>::min();
    const Function functions[] {
        { "log10", &LevelKernels::log10, [] (double x) { return std::log10 (x); }, tiniest, std::numeric_limits<float>::max(),
          { 1.17549435e-38f, 0.70710677f, 1.41421354f, 0.5f, 1.0f, 2.0f, 10.0f, 1.0e-12f, 0.1f }, false },
        { "levelDb", &LevelKernels::levelDb, [] (double x) { return 20.0 * std::log10 (std::max (x, (double) 1.0e-12f)); }, tiniest,
          std::numeric_limits<float>::max(), { 0.70710677f, 1.0f, 1.0e-12f }, false },
        // tanh is 1 from about 9.01 on; the sweep runs well past it.
        { "tanh", &LevelKernels::tanh, [] (double x) { return std::tanh (x); }, smallest, 64.0f, { 0.55f, 9.0f }, true },
        { "exp", &LevelKernels::exp, [] (double x) { return std::exp (x); }, smallest, 87.33654f, { 0.34657359f, 1.0f, 87.0f }, true },
    };
    constexpr int64_t bound = 2;
    for (const auto& v : vectorised)
    {
        const auto* kernels = levelKernels (v.evaluation);
        if (kernels == nullptr)
            continue; // a processor without AVX2 tests the baseline alone
        for (const auto& f : functions)
        {
            Worst worst;
            sweep (f.from, f.to, 97, f.edges, [&] (std::vector<float> inputs) {
                if (f.negatedToo)
                {
                    const size_t positives = inputs.size();
                    for (size_t i = 0; i < positives; ++i)
                        inputs.push_back (-inputs[i]);
                }
                const auto out = evaluate (kernels->*f.member, inputs);
                for (size_t i = 0; i < inputs.size(); ++i)
                    worst.offer ((double) ulpDistance (out[i], (float) f.reference (inputs[i])), inputs[i]);
            });
            EXPECT_LE (worst.value, bound) << f.name << " " << v.name << ": " << worst.value << " ulp at " << worst.at;
            RecordProperty (std::string (f.name) + "_ulp_" + v.name, (int) worst.value);
        }
    }
}

TEST (DynamicsEvaluation, GainsStayWithinAMillionthOfThePowerFunction)
{
    // Every float of -80..80 dB (beyond what any model asks for) a prime
    // stride apart, and all of them around 1, 20 and 72 dB, against powf.
    const auto* exact = levelKernels (Evaluation::exact);
    for (const auto& v : vectorised)
    {
        const auto* kernels = levelKernels (v.evaluation);
        if (kernels == nullptr)
            continue;
        Worst worst;
        sweep (std::numeric_limits<float>::min(), 80.0f, 97, { 1.0f, 20.0f, 72.0f }, [&] (std::vector<float> inputs) {
            const size_t positives = inputs.size();
            for (size_t i = 0; i < positives; ++i)
                inputs.push_back (-inputs[i]);
            const auto reference = evaluate (exact->dbToGain, inputs);
            const auto gains = evaluate (kernels->dbToGain, inputs);
            for (size_t i = 0; i < inputs.size(); ++i)
                worst.offer (std::abs ((double) gains[i] - (double) reference[i]) / (double) reference[i], inputs[i]);
        });
        EXPECT_LE (worst.value, 1.0e-6) << v.name << ": " << worst.value << " at " << worst.at << " dB";
        std::ostringstream text;
        text << worst.value;
        RecordProperty (std::string ("dbToGain_relative_") + v.name, text.str());
    }
}

// Magnitudes spread evenly in their exponent from 2^-1074 to 2^5 (tanh is 1
// in double from about 19.06 on), each also negated, and the edges.
std::vector<double> tanhInputs()
{
    std::vector<double> inputs;
    std::mt19937_64 random (3);
    std::uniform_real_distribution<double> exponent (-1074.0, 5.0), nearOne (-3.0, 5.0);
    for (int i = 0; i < 2000000; ++i)
        inputs.push_back (std::exp2 (i % 2 == 0 ? exponent (random) : nearOne (random)));
    for (const double x : { 0.0, 0.34657359027997264, 0.5, 1.0, 19.0, 19.1, 20.0, 21.0, 700.0, 1.0e300 })
        inputs.push_back (x);
    const size_t positives = inputs.size();
    for (size_t i = 0; i < positives; ++i)
        inputs.push_back (-inputs[i]);
    return inputs;
}

TEST (DynamicsEvaluation, WideTanhOverADivisorStaysWithinFourUnitsOfTheCorrectlyRounded)
{
    // Against the extended-precision tanh over the divisor rounded to double.
    const std::vector<double> inputs = tanhInputs();
    const auto ulps = [] (double a, double b) {
        const auto ordered = [] (double x) {
            int64_t bits;
            std::memcpy (&bits, &x, sizeof bits);
            return bits < 0 ? INT64_MIN - bits : bits;
        };
        return std::llabs (ordered (a) - ordered (b));
    };
    for (const auto& v : vectorised)
    {
        const auto* kernels = levelKernels (v.evaluation);
        if (kernels == nullptr)
            continue;
        // 1 and 4 bound the divisors the 2x stage uses; 2.5 is neither exact nor a power of two.
        for (const double divisor : { 1.0, 2.5, 4.0 })
        {
            std::vector<double> out (inputs.size());
            kernels->tanhOver (inputs.data(), out.data(), (int) inputs.size(), divisor);
            int64_t worst = 0;
            double worstAt = 0.0;
            for (size_t i = 0; i < inputs.size(); ++i)
            {
                const auto distance = ulps (out[i], (double) (std::tanh ((long double) inputs[i]) / divisor));
                if (distance > worst)
                {
                    worst = distance;
                    worstAt = inputs[i];
                }
            }
            // Where 2^n and e^r - 1 differ in sign the sum loses up to a bit and a
            // quarter; the divisor's product and the division add their roundings.
            EXPECT_LE (worst, 4) << v.name << " over " << divisor << ": " << worst << " ulp at " << worstAt;
            RecordProperty (std::string ("tanhOver_ulp_") + v.name + "_" + std::to_string (divisor), (int) worst);
        }
    }
}

TEST (DynamicsEvaluation, EightLaneTanhOverADivisorGivesTheBitsOfFourLanes)
{
    qorsuite::dynamics::useWideLevelKernels (false);
    const auto* narrow = levelKernels (Evaluation::avx2);
    const bool wide = qorsuite::dynamics::useWideLevelKernels (true);
    const auto* kernels = levelKernels (Evaluation::avx2);
    if (narrow == nullptr || ! wide)
        GTEST_SKIP() << "the processor lacks AVX-512";
    ASSERT_NE (kernels, narrow);
    std::vector<double> inputs = tanhInputs();
    for (const double x : { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN() })
        inputs.push_back (x);
    for (const double divisor : { 1.0, 2.5, 4.0 })
        // Every count up to two registers and more, so that each lane meets the padded tail too.
        for (const int count : { 1, 3, 7, 8, 9, 15, 17, 256, (int) inputs.size() })
            for (size_t start = 0; start + (size_t) count <= inputs.size(); start += count < 256 ? 4099 * (size_t) count : (size_t) count)
            {
                std::vector<double> four ((size_t) count), eight ((size_t) count);
                narrow->tanhOver (inputs.data() + start, four.data(), count, divisor);
                kernels->tanhOver (inputs.data() + start, eight.data(), count, divisor);
                for (int i = 0; i < count; ++i)
                    ASSERT_EQ (0, std::memcmp (&four[(size_t) i], &eight[(size_t) i], sizeof (double)))
                        << inputs[start + (size_t) i] << " over " << divisor << ", " << count << " at a time";
            }
}

TEST (DynamicsEvaluation, PeakDesignsAgreeWithTheSectionsOwnDesignToFourteenDigits)
{
    // Gains over +-40 dB a hundredth apart, for four designs from the narrowest
    // low bell at the highest rate to the widest near a quarter of the rate.
    const double alpha[4] { 5.0e-5, 0.02, 0.6, 2.4 }, cosine[4] { 0.9999999, 0.8, -0.1, -0.95 };
    std::vector<double> gains;
    for (int i = -4000; i <= 4000; ++i)
        for (int k = 0; k < 4; ++k)
            gains.push_back (0.01 * i + 0.003 * k);
    const int count = (int) gains.size();
    const auto designs = [&] (const LevelKernels& kernels) {
        std::vector<double> c (4 * gains.size());
        kernels.peakDesigns (gains.data(), count, alpha, cosine, c.data(), c.data() + count, c.data() + 2 * count, c.data() + 3 * count);
        return c;
    };
    const auto exact = designs (*levelKernels (Evaluation::exact));
    // The exact kernel is the section's design itself.
    for (const int j : { 0, 5, count / 2, count - 1 })
    {
        qorsuite::dynamics::BiquadSection section;
        const double rate = 48000.0, q = 2.0;
        section.design (qorsuite::dynamics::SectionType::Peak, 3000.0, q, gains[(size_t) j], rate);
        const double w = qorsuite::dynamics::twoPi * 3000.0 / rate, a[4] { std::sin (w) / (2.0 * q) }, c[4] { std::cos (w) };
        double b0, b1, b2, a2;
        levelKernels (Evaluation::exact)->peakDesigns (&gains[(size_t) j], 1, a, c, &b0, &b1, &b2, &a2);
        EXPECT_EQ (b0, section.b0);
        EXPECT_EQ (b1, section.b1);
        EXPECT_EQ (b1, section.a1);
        EXPECT_EQ (b2, section.b2);
        EXPECT_EQ (a2, section.a2);
    }
    for (const auto& v : vectorised)
    {
        const auto* kernels = levelKernels (v.evaluation);
        if (kernels == nullptr)
            continue;
        const auto fast = designs (*kernels);
        double worst = 0.0;
        size_t worstAt = 0;
        for (size_t i = 0; i < fast.size(); ++i)
        {
            const double off = std::abs (fast[i] - exact[i]) / std::max (1.0, std::abs (exact[i]));
            if (off > worst)
            {
                worst = off;
                worstAt = i;
            }
        }
        EXPECT_LE (worst, 1.0e-14) << v.name << ": coefficient " << worstAt / gains.size() << " at " << gains[worstAt % gains.size()] << " dB";
        std::ostringstream text;
        text << worst;
        RecordProperty (std::string ("peakDesigns_") + v.name, text.str());
    }
}

TEST (DynamicsEvaluation, SpecialValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        LevelKernels::Function LevelKernels::*member;
        float in, expected;
    };
    const Case cases[] {
        { "log10", &LevelKernels::log10, 1.0f, 0.0f },       { "log10", &LevelKernels::log10, 0.0f, -inf },
        { "log10", &LevelKernels::log10, -0.0f, -inf },      { "log10", &LevelKernels::log10, -1.0f, nan },
        { "log10", &LevelKernels::log10, inf, inf },         { "log10", &LevelKernels::log10, nan, nan },
        { "levelDb", &LevelKernels::levelDb, 0.0f, -240.0f }, { "levelDb", &LevelKernels::levelDb, -3.0f, -240.0f },
        { "levelDb", &LevelKernels::levelDb, 1.0f, 0.0f },
        // Unity gain must stay exactly unity: a model with nothing to reduce passes the input bit for bit.
        { "dbToGain", &LevelKernels::dbToGain, 0.0f, 1.0f }, { "dbToGain", &LevelKernels::dbToGain, -0.0f, 1.0f },
        { "dbToGain", &LevelKernels::dbToGain, -20.0f, 0.1f }, { "dbToGain", &LevelKernels::dbToGain, 20.0f, 10.0f },
        { "exp", &LevelKernels::exp, 0.0f, 1.0f },           { "tanh", &LevelKernels::tanh, -0.0f, -0.0f },
    };
    for (const auto& v : vectorised)
        if (const auto* kernels = levelKernels (v.evaluation))
            for (const auto& c : cases)
            {
                float out = 0.0f;
                (kernels->*c.member) (&c.in, &out, 1);
                EXPECT_LE (ulpDistance (out, c.expected), 1) << c.name << " " << v.name << " (" << c.in << ") = " << out;
            }
}

namespace
{
std::vector<Signal> signals()
{
    auto list = evaluationSignals();
    list.push_back ({ "programme, swept controls", 96000.0, programme (60000, 21, 96000.0), qortest::impulse (60000, 100, 0.9f), true });
    list.push_back ({ "programme, still controls", 48000.0, programme (30000, 22, 48000.0), programme (30000, 23, 48000.0), false });
    return list;
}
} // namespace

TEST (DynamicsEvaluation, EveryRowProductStaysWithinTheToleranceOfTheExactEvaluation)
{
    using qorsuite::dynamics::outputTolerance;
    const auto inputs = signals();
    for (const auto& v : vectorised)
    {
        if (levelKernels (v.evaluation) == nullptr)
            continue;
        for (const int id : rowProducts)
            for (size_t s = 0; s < inputs.size(); ++s)
            {
                const auto& signal = inputs[s];
                DynamicsEngine exact (id), fast (id);
                ASSERT_TRUE (exact.setEvaluation (Evaluation::exact));
                ASSERT_TRUE (fast.setEvaluation (v.evaluation));
                exact.prepare (signal.sampleRate, 512);
                fast.prepare (signal.sampleRate, 512);
                auto exactLeft = signal.left, exactRight = signal.right;
                auto fastLeft = signal.left, fastRight = signal.right;
                const auto total = (int) signal.left.size();
                // Runs of every length up to a few rows, so that rows end anywhere.
                int length = 1;
                for (int start = 0; start < total; start += length, length = length % 300 + 37)
                {
                    const int n = std::min (length, total - start);
                    const auto p = signal.sweptControls ? qortest::sweptParameters (id, start, total) : defaultsOf (id);
                    exact.processFrames (exactLeft.data() + start, exactRight.data() + start, n, p.data());
                    fast.processFrames (fastLeft.data() + start, fastRight.data() + start, n, p.data());
                }
                // A model rounds at the level of the signal inside it (a band
                // split can hold 100 while the output crosses 0), so beyond 1 the
                // tolerance is relative to the larger of the output and the
                // input's peak over the last few milliseconds.
                const auto peak = [] (const std::vector<float>& x, int i) {
                    double p = 0.0;
                    for (int k = std::max (0, i - 255); k <= i; ++k)
                        p = std::max (p, std::abs ((double) x[(size_t) k]));
                    return p;
                };
                double worst = 0.0;
                for (int i = 0; i < total; ++i)
                {
                    const auto at = (size_t) i;
                    const auto off = [] (float a, float b, double in) {
                        return std::abs ((double) a - (double) b) / std::max ({ 1.0, std::abs ((double) b), in });
                    };
                    const double offLeft = off (fastLeft[at], exactLeft[at], peak (signal.left, i));
                    const double offRight = off (fastRight[at], exactRight[at], peak (signal.right, i));
                    worst = std::max ({ worst, offLeft, offRight });
                    ASSERT_LE (offLeft, outputTolerance) << id << " " << v.name << ", " << signal.what << ", left sample " << i << ": "
                                                         << fastLeft[at] << " vs " << exactLeft[at];
                    ASSERT_LE (offRight, outputTolerance) << id << " " << v.name << ", " << signal.what << ", right sample " << i << ": "
                                                          << fastRight[at] << " vs " << exactRight[at];
                }
                ASSERT_LE (std::abs (fast.reductionValue() - exact.reductionValue()), 1.0e-3f) << id << " " << v.name << ", " << signal.what;
                std::ostringstream worstText;
                worstText << worst;
                RecordProperty (std::to_string (id) + "_" + v.name + "_signal" + std::to_string (s), worstText.str());
            }
    }
}
