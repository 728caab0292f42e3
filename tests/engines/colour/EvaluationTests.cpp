/*
 * Checks the SSE2 and AVX2 curve kernels against references: each elementary function against its
 * double-precision std counterpart within a ulp bound, special inputs exactly, the fold against
 * the exact kernels, whole products against exact-evaluation engines sample by sample, and
 * correlation and spectral sums bit for bit. Every test gets its kernels from curveKernels, and a
 * null result skips that evaluation, so a machine without AVX2 tests only the baseline. Inputs
 * come from sweeping float bit patterns, which cover each range evenly in float spacing rather
 * than in value.
 */
#include "engines/colour/Curves.h"
#include "tests/engines/Ulps.h"
#include "tests/engines/colour/ColourHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>

using namespace qortest;
using qorsuite::ColourEngine;
using qorsuite::colour::CurveKernels;
using qorsuite::colour::Evaluation;
using qorsuite::colour::curveKernels;

namespace
{
// Pairs an evaluation with the label used in failure messages. Evaluation::exact is left out
// because it serves as the reference.
struct Vectorised
{
    const char* name;
    Evaluation evaluation;
};
const Vectorised vectorised[] { { "sse2", Evaluation::sse2 }, { "avx2", Evaluation::avx2 } };

// Every `stride`-th float between two positive floats, plus every float
// within `around` of each edge given.
std::vector<float> sweep (float from, float to, uint32_t stride, std::initializer_list<float> edges, uint32_t around = 4096)
{
    // For positive floats the bit patterns increase with the value. Stepping the pattern by
    // `stride` therefore visits every stride-th representable float in order, dense near zero and
    // sparse near the top.
    std::vector<float> xs;
    for (uint32_t b = bitsOf (from); b < bitsOf (to); b += stride)
        xs.push_back (fromBits (b));
    // Edges are added whether or not they lie in [from, to). Overlap with the strided part only
    // duplicates inputs, which the tests tolerate.
    for (const float edge : edges)
        for (uint32_t b = bitsOf (edge) - around; b <= bitsOf (edge) + around; ++b)
            xs.push_back (fromBits (b));
    return xs;
}

// One elementary function under test. `member` selects the kernel inside a CurveKernels table and
// is called as (kernels->*member)(in, out, count). `reference` is evaluated in double. `ulpBound`
// is the largest allowed distance from that reference rounded to float. `odd` demands f(-x) to be
// bit-identical to -f(x).
struct Function
{
    const char* name;
    CurveKernels::Function CurveKernels::*member;
    std::function<double (double)> reference;
    std::vector<float> inputs;
    int64_t ulpBound;
    bool odd;
};

std::vector<Function> functions()
{
    using qorsuite::colour::curveUlpBound;
    using qorsuite::colour::foldUlpBound;
    // The smallest normal float, so the sweeps start just above zero and skip the subnormals.
    const float smallest = std::numeric_limits<float>::min();
    std::vector<Function> list;
    // tanh is 1 from about 9.01 on; the sweep runs well past it.
    list.push_back ({ "tanh", &CurveKernels::tanh, [] (double x) { return std::tanh (x); }, sweep (smallest, 64.0f, 97, { 0.55f, 9.0f }), curveUlpBound, true });
    // atan is swept over the whole positive float range, with a wider stride of 193 so the count
    // stays manageable.
    list.push_back ({ "atan", &CurveKernels::atan, [] (double x) { return std::atan (x); },
                      sweep (smallest, std::numeric_limits<float>::max(), 193, { 0.41421356f, 1.0f, 2.41421356f }), curveUlpBound, true });
    // exp is not odd, so the negated run is not compared. Its negative side is listed explicitly
    // instead, to about -87.34, beside positives up to 88.
    auto expInputs = sweep (smallest, 88.0f, 97, { 0.34657359f, 1.0f, 87.0f });
    for (const float x : sweep (smallest, 87.33654f, 97, { 0.34657359f, 1.0f }))
        expInputs.push_back (-x);
    list.push_back ({ "exp", &CurveKernels::exp, [] (double x) { return std::exp (x); }, expInputs, curveUlpBound, false });
    // sin and asin are held to the looser fold bound rather than the curve bound. The sin sweep
    // reaches 1e5 with a narrower band of 2048 floats round each edge.
    list.push_back ({ "sin", &CurveKernels::sin, [] (double x) { return std::sin (x); },
                      sweep (smallest, 1.0e5f, 97, { 0.78539819f, 1.5707964f, 3.1415927f, 4.712389f, 1.0e5f }, 2048), foldUlpBound, true });
    list.push_back ({ "asin", &CurveKernels::asin, [] (double x) { return std::asin (x); }, sweep (smallest, 1.0f, 97, { 0.5f, 1.0f }, 8192),
                      foldUlpBound, true });
    return list;
}
} // namespace

TEST (CurveEvaluation, VectorisedFunctionsStayWithinTheirStatedError)
{
    // SSE2 must exist, so this test fails instead of silently passing when no kernels are found at
    // all.
    ASSERT_NE (curveKernels (Evaluation::sse2), nullptr) << "the x86-64 baseline kernels are always built";
    for (const auto& f : functions())
    {
        // The negated inputs are built once per function and reused by each evaluation for the
        // oddness check.
        std::vector<float> negated (f.inputs.size());
        for (size_t i = 0; i < f.inputs.size(); ++i)
            negated[i] = -f.inputs[i];
        for (const auto& v : vectorised)
        {
            const auto* kernels = curveKernels (v.evaluation);
            if (kernels == nullptr)
                continue; // a processor without AVX2 tests the baseline alone
            std::vector<float> out (f.inputs.size()), outNegated (f.inputs.size());
            (kernels->*f.member) (f.inputs.data(), out.data(), out.size());
            (kernels->*f.member) (negated.data(), outNegated.data(), out.size());
            int64_t worst = 0;
            float worstAt = 0.0f;
            for (size_t i = 0; i < out.size(); ++i)
            {
                // The double result rounded to float is the target the ulp distance is measured
                // from.
                const auto exact = static_cast<float> (f.reference (f.inputs[i]));
                const auto distance = ulpDistance (out[i], exact);
                if (distance > worst)
                {
                    worst = distance;
                    worstAt = f.inputs[i];
                }
                // The comparison is bitwise, so a kernel that returns +0 for -0 input, or differs
                // by one unit between signs, fails here even when it is within the ulp bound.
                if (f.odd)
                    ASSERT_TRUE (bitIdentical (outNegated[i], -out[i])) << f.name << " " << v.name << " is not odd at " << f.inputs[i];
            }
            // Only the worst case is reported, with the input where it happened, so one failure
            // line describes the whole sweep.
            EXPECT_LE (worst, f.ulpBound) << f.name << " " << v.name << ": " << worst << " ulp at " << worstAt;
        }
    }
}

TEST (CurveEvaluation, SpecialValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        CurveKernels::Function CurveKernels::*member;
        float in, expected;
    };
    // Covers signed zeros, infinities, an input near float max for tanh, underflow of exp at -200,
    // the endpoints of asin, and NaN. Each case must come out at ulp distance 0.
    const Case cases[] {
        { "tanh", &CurveKernels::tanh, 0.0f, 0.0f },           { "tanh", &CurveKernels::tanh, -0.0f, -0.0f },
        { "tanh", &CurveKernels::tanh, inf, 1.0f },            { "tanh", &CurveKernels::tanh, -inf, -1.0f },
        { "tanh", &CurveKernels::tanh, 3.0e38f, 1.0f },        { "tanh", &CurveKernels::tanh, nan, nan },
        { "atan", &CurveKernels::atan, inf, 1.57079637f },     { "atan", &CurveKernels::atan, -inf, -1.57079637f },
        { "atan", &CurveKernels::atan, -0.0f, -0.0f },         { "atan", &CurveKernels::atan, nan, nan },
        { "exp", &CurveKernels::exp, 0.0f, 1.0f },             { "exp", &CurveKernels::exp, -inf, 0.0f },
        { "exp", &CurveKernels::exp, -200.0f, 0.0f },          { "exp", &CurveKernels::exp, nan, nan },
        { "asin", &CurveKernels::asin, 1.0f, 1.57079637f },    { "asin", &CurveKernels::asin, -1.0f, -1.57079637f },
        { "sin", &CurveKernels::sin, 0.0f, 0.0f },             { "sin", &CurveKernels::sin, nan, nan },
    };
    for (const auto& v : vectorised)
        if (const auto* kernels = curveKernels (v.evaluation))
            for (const auto& c : cases)
            {
                float out = 0.0f;
                (kernels->*c.member) (&c.in, &out, 1);
                EXPECT_EQ (ulpDistance (out, c.expected), 0) << c.name << " " << v.name << " (" << c.in << ") = " << out;
            }
}

TEST (CurveEvaluation, FoldBeyondItsReductionRangeIsExact)
{
    // Huge inputs leave the double reduction to the exact fold; the kernel and
    // the exact evaluation must then agree to the bit.
    qorsuite::colour::CurveSettings s; // fold 1, symmetry 1, offset 0
    std::vector<float> u;
    for (const float x : { 6.0e4f, 6.4e4f, 1.0e6f, 3.0e7f, 1.0e20f, 3.0e38f })
    {
        u.push_back (x);
        u.push_back (-x);
    }
    // Twelve huge inputs, six values with both signs, are padded with 0.3 to 16. The batch loop
    // reads curveBatch floats from each offset, so it stays in bounds only while curveBatch
    // divides 16.
    u.resize (16, 0.3f);
    const auto* exact = curveKernels (Evaluation::exact);
    for (const auto& v : vectorised)
        if (const auto* kernels = curveKernels (v.evaluation))
            for (size_t i = 0; i < u.size(); i += qorsuite::colour::curveBatch)
            {
                float a[qorsuite::colour::curveBatch], b[qorsuite::colour::curveBatch];
                // A fold call takes one batch of curveBatch inputs plus the curve settings, unlike
                // the counted calls of the elementary functions.
                kernels->fold (u.data() + i, a, s);
                exact->fold (u.data() + i, b, s);
                for (int k = 0; k < qorsuite::colour::curveBatch; ++k)
                    EXPECT_TRUE (bitIdentical (a[k], b[k])) << v.name << " at " << u[i + (size_t) k] << ": " << a[k] << " vs " << b[k];
            }
}

TEST (CurveEvaluation, VectorFoldIsWithinAUnitOfTheExactFold)
{
    // Away from its peaks the vector fold takes the triangle for asin (sin y);
    // near them the sine's rounding must be the exact one, since one unit of
    // the sine there moves the result by up to 3.5e-4. Peaks lie at odd inputs.
    auto u = sweep (std::numeric_limits<float>::min(), 6.3e4f, 997, { 0.834f, 1.0f, 1.166f, 3.0f, 5.0f, 101.0f, 40001.0f }, 8192);
    // Each positive input gets its mirror, because the fold must hold on both sides of zero.
    const size_t positives = u.size();
    for (size_t i = 0; i < positives; ++i)
        u.push_back (-u[i]);
    // Padding with 0.5 to a multiple of 8 lets the batch loop finish on whole batches, as long as
    // curveBatch divides 8.
    u.resize ((u.size() + 7) / 8 * 8, 0.5f);
    qorsuite::colour::CurveSettings s; // fold 1, symmetry 1, offset 0
    const auto* exact = curveKernels (Evaluation::exact);
    // Measured in absolute difference rather than ulps, because folded outputs near zero would
    // make a ulp bound needlessly strict.
    const double bound = 1.0 / 8388608.0; // 2^-23, a unit of the unscaled fold from 1 to pi/2
    for (const auto& v : vectorised)
        if (const auto* kernels = curveKernels (v.evaluation))
        {
            double worst = 0.0;
            float worstAt = 0.0f;
            for (size_t i = 0; i < u.size(); i += qorsuite::colour::curveBatch)
            {
                float a[qorsuite::colour::curveBatch], b[qorsuite::colour::curveBatch];
                kernels->fold (u.data() + i, a, s);
                exact->fold (u.data() + i, b, s);
                for (int k = 0; k < qorsuite::colour::curveBatch; ++k)
                    if (std::abs ((double) a[k] - (double) b[k]) > worst)
                    {
                        worst = std::abs ((double) a[k] - (double) b[k]);
                        worstAt = u[i + (size_t) k];
                    }
            }
            EXPECT_LE (worst, bound) << v.name << ": " << worst << " at " << worstAt;
        }
}

namespace
{
std::vector<Signal> signals()
{
    // Starts from the harness's standard signals and adds one that runs at 96 kHz with controls
    // moving on every sample.
    auto list = evaluationSignals();
    auto tone = sine (220.0, 0.6, 96000.0, 12000);
    const auto noise = whiteNoise (12000, 0.05f, 31);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] += noise[i];
    // The left channel is a 220 Hz tone plus low-level noise; the right channel is an impulse of
    // 0.9 at sample 100.
    list.push_back ({ "tone with noise, swept controls", 96000.0, tone, impulse (12000, 100, 0.9f), true });
    return list;
}
} // namespace

TEST (CurveEvaluation, EveryProductStaysWithinTheToleranceOfTheExactEvaluation)
{
    using qorsuite::colour::outputTolerance;
    const auto inputs = signals();
    for (const auto& v : vectorised)
    {
        if (curveKernels (v.evaluation) == nullptr)
            continue;
        for (const int id : colourProducts)
            for (const auto& signal : inputs)
            {
                // Two engines of the same product run in lockstep on identical samples and
                // parameters; only their evaluation differs. Setting an evaluation must succeed
                // before prepare.
                ColourEngine exact (id), fast (id);
                ASSERT_TRUE (exact.setEvaluation (Evaluation::exact));
                ASSERT_TRUE (fast.setEvaluation (v.evaluation));
                exact.prepare (signal.sampleRate, 512);
                fast.prepare (signal.sampleRate, 512);
                const auto total = (int) signal.left.size();
                const int latency = exact.latencySamples();
                // The dry/wet stage rounds at the level of the (aligned) input, so
                // beyond 1 the tolerance is relative to the larger of it and the output.
                const auto level = [&] (const std::vector<float>& x, int i, float out) {
                    const float aligned = i >= latency ? x[(size_t) (i - latency)] : 0.0f;
                    return std::max ({ 1.0, std::abs ((double) out), std::abs ((double) x[(size_t) i]), std::abs ((double) aligned) });
                };
                double worst = 0.0;
                for (int i = 0; i < total; ++i)
                {
                    // With swept controls each sample gets its own parameter set. Both engines see
                    // the same one, so smoothing state stays in step.
                    const auto p = signal.sweptControls ? sweptParameters (id, i, total) : defaultsOf (id);
                    float l1 = signal.left[(size_t) i], r1 = signal.right[(size_t) i];
                    float l2 = l1, r2 = r1;
                    exact.processSample (l1, r1, p.data());
                    fast.processSample (l2, r2, p.data());
                    const double offLeft = std::abs ((double) l2 - (double) l1) / level (signal.left, i, l1);
                    const double offRight = std::abs ((double) r2 - (double) r1) / level (signal.right, i, r1);
                    worst = std::max ({ worst, offLeft, offRight });
                    ASSERT_LE (offLeft, outputTolerance) << id << " " << v.name << ", " << signal.what << ", left sample " << i << ": " << l2 << " vs " << l1;
                    ASSERT_LE (offRight, outputTolerance) << id << " " << v.name << ", " << signal.what << ", right sample " << i << ": " << r2 << " vs " << r1;
                }
                std::ostringstream worstText;
                worstText << worst;
                // Stores the worst error as a test property keyed by product, evaluation and
                // sample rate, so it appears in the test report even when the test passes.
                RecordProperty (std::to_string (id) + "_" + v.name + "_" + std::to_string ((int) signal.sampleRate), worstText.str());
            }
    }
}

TEST (CurveEvaluation, LagCorrelationsAreTheSameBitsEverywhere)
{
    // The pitch detector's decisions hang on these sums, so no evaluation may
    // round them differently from the plain loop.
    const auto history = whiteNoise (1024, 1.0f, 77);
    // Points at the middle of the history, leaving 512 older samples for the correlation to reach
    // back into.
    const float* newest = history.data() + 512;
    constexpr int lags = 400;
    std::vector<double> crossExact (lags), energyExact (lags);
    // The arguments are a length of 512 and a first lag of 2 over 400 lags; the failure messages
    // label index k as lag k + 2. Cross and energy sums come out in double.
    curveKernels (Evaluation::exact)->correlate (newest, 512, 2, lags, crossExact.data(), energyExact.data());
    for (const auto& v : vectorised)
        if (const auto* kernels = curveKernels (v.evaluation))
        {
            std::vector<double> cross (lags), energy (lags);
            kernels->correlate (newest, 512, 2, lags, cross.data(), energy.data());
            for (int k = 0; k < lags; ++k)
            {
                // memcmp compares the doubles bit by bit, so any difference in rounding or
                // summation order fails even when the values are numerically close.
                ASSERT_EQ (std::memcmp (&cross[(size_t) k], &crossExact[(size_t) k], sizeof (double)), 0) << v.name << " lag " << k + 2;
                ASSERT_EQ (std::memcmp (&energy[(size_t) k], &energyExact[(size_t) k], sizeof (double)), 0) << v.name << " lag " << k + 2;
            }
        }
}

TEST (CurveEvaluation, SpectralSumsAddEachBinInOrderOfPartition)
{
    // Every bin's sums run over the partitions in order, with fused
    // multiply-adds where the evaluation has them; widths that are not a
    // whole number of wide steps exercise the tails.
    std::mt19937 random (5);
    std::uniform_real_distribution<double> value (-1.0, 1.0);
    for (const int count : { 1, 3, 7 })
        for (const int bins : { 4, 68, 516 })
        {
            // Each input spectrum holds `bins` real parts followed by `bins` imaginary parts,
            // hence twice the size of the coefficient arrays.
            std::vector<double> hReal ((size_t) (count * bins)), hImaginary (hReal.size()), spectra (2 * hReal.size());
            for (auto* v : { &hReal, &hImaginary, &spectra })
                for (auto& x : *v)
                    x = value (random);
            std::vector<const double*> x;
            for (int k = 0; k < count; ++k)
                x.push_back (spectra.data() + (size_t) (2 * (count - 1 - k) * bins)); // any order of input spectra
            for (const auto& v : vectorised)
                if (const auto* kernels = curveKernels (v.evaluation))
                {
                    const bool fused = v.evaluation == Evaluation::avx2;
                    // Reproduces the kernel's arithmetic: AVX2 fuses each multiply-add with one
                    // rounding, and SSE2 rounds the product and the sum separately. Either
                    // mismatch would change the low bits.
                    const auto mulAdd = [fused] (double a, double b, double c) { return fused ? std::fma (a, b, c) : c + a * b; };
                    std::vector<double> outReal ((size_t) bins), outImaginary ((size_t) bins);
                    kernels->spectralSum (hReal.data(), hImaginary.data(), x.data(), count, bins, outReal.data(), outImaginary.data());
                    for (int i = 0; i < bins; ++i)
                    {
                        double re = 0.0, im = 0.0;
                        for (int k = 0; k < count; ++k)
                        {
                            const size_t at = (size_t) (k * bins + i);
                            const double u = x[(size_t) k][i], w = x[(size_t) k][bins + i];
                            // The complex product is accumulated term by term, real part then
                            // imaginary part. Each partition adds to the running sums in partition
                            // order, so the reference matches the kernel's order of additions
                            // exactly.
                            re = mulAdd (hReal[at], u, re);
                            re = mulAdd (-hImaginary[at], w, re);
                            im = mulAdd (hReal[at], w, im);
                            im = mulAdd (hImaginary[at], u, im);
                        }
                        ASSERT_EQ (std::memcmp (&re, &outReal[(size_t) i], sizeof re), 0)
                            << v.name << ", " << count << " partitions, " << bins << " bins, real part at " << i;
                        ASSERT_EQ (std::memcmp (&im, &outImaginary[(size_t) i], sizeof im), 0)
                            << v.name << ", " << count << " partitions, " << bins << " bins, imaginary part at " << i;
                    }
                }
        }
}
