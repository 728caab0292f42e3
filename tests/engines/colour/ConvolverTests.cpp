#include "engines/colour/Convolver.h"
#include "tests/engines/colour/ColourHarness.h"

#include <gtest/gtest.h>

using namespace qortest;
using qorsuite::colour::Convolver;
using qorsuite::colour::Evaluation;
using qorsuite::colour::productRounding;
using qorsuite::colour::transformRounding;
using qorsuite::colour::curveKernels;

namespace
{
// A decaying noise tail with a few taps at the saved state's limit of 4, so
// the sums span many exponents and some terms nearly cancel.
std::vector<float> responseOf (size_t length, unsigned seed)
{
    auto r = whiteNoise (length, 0.5f, seed);
    for (size_t i = 0; i < length; ++i)
        r[i] *= std::exp (-4.0f * (float) i / (float) length);
    for (size_t i = 0; i < length; i += 97)
        r[i] = (i % 2 == 0 ? 4.0f : -4.0f);
    return r;
}

// Noise, a stretch of silence long enough for the partitions to fall quiet,
// a loud burst, then quiet noise again.
std::vector<float> programme (size_t length, unsigned seed)
{
    auto x = whiteNoise (length, 1.0f, seed);
    for (size_t i = length / 4; i < length / 2; ++i)
        x[i] = 0.0f;
    for (size_t i = length / 2; i < length / 2 + 300; ++i)
        x[i] *= 100.0f;
    for (size_t i = length / 2 + 300; i < length; ++i)
        x[i] *= 1.0e-3f;
    return x;
}
} // namespace

TEST (Convolver, EqualsTheDirectSumWithinItsBound)
{
    const size_t lengths[] { 1, 2, 8, 63, 64, 65, 255, 256, 511, 512, 513, 2047, 2048 };
    for (const size_t length : lengths)
    {
        const auto response = responseOf (length, (unsigned) length);
        const auto frames = 4 * 2048 + 3 * length + 777;
        const auto left = programme (frames, 3);
        const auto right = programme (frames, 4);

        Convolver exact;
        exact.setKernels (*curveKernels (Evaluation::exact), true);
        exact.setResponse (response);
        for (const auto evaluation : { Evaluation::sse2, Evaluation::avx2 })
        {
            const auto* kernels = curveKernels (evaluation);
            if (kernels == nullptr)
                continue;
            Convolver fast;
            fast.setKernels (*kernels, false);
            fast.setResponse (response);
            exact.clear();
            const size_t reach = length + (size_t) fast.reach();
            double responseSum = 0.0;
            for (const float h : response)
                responseSum += std::abs ((double) h);
            for (size_t n = 0; n < frames; ++n)
            {
                double e[2], f[2];
                exact.process (left[n], right[n], e[0], e[1]);
                fast.process (left[n], right[n], f[0], f[1]);
                const std::vector<float>* inputs[2] { &left, &right };
                for (int c = 0; c < 2; ++c)
                {
                    const auto& x = *inputs[c];
                    double terms = 0.0, peak = 0.0;
                    for (size_t j = 0; j < length && j <= n; ++j)
                        terms += std::abs ((double) response[j] * x[n - j]);
                    for (size_t m = n >= reach ? n - reach : 0; m <= n; ++m)
                        peak = std::max (peak, (double) std::abs (x[m]));
                    ASSERT_LE (std::abs (f[c] - e[c]), productRounding * terms + transformRounding * responseSum * peak)
                        << "length " << length << ", channel " << c << ", frame " << n << ": " << f[c] << " vs " << e[c];
                }
            }
        }
    }
}

TEST (Convolver, SilenceEndsInExactZeros)
{
    Convolver fast;
    fast.setResponse (responseOf (2048, 9));
    const auto noise = whiteNoise (3000, 1.0f, 10);
    double l = 0.0, r = 0.0;
    for (const float x : noise)
        fast.process (x, -x, l, r);
    // Once the whole response has passed, the output is silence exactly.
    for (int n = 0; n < 2048 + fast.reach(); ++n)
        fast.process (0.0f, 0.0f, l, r);
    for (int n = 0; n < 4096; ++n)
    {
        fast.process (0.0f, 0.0f, l, r);
        ASSERT_EQ (l, 0.0) << n;
        ASSERT_EQ (r, 0.0) << n;
    }
}

TEST (SpeakerDen, FastConvolutionFollowsRateChanges)
{
    // Loaded responses of the edge lengths and the procedural one, through a
    // re-prepare at another rate: the fast engine must keep to the exact one,
    // with nothing left over from before the change. The responses are
    // normalised like the procedural one (magnitudes summing to 2): the exact
    // sum's own rounding of its products grows with that sum.
    using qorsuite::colour::outputTolerance;
    const auto p = settings (53, { { "room", 0.3f } });
    for (const size_t length : { 0u, 1u, 2u, 255u, 256u, 2047u, 2048u })
        for (const auto evaluation : { Evaluation::sse2, Evaluation::avx2 })
        {
            if (curveKernels (evaluation) == nullptr)
                continue;
            qorsuite::ColourEngine exact (53), fast (53);
            exact.setEvaluation (Evaluation::exact);
            fast.setEvaluation (evaluation);
            for (const double rate : { 44100.0, 96000.0 })
            {
                exact.prepare (rate, 512);
                fast.prepare (rate, 512);
                if (length > 0 && rate == 44100.0)
                {
                    auto response = responseOf (length, 5);
                    double sum = 0.0;
                    for (const float h : response)
                        sum += std::abs ((double) h);
                    for (auto& h : response)
                        h = static_cast<float> (h * 2.0 / sum);
                    exact.setImpulseResponse (response);
                    fast.setImpulseResponse (response);
                }
                const auto in = whiteNoise (6000, 0.8f, (unsigned) rate);
                for (size_t i = 0; i < in.size(); ++i)
                {
                    float l1 = in[i], r1 = 0.5f * in[i], l2 = l1, r2 = r1;
                    exact.processSample (l1, r1, p.data());
                    fast.processSample (l2, r2, p.data());
                    ASSERT_LE (std::abs (l2 - l1), outputTolerance * std::max (1.0f, std::abs (l1))) << length << " at " << rate << ", sample " << i;
                    ASSERT_LE (std::abs (r2 - r1), outputTolerance * std::max (1.0f, std::abs (r1))) << length << " at " << rate << ", sample " << i;
                }
            }
        }
}
