// Echoes 36-39: where each repeat lands and how loud it is.
#include "tests/engines/time/TimeHarness.h"

#include "engines/time/TimeMath.h"

using namespace qortest;
using namespace qortest::timefx;
using qorsuite::space::tanhOf;

namespace
{
struct Pulse
{
    double at, sum;
};

// Centroid and sum of a one-signed pulse in x[from, to); a pulse shared between
// two samples by linear interpolation has its centroid at its true position.
Pulse pulseIn (const std::vector<float>& x, size_t from, size_t to)
{
    double weighted = 0.0, sum = 0.0;
    for (size_t i = from; i < to && i < x.size(); ++i)
    {
        weighted += (double) i * x[i];
        sum += x[i];
    }
    return { sum != 0.0 ? weighted / sum : -1.0, sum };
}
} // namespace

// One impulse at sample 100, no feedback: the echo is the only thing that comes
// out, on the very sample its time asks for.
TEST (Delays, EchoLandsOnTheSampleItsTimeAsksFor)
{
    struct Case
    {
        int id;
        std::vector<std::pair<const char*, float>> rows;
        double leftMs, rightMs;
        double leftHeight, rightHeight; // per unit of a small impulse
    };
    const float h = 0.25f;
    const double tapLevel = 0.5 * std::sqrt (0.5); // gain 1 of norm 2, centred
    const Case cases[] {
        { 36, { { "time", 250.0f }, { "feedback", 0.0f }, { "age", 0.0f } }, 250.0, 250.0, tanhOf (h) / h, tanhOf (h) / h },
        { 36, { { "time", 1800.0f }, { "feedback", 0.0f }, { "age", 0.0f }, { "wow", 1.0f } }, 1800.0, 1800.0, tanhOf (h) / h, tanhOf (h) / h },
        { 37, { { "time", 250.0f }, { "feedback", 0.0f }, { "colour", 1.0f } }, 250.0, 250.0, tanhOf (h) / h, tanhOf (h) / h },
        { 37, { { "time", 1500.0f }, { "feedback", 0.0f } }, 1500.0, 1500.0, tanhOf (h) / h, tanhOf (h) / h },
        { 37, { { "time", 10.0f }, { "feedback", 0.0f } }, 10.0, 10.0, tanhOf (h) / h, tanhOf (h) / h },
        { 38, { { "timeL", 300.0f }, { "timeR", 450.0f }, { "feedback", 0.0f }, { "crossfeed", 0.0f } }, 300.0, 450.0, 1.0, 1.0 },
        { 38, { { "timeL", 2000.0f }, { "timeR", 1.0f }, { "feedback", 0.0f }, { "crossfeed", 0.0f } }, 2000.0, 1.0, 1.0, 1.0 },
        { 39, { { "time1", 250.0f }, { "gain1", 1.0f }, { "pan1", 0.0f }, { "gain2", 0.0f }, { "gain3", 0.0f }, { "gain4", 0.0f }, { "feedback", 0.0f } },
          250.0, 250.0, tapLevel, tapLevel },
        { 39, { { "time4", 2000.0f }, { "gain4", -1.0f }, { "pan4", 0.0f }, { "gain1", 0.0f }, { "gain2", 0.0f }, { "gain3", 0.0f }, { "feedback", 0.0f } },
          2000.0, 2000.0, -tapLevel, -tapLevel },
    };
    for (const auto& c : cases)
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
        {
            auto p = defaultsOf (c.id);
            for (const auto& [id, value] : c.rows)
                p[row (c.id, id)] = value;
            p.back() = 1.0f;
            const size_t start = 100;
            const auto in = impulse ((size_t) (2.1 * rate), start, h);
            const auto out = renderFresh (c.id, rate, in, in, p);
            const double leftAt = start + c.leftMs * 0.001 * rate, rightAt = start + c.rightMs * 0.001 * rate;
            for (size_t i = 0; i < in.size(); ++i)
            {
                // Between samples (1 ms at 44.1 kHz is 44.1) the echo is shared by linear interpolation.
                const auto share = [&] (double at) {
                    const double distance = std::fabs ((double) i - at);
                    return distance < 1.0 ? 1.0 - distance : 0.0;
                };
                ASSERT_NEAR (out.left[i], h * c.leftHeight * share (leftAt), 2.0e-7) << c.id << " at " << rate << ", sample " << i;
                ASSERT_NEAR (out.right[i], h * c.rightHeight * share (rightAt), 2.0e-7) << c.id << " at " << rate << ", sample " << i;
            }
        }
}

// Each repeat passes the feedback once more; the bright damping keeps a pulse's
// sum (its level at low frequencies) and only smears it.
TEST (Delays, RepeatsFallByTheFeedbackAndCrossfeedAlternatesTheSides)
{
    const double rate = 48000.0;
    const size_t left = 13230, right = 19845; // 275.625 ms and 413.4375 ms
    const float timeLeft = (float) (left * 1000.0 / rate), timeRight = (float) (right * 1000.0 / rate);
    const auto in = impulse ((size_t) (3.0 * rate), 0, 1.0f);
    const std::vector<float> none (in.size(), 0.0f);

    // Own side only.
    auto p = withValues (38, { { "timeL", timeLeft }, { "timeR", timeRight }, { "feedback", 0.5f }, { "crossfeed", 0.0f }, { "damping", 18000.0f }, { "mix", 1.0f } });
    auto out = renderFresh (38, rate, in, none, p);
    for (size_t n = 1; n <= 5; ++n)
    {
        const auto echo = pulseIn (out.left, n * left - 2, n * left + 40);
        EXPECT_NEAR (echo.sum, std::pow (0.5, (double) (n - 1)), 1.0e-5) << "repeat " << n;
    }
    EXPECT_EQ (rms (out.right, 0), 0.0);

    // Full crossfeed: left, then right, then left again, each after its own side's time.
    p[row (38, "crossfeed")] = 1.0f;
    p[row (38, "feedback")] = 0.9f;
    out = renderFresh (38, rate, in, none, p);
    const struct
    {
        const std::vector<float>& side;
        size_t at;
        double sum;
    } repeats[] {
        { out.left, left, 1.0 }, { out.right, left + right, 0.9 }, { out.left, 2 * left + right, 0.81 }, { out.right, 2 * left + 2 * right, 0.729 },
    };
    for (const auto& r : repeats)
    {
        const auto echo = pulseIn (r.side, r.at - 2, r.at + 40);
        EXPECT_NEAR (echo.sum, r.sum, 1.0e-5) << "repeat at " << r.at;
        EXPECT_NEAR (echo.at, (double) r.at, 0.5) << "repeat at " << r.at;
    }
    for (size_t i = 0; i < left + right - 2; ++i)
        ASSERT_EQ (out.right[i], 0.0f) << "the right side waits for the first crossing, sample " << i;
}

// Constant-power pan and the 1 + sum |gain| normalisation, one tap at a time and all four together.
TEST (Delays, QuadRippleTapsArePannedAndNormalised)
{
    const double rate = 48000.0;
    struct Case
    {
        float gains[4], pans[4];
    };
    const Case cases[] {
        { { 1.0f, 0.0f, 0.0f, 0.0f }, { -1.0f, 0.0f, 0.0f, 0.0f } }, // left only, at half
        { { 0.0f, 1.0f, 0.0f, 0.0f }, { 0.0f, 1.0f, 0.0f, 0.0f } },  // right only
        { { 0.0f, 0.0f, 0.5f, 0.0f }, { 0.0f, 0.0f, 0.6f, 0.0f } },
        { { 0.7f, 0.5f, 0.35f, 0.25f }, { -0.8f, 0.8f, -0.3f, 0.3f } }, // the defaults
        { { -1.0f, 1.0f, -1.0f, 1.0f }, { 0.0f, 0.25f, -0.5f, 1.0f } },
    };
    const double times[4] { 150.0, 300.0, 450.0, 600.0 };
    for (const auto& c : cases)
    {
        auto p = withValues (39, { { "feedback", 0.0f }, { "mix", 1.0f } });
        double norm = 1.0;
        for (int k = 0; k < 4; ++k)
        {
            p[(size_t) (3 * k + 1)] = c.gains[k];
            p[(size_t) (3 * k + 2)] = c.pans[k];
            norm += std::fabs (c.gains[k]);
        }
        const auto in = impulse ((size_t) (0.7 * rate), 0, 1.0f);
        auto out = renderFresh (39, rate, in, in, p);
        for (int k = 0; k < 4; ++k)
        {
            const auto at = (size_t) (times[k] * 0.001 * rate);
            EXPECT_NEAR (out.left[at], c.gains[k] / norm * std::sqrt ((1.0 - c.pans[k]) / 2.0), 1.0e-6) << "tap " << k + 1;
            EXPECT_NEAR (out.right[at], c.gains[k] / norm * std::sqrt ((1.0 + c.pans[k]) / 2.0), 1.0e-6) << "tap " << k + 1;
            out.left[at] = out.right[at] = 0.0f;
        }
        EXPECT_EQ (rms (out.left, 1), 0.0) << "nothing but the four taps";
        EXPECT_EQ (rms (out.right, 1), 0.0) << "nothing but the four taps";
    }
}

// With every gain at 0 nothing comes out and nothing is fed back: the line then
// holds only the input, which a tap opened later reads back unchanged.
TEST (Delays, QuadRippleWithAllGainsZeroIsSilentAndFeedsNothingBack)
{
    const double rate = 48000.0;
    auto p = withValues (39, { { "gain1", 0.0f }, { "gain2", 0.0f }, { "gain3", 0.0f }, { "gain4", 0.0f }, { "feedback", 0.95f }, { "mix", 1.0f } });
    TimeEngine engine (39);
    engine.prepare (rate, 512);
    const auto loud = whiteNoise ((size_t) rate, 0.8f, 5);
    const auto quiet = std::vector<float> ((size_t) rate, 0.0f);
    std::vector<float> inLeft (loud), inRight (loud);
    inLeft.insert (inLeft.end(), quiet.begin(), quiet.end());
    inRight.insert (inRight.end(), quiet.begin(), quiet.end());
    const auto silent = render (engine, inLeft, inRight, p);
    for (size_t i = 0; i < loud.size(); ++i)
        ASSERT_EQ (silent.left[i], 0.0f) << i;
    // Open tap 1 at 100 ms, centred: the last second of input is long gone, so
    // anything heard would be feedback that must not exist.
    p[row (39, "gain1")] = 1.0f;
    p[row (39, "pan1")] = 0.0f;
    p[row (39, "time1")] = 100.0f;
    const auto after = render (engine, quiet, quiet, p);
    EXPECT_EQ (rms (after.left, 0), 0.0);
}

// "Age" 0 leaves the tape echo without wow and without extra drive: the echo is
// tanh of the input, on the sample. With age and wow the read head swings by up
// to 2 ms at 0.37 Hz, the right head 0.11 of a cycle later.
TEST (Delays, LoopCometWowFollowsAgeTimesWow)
{
    const double rate = 48000.0, timeMs = 100.0;
    const auto noise = whiteNoise ((size_t) rate, 0.5f, 13);
    auto p = withValues (36, { { "time", (float) timeMs }, { "feedback", 0.0f }, { "age", 0.0f }, { "wow", 1.0f }, { "mix", 1.0f } });
    auto out = renderFresh (36, rate, noise, noise, p);
    const auto delay = (size_t) (timeMs * 0.001 * rate);
    for (size_t i = delay; i < noise.size(); ++i)
        ASSERT_NEAR (out.left[i], tanhOf (noise[i - delay]), 1.2e-7) << i; // within the mix's rounding

    // Clicks every 0.2 s; each comes back where the swinging head passes it.
    p[row (36, "age")] = 1.0f;
    p[row (36, "wow")] = 0.5f;
    std::vector<float> clicks ((size_t) (3.2 * rate), 0.0f);
    for (size_t at = 1000; at + delay + 200 < clicks.size(); at += (size_t) (0.2 * rate))
        clicks[at] = 0.01f;
    out = renderFresh (36, rate, clicks, clicks, p);
    for (size_t at = 1000; at + delay + 200 < clicks.size(); at += (size_t) (0.2 * rate))
        for (int channel = 0; channel < 2; ++channel)
        {
            // The head at sample t reads (time + 2 * age * wow * sin (2 pi (0.37 (t + 1) / sr + offset))) ms back.
            const double offset = channel == 0 ? 0.0 : 0.11;
            double t = (double) at + (double) delay;
            for (int iteration = 0; iteration < 20; ++iteration)
                t = (double) at + (timeMs + 1.0 * std::sin (twoPi * (0.37 * (t + 1.0) / rate + offset))) * 0.001 * rate;
            const auto echo = pulseIn (channel == 0 ? out.left : out.right, (size_t) t - 6, (size_t) t + 8);
            EXPECT_NEAR (echo.at, t, 0.01) << "click at " << at << ", channel " << channel;
            // Drive 3 age + 1 with its level divided back out; a moving head
            // stretches a click by at most 2 pi 0.37 Hz * 1 ms = 0.23 %.
            EXPECT_NEAR (echo.sum, tanhOf (0.04f) / 4.0, 0.003 * 0.01) << "click at " << at;
        }
}

// The bucket clock is 1024000 / time Hz, at least 1000 Hz and at most the
// sample rate, and sets the loop's corner: min (Tone, (0.45 - 0.3 colour) clock).
// The second echo of an impulse starts with feedback * c of the first, which
// gives the corner back. At 10 ms the hold refreshes every sample, so with a
// low "Tone" colour changes nothing at all.
TEST (Delays, BrigadeRepeatClockFollowsTheTimeWithinItsLimits)
{
    struct Case
    {
        double rate;
        float timeMs, colour;
        double cornerHz;
    };
    const Case cases[] {
        { 48000.0, 1500.0f, 0.0f, 450.0 },                      // 682 Hz held up to 1000 Hz
        { 48000.0, 1024.0f, 0.0f, 450.0 },
        { 48000.0, 512.0f, 0.0f, 900.0 },
        { 48000.0, 280.0f, 0.0f, 0.45 * 1024000.0 / 280.0 },
        { 48000.0, 100.0f, 0.0f, 0.45 * 10240.0 },
        { 48000.0, 10.0f, 0.0f, 12000.0 },                      // "Tone" is lower than 0.45 clock
        { 48000.0, 10.0f, 1.0f, 0.15 * 48000.0 },               // 102400 Hz held down to the rate
        { 8000.0, 10.0f, 1.0f, 0.15 * 8000.0 },
        { 8000.0, 10.0f, 0.0f, 0.45 * 8000.0 },
    };
    const float feedback = 0.5f, height = 1.0e-3f;
    for (const auto& c : cases)
    {
        const auto echo = (size_t) std::lround (c.timeMs * 0.001 * c.rate);
        const auto in = impulse (2 * echo + 10, 0, height);
        const auto p = withValues (37, { { "time", c.timeMs }, { "feedback", feedback }, { "colour", c.colour }, { "tone", 12000.0f }, { "mix", 1.0f } });
        const auto out = renderFresh (37, c.rate, in, in, p);
        ASSERT_EQ (out.left[echo - 1], 0.0f);
        ASSERT_EQ (out.left[2 * echo - 1], 0.0f);
        const double coefficient = std::atanh ((double) out.left[2 * echo]) / (feedback * out.left[echo]);
        const double corner = -std::log (1.0 - coefficient) * c.rate / twoPi;
        EXPECT_NEAR (corner, c.cornerHz, 2.0e-3 * c.cornerHz) << c.timeMs << " ms, colour " << c.colour << " at " << c.rate;
    }

    const auto noise = whiteNoise (48000, 0.5f, 19);
    for (const double r : { 8000.0, 48000.0 })
    {
        auto p = withValues (37, { { "time", 10.0f }, { "feedback", 0.8f }, { "tone", 500.0f }, { "colour", 0.0f }, { "mix", 1.0f } });
        const auto plain = renderFresh (37, r, noise, noise, p);
        p[row (37, "colour")] = 1.0f;
        const auto coloured = renderFresh (37, r, noise, noise, p);
        for (size_t i = 0; i < noise.size(); ++i)
            ASSERT_TRUE (bitIdentical (plain.left[i], coloured.left[i])) << "at " << r << ", sample " << i;
    }
}

// The hiss generator steps twice per frame whether or not "Clock noise" is
// up, so turning the noise on later gives the very values an always-on run adds there.
TEST (Delays, BrigadeRepeatNoiseGeneratorRunsEvenWhenSilent)
{
    const double rate = 48000.0;
    const size_t delay = (size_t) (0.05 * rate), switchAt = 20000, total = 60000;
    const std::vector<float> silence (total, 0.0f);
    auto p = withValues (37, { { "time", 50.0f }, { "feedback", 0.0f }, { "noise", 0.01f }, { "mix", 1.0f } });
    TimeEngine always (37), later (37);
    always.prepare (rate, 512);
    later.prepare (rate, 512);
    auto quiet = p;
    quiet[row (37, "noise")] = 0.0f;
    double sum = 0.0, squares = 0.0;
    for (size_t i = 0; i < total; ++i)
    {
        float l1 = 0.0f, r1 = 0.0f, l2 = 0.0f, r2 = 0.0f;
        always.processSample (l1, r1, p.data());
        later.processSample (l2, r2, i < switchAt ? quiet.data() : p.data());
        if (i < switchAt + delay)
            ASSERT_TRUE (i >= switchAt || (l2 == 0.0f && r2 == 0.0f)) << i;
        else
            ASSERT_TRUE (bitIdentical (l1, l2) && bitIdentical (r1, r2)) << i;
        if (i >= delay)
        {
            sum += l1;
            squares += (double) l1 * l1;
        }
    }
    const double count = (double) (total - delay);
    EXPECT_NEAR (std::sqrt (squares / count), 0.01 / std::sqrt (3.0), 3.0e-4) << "uniform hiss at the row's level";
    EXPECT_LT (std::fabs (sum / count), 1.0e-4) << "and no offset";
}
