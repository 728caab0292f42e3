// Echoes: all four keep their memory in the two main lines and read before they write.
// The shared slow oscillator moves on at 0.37 Hz for every echo, but only the
// tape echo reads it, so the others leave it alone.
#include "engines/time/TimeFrame.h"

#include "engines/time/OnePole.h"
#include "engines/time/TimeMath.h"

#include <algorithm>
#include <cmath>

namespace qorsuite
{

using namespace space;

namespace
{
// The tape echo's two heads, 0.11 of a wow cycle apart.
constexpr double headOffsets[2] { 0.0, 0.11 };
} // namespace

// 36: a saturating loop with a slow wow on both read heads, scaled by "Age".
inline void TimeEngine::runTapeEcho (float* in, float* wet, const float* p) noexcept
{
    const float time = p[0], feedback = p[1], age = p[2], wow = p[4], width = p[5];
    const double* wobble = lfoSines.next (lfoPhase, echoLfoStep, headOffsets);
    const double swing = 2.0 * age * wow;
    const float y[2] {
        mainLines.read (0, millisecondsToSamples (time + swing * wobble[0])),
        mainLines.read (1, millisecondsToSamples (time + swing * wobble[1])),
    };

    // Dividing by the drive keeps the small-signal level of the loop unchanged.
    const float c = cornerCoefficient (p[3]);
    const float drive = 3.0f * age + 1.0f;
    for (int channel = 0; channel < 2; ++channel)
    {
        const float s = lowPass (filterState[channel], y[channel], c);
        mainLines.store (channel, tanhOf ((feedback * s + in[channel]) * drive) / drive);
    }
    mainLines.advance();

    wet[0] = y[0];
    wet[1] = y[1];
    widen (wet[0], wet[1], width);
}

// 37: the loop sees the echo through a sample-and-hold clocked from the time,
// blended in by "Clock colour", with an optional hiss from a small generator.
inline void TimeEngine::runBucketEcho (float* in, float* wet, const float* p) noexcept
{
    const float time = p[0], feedback = p[1], colour = p[2], tone = p[3], noise = p[4], width = p[5];
    if (stale (clockKey, time, tone, colour))
    {
        echoTaps[0] = mainLines.tapFor (millisecondsToSamples (time));
        const double clock = std::min (sampleRate, std::max (1000.0, 1024000.0 / time));
        clockStep = clock / sampleRate;
        const double corner = std::min (static_cast<double> (tone), (0.45 - 0.3 * colour) * clock);
        dampingCoefficient = onePoleCoefficient (corner, sampleRate);
    }
    const float y[2] { mainLines.read (0, echoTaps[0]), mainLines.read (1, echoTaps[0]) };

    clockPhase += clockStep;
    if (clockPhase >= 1.0)
    {
        clockPhase -= 1.0;
        heldPair[0] = y[0];
        heldPair[1] = y[1];
    }

    for (int channel = 0; channel < 2; ++channel)
    {
        const float s = lowPass (filterState[channel], colour * heldPair[channel] + (1.0f - colour) * y[channel], dampingCoefficient);
        noiseSeed = noiseSeed * 1664525u + 1013904223u;
        const float n = static_cast<float> (noiseSeed >> 8) * 1.1920928955078125e-7f - 1.0f;
        mainLines.store (channel, tanhOf (n * noise + feedback * s + in[channel]));
    }
    mainLines.advance();

    wet[0] = y[0];
    wet[1] = y[1];
    widen (wet[0], wet[1], width);
}

// 38: each side's loop takes "Crossfeed" of the other side's echo.
inline void TimeEngine::runCrossedEcho (float* in, float* wet, const float* p) noexcept
{
    const float timeLeft = p[0], timeRight = p[1], feedback = p[2], crossfeed = p[3], width = p[5];
    if (stale (echoTimeKey, timeLeft, timeRight))
    {
        echoTaps[0] = mainLines.tapFor (millisecondsToSamples (timeLeft));
        echoTaps[1] = mainLines.tapFor (millisecondsToSamples (timeRight));
    }
    const float yLeft = mainLines.read (0, echoTaps[0]);
    const float yRight = mainLines.read (1, echoTaps[1]);

    const float c = cornerCoefficient (p[4]);
    const float own = 1.0f - crossfeed;
    const float sLeft = lowPass (filterState[0], own * yLeft + crossfeed * yRight, c);
    mainLines.store (0, feedback * sLeft + in[0]);
    const float sRight = lowPass (filterState[1], own * yRight + crossfeed * yLeft, c);
    mainLines.store (1, feedback * sRight + in[1]);
    mainLines.advance();

    wet[0] = yLeft;
    wet[1] = yRight;
    widen (wet[0], wet[1], width);
}

// 39: four taps on one mono line, each with its own level and constant-power pan;
// the levels are normalised by one plus their magnitudes so the loop stays below unity.
inline void TimeEngine::runFourTaps (float* in, float* wet, const float* p) noexcept
{
    if (stale (quadTimeKey, p[0], p[3], p[6], p[9]))
        for (int k = 0; k < 4; ++k)
            echoTaps[k] = mainLines.tapFor (millisecondsToSamples (p[3 * k]));
    if (stale (tapLevelKey, p[1], p[4], p[7], p[10], p[2], p[5], p[8], p[11]))
    {
        const double norm = 1.0 + std::fabs (p[1]) + std::fabs (p[4]) + std::fabs (p[7]) + std::fabs (p[10]);
        for (int k = 0; k < 4; ++k)
        {
            const double level = p[3 * k + 1] / norm;
            const double pan = p[3 * k + 2];
            tapLeftGain[k] = static_cast<float> (level * std::sqrt ((1.0 - pan) / 2.0));
            tapRightGain[k] = static_cast<float> (level * std::sqrt ((1.0 + pan) / 2.0));
        }
    }

    float left = 0.0f, right = 0.0f;
    for (int k = 0; k < 4; ++k)
    {
        const float y = mainLines.read (0, echoTaps[k]);
        left += tapLeftGain[k] * y;
        right += tapRightGain[k] * y;
    }

    const float s = lowPass (filterState[0], (left + right) * 0.5f, cornerCoefficient (p[13]));
    mainLines.store (0, s * p[12] + (in[0] + in[1]) * 0.5f);
    mainLines.advance();

    wet[0] = left;
    wet[1] = right;
}

} // namespace qorsuite

namespace qorsuite
{

TimeEngine::FramesStep TimeEngine::echoFramesFor (int32_t id) noexcept
{
    switch (id)
    {
        case 36: return &TimeEngine::frames<&TimeEngine::runTapeEcho>;
        case 37: return &TimeEngine::frames<&TimeEngine::runBucketEcho>;
        case 38: return &TimeEngine::frames<&TimeEngine::runCrossedEcho>;
        case 39: return &TimeEngine::frames<&TimeEngine::runFourTaps>;
        default: return nullptr;
    }
}

} // namespace qorsuite
