// Echoes: all four keep their memory in the two main lines and read before they write.
// The shared slow oscillator moves on at 0.37 Hz for every echo, but only the
// tape echo reads it, so the others leave it alone.
#include "engines/time/TimeFrame.h"

#include "engines/time/AllPass.h"
#include "engines/time/OnePole.h"
#include "engines/time/SwingReads.h"
#include "engines/time/TapeLoop.h"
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
// A run goes by pieces, each stage over the whole piece: the loop comes back
// no sooner than the shortest echo.
void TimeEngine::tapeEchoFrames (float* left, float* right, int count, const float* parameters) noexcept
{
    const float* p = acceptControls (parameters);
    const float time = p[0], age = p[2], wow = p[4];
    const float c = cornerCoefficient (p[3]);
    const double swing = 2.0 * age * wow;
    const auto nearest = static_cast<int32_t> (std::max (1.0, millisecondsToSamples (time - std::fabs (swing))));
    for (int start = 0; start < count;)
    {
        const int n = std::min ({ count - start, maxPiece, mainLines.framesToWrap(), std::max (1, nearest - 1) });
        start += tapeEchoPiece (left + start, right + start, n, p, c, swing);
    }
}

inline int TimeEngine::tapeEchoPiece (float* left, float* right, int n, const float* p, float c, double swing) noexcept
{
    const float time = p[0], feedback = p[1], age = p[2], width = p[5], mix = p[6];
    float in[2][maxPiece], y[2][maxPiece];
    for (int j = 0; j < n; ++j)
    {
        in[0][j] = std::isfinite (left[j]) ? left[j] : 0.0f;
        in[1][j] = std::isfinite (right[j]) ? right[j] : 0.0f;
    }
    // The heads' wow over the piece and their reads.
    double phase[maxPiece];
    const Swing heads { { headOffsets[0], headOffsets[1] }, time, swing, 0.0, samplesPerMillisecond, 0.0 };
    swungReads (mainLines, heads, echoLfoStep, n, phase, y);

    // Dividing by the drive keeps the small-signal level of the loop unchanged.
    const float drive = 3.0f * age + 1.0f;
    float memory[2] { filterState[0], filterState[1] };
#if defined(QOR_TIME_AVX2)
    if (wideLanes)
        tapeLoopWide (mainLines, y, in, n, c, feedback, drive, memory);
    else
#endif
        tapeLoop (mainLines, y, in, n, c, feedback, drive, memory);

    const int clearedAt = mixPiece (y[0], y[1], in[0], in[1], width, mix, left, right, n);
    const bool cleared = clearedAt > 0;
    const int done = cleared ? clearedAt : n;
    if (cleared)
        lfoPhase = phase[done - 1];
    else
    {
        filterState[0] = memory[0];
        filterState[1] = memory[1];
    }
    mainLines.advance (done);
    return done;
}

// 37: the loop sees the echo through a sample-and-hold clocked from the time,
// blended in by "Clock colour", with an optional hiss from a small generator.
// By pieces as the tape echo.
void TimeEngine::bucketEchoFrames (float* left, float* right, int count, const float* parameters) noexcept
{
    const float* p = acceptControls (parameters);
    const float time = p[0], colour = p[2], tone = p[3];
    if (stale (clockKey, time, tone, colour))
    {
        echoTaps[0] = mainLines.tapFor (millisecondsToSamples (time));
        const double clock = std::min (sampleRate, std::max (1000.0, 1024000.0 / time));
        clockStep = clock / sampleRate;
        const double corner = std::min (static_cast<double> (tone), (0.45 - 0.3 * colour) * clock);
        dampingCoefficient = onePoleCoefficient (corner, sampleRate);
    }
    for (int start = 0; start < count;)
    {
        const int n = std::min ({ count - start, maxPiece, mainLines.framesToWrap(), mainLines.pieceLimit (echoTaps[0]) });
        start += bucketEchoPiece (left + start, right + start, n, p);
    }
}

inline int TimeEngine::bucketEchoPiece (float* left, float* right, int n, const float* p) noexcept
{
    const float feedback = p[1], colour = p[2], noise = p[4], width = p[5], mix = p[6];
    float in[2][maxPiece], y[2][maxPiece], x[2][maxPiece];
    for (int j = 0; j < n; ++j)
    {
        in[0][j] = std::isfinite (left[j]) ? left[j] : 0.0f;
        in[1][j] = std::isfinite (right[j]) ? right[j] : 0.0f;
    }
    mainLines.readPiece (0, echoTaps[0], n, y[0]);
    mainLines.readPiece (1, echoTaps[0], n, y[1]);

    // The clock, the hold and the generator as they stood, in case an overflow sends the piece back.
    const double clockBefore = clockPhase;
    const uint32_t seedBefore = noiseSeed;
    float memory[2] { filterState[0], filterState[1] };
    float held[2] { heldPair[0], heldPair[1] };
    double clock = clockPhase;
    uint32_t seed = noiseSeed;
    const float kept = 1.0f - colour;
    for (int j = 0; j < n; ++j)
    {
        clock += clockStep;
        if (clock >= 1.0)
        {
            clock -= 1.0;
            held[0] = y[0][j];
            held[1] = y[1][j];
        }
        for (int channel = 0; channel < 2; ++channel)
        {
            const float s = lowPass (memory[channel], colour * held[channel] + kept * y[channel][j], dampingCoefficient);
            seed = seed * 1664525u + 1013904223u;
            const float generated = static_cast<float> (seed >> 8) * 1.1920928955078125e-7f - 1.0f;
            x[channel][j] = generated * noise + feedback * s + in[channel][j];
        }
    }
    for (int channel = 0; channel < 2; ++channel)
    {
        for (int j = 0; j < n; ++j)
            x[channel][j] = tanhOf (x[channel][j]);
        mainLines.storePiece (channel, x[channel], n);
    }

    const int clearedAt = mixPiece (y[0], y[1], in[0], in[1], width, mix, left, right, n);
    const bool cleared = clearedAt > 0;
    const int done = cleared ? clearedAt : n;
    if (cleared)
    {
        clockPhase = clockBefore;
        noiseSeed = seedBefore;
        for (int j = 0; j < done; ++j)
        {
            clockPhase += clockStep;
            if (clockPhase >= 1.0)
                clockPhase -= 1.0;
            noiseSeed = noiseSeed * 1664525u + 1013904223u;
            noiseSeed = noiseSeed * 1664525u + 1013904223u;
        }
    }
    else
    {
        clockPhase = clock;
        noiseSeed = seed;
        filterState[0] = memory[0];
        filterState[1] = memory[1];
        heldPair[0] = held[0];
        heldPair[1] = held[1];
    }
    mainLines.advance (done);
    return done;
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
        case 36: return &TimeEngine::tapeEchoFrames;
        case 37: return &TimeEngine::bucketEchoFrames;
        case 38: return &TimeEngine::frames<&TimeEngine::runCrossedEcho>;
        case 39: return &TimeEngine::frames<&TimeEngine::runFourTaps>;
        default: return nullptr;
    }
}

} // namespace qorsuite
