/*
 * Sizes the engine's four line pools (main, pitch, tank, diffuser) from the product id and the
 * sample rate, then sets the fixed taps, latency and per-sample routine that processing relies on.
 * prepare() must run first, because it resizes the pools before any tap is measured against them
 * and only then invalidates every parameter cache. The swinging reads go to the AVX2 build or the
 * baseline, depending on setWideLanes(). Both paths advance the shared lfoPhase, so the look-ahead
 * sines are restarted after each call.
 */
#include "engines/time/TimeEngine.h"

#include "engines/time/HallReads.h"
#include "engines/time/SwingReads.h"
#include "engines/time/TimeFrame.h"
#include "engines/time/TimeMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorsuite
{

using namespace space;

namespace
{
// Lines per pool that each product reads or writes: main, pitch, tank, diffuser.
struct PoolUse
{
    // Line counts per pool; an id missing from the table gets all zeros, so prepare() asks for no
    // lines in any pool.
    int main, pitch, tank, diffuser;
};

// The one table behind both prepare() and linesUsedBy(), so the sizes reported outside always
// match the ones allocated.
PoolUse poolUseOf (int32_t id) noexcept
{
    switch (id)
    {
        case 31: return { 2, 0, 8, 2 };
        case 32: return { 2, 0, 2, 6 };
        case 33: return { 2, 0, 3, 12 };
        case 34: return { 2, 0, 4, 2 };
        case 35: return { 2, 0, 8, 4 };
        case 36: case 37: case 38: return { 2, 0, 0, 0 };
        case 39: return { 1, 0, 0, 0 };
        case 40: return { 2, 1, 8, 2 };
        case 41: case 44: return { 2, 0, 0, 0 };
        case 42: return { 2, 0, 2, 0 };
        case 47: return { 0, 2, 0, 0 };
        default: return { 0, 0, 0, 0 };
    }
}

} // namespace

// Copies only the first catalog.count rows. Wide lanes are requested here, but they take effect
// only where the build and the processor both have AVX2.
TimeEngine::TimeEngine (int32_t id) noexcept
    : productId (id), catalog (describeTimeProduct (id)), parameterCount (catalog.count)
{
    for (int i = 0; i < parameterCount; ++i)
    {
        rowMinimum[i] = catalog.rows[i].min;
        rowMaximum[i] = catalog.rows[i].max;
        rowDefault[i] = catalog.rows[i].defaultValue;
    }
    setWideLanes (true);
}

// The length is seconds times rate, truncated, plus spare, with a floor of 8. For example, main at
// 48000 Hz gives 2.2 * 48000 + 256 = 105856, and diffuser at 8000 Hz gives 480 + 16 = 496.
int32_t TimeEngine::lineLengthFor (Pool pool, double rate) noexcept
{
    double seconds = 0.0;
    int32_t spare = 0;
    switch (pool)
    {
        case Pool::main: seconds = 2.2; spare = 256; break;
        case Pool::pitch: seconds = 0.3; spare = 16; break;
        case Pool::tank: seconds = 0.4; spare = 256; break;
        case Pool::diffuser: seconds = 0.06; spare = 16; break;
    }
    return std::max<int32_t> (8, static_cast<int32_t> (seconds * rate) + spare);
}

// Returns 0 for a pool value outside the four cases.
int TimeEngine::linesUsedBy (int32_t id, Pool pool) noexcept
{
    const auto use = poolUseOf (id);
    switch (pool)
    {
        case Pool::main: return use.main;
        case Pool::pitch: return use.pitch;
        case Pool::tank: return use.tank;
        case Pool::diffuser: return use.diffuser;
    }
    return 0;
}

// Any pool value other than main, pitch or tank selects the diffuser pool. Each line in a pool has
// the pool's single length, and an index outside the pool gives 0.
int32_t TimeEngine::lineLength (Pool pool, int index) const noexcept
{
    const auto& lines = pool == Pool::main ? mainLines : pool == Pool::pitch ? pitchLines : pool == Pool::tank ? tankLines : diffuserLines;
    return index >= 0 && index < lines.lines() ? lines.length() : 0;
}

size_t TimeEngine::poolBytes() const noexcept
{
    return mainLines.bytes() + pitchLines.bytes() + tankLines.bytes() + diffuserLines.bytes();
}

// Non-finite rates fall back to 48000, and others are clamped to 8000 to 384000 Hz. The second
// argument is ignored.
void TimeEngine::prepare (double newSampleRate, int)
{
    sampleRate = std::isfinite (newSampleRate) ? std::min (384000.0, std::max (8000.0, newSampleRate)) : 48000.0;

    const auto use = poolUseOf (productId);
    mainLines.resize (use.main, lineLengthFor (Pool::main, sampleRate));
    pitchLines.resize (use.pitch, lineLengthFor (Pool::pitch, sampleRate));
    tankLines.resize (use.tank, lineLengthFor (Pool::tank, sampleRate));
    diffuserLines.resize (use.diffuser, lineLengthFor (Pool::diffuser, sampleRate));

    clearSignalMemories();
    lfoPhase = drumPhase = rotorSpeed = clockPhase = 0.0;
    lfoSines.restart();
    pitchPhase[0] = pitchPhase[1] = 0.0;
    // Resetting the seed, phases and index makes the output after each prepare() start from the
    // same state.
    noiseSeed = 1;
    hilbertIndex = 0;
    for (int j = 0; j < hilbertLength; ++j)
        hilbertTaps[j] = hilbertTap (j);
    // Keeps the odd taps 1, 3, ..., 127 (m = 63 gives tap 127) in a packed array.
    for (int m = 0; m < 64; ++m)
        oddHilbertTaps[m] = hilbertTaps[2 * m + 1];

    latency = latencySamplesFor (catalog.traits.latency, sampleRate);

    // At 48000 Hz this is 48 samples per millisecond. The oscillator steps are cycles per sample,
    // for example 0.19 / 48000 ≈ 3.96e-6.
    samplesPerMillisecond = 0.001 * sampleRate;
    reverbLfoStep = 0.19 / sampleRate;
    echoLfoStep = 0.37 / sampleRate;

    // All-passes and taps at fixed times, per product.
    const auto fixedTap = [this] (const LinePool& pool, double ms) { return pool.tapFor (millisecondsToSamples (ms)); };
    switch (productId)
    {
        case 31: case 34: case 40:
            fixedTaps[0] = fixedTap (diffuserLines, 3.7);
            fixedTaps[1] = fixedTap (diffuserLines, 6.1);
            break;
        case 32:
        {
            const double times[6] { 4.7, 9.3, 6.0, 11.4, 23.0, 29.0 };
            for (int i = 0; i < 6; ++i)
                fixedTaps[i] = fixedTap (diffuserLines, times[i]);
            outputTaps[0] = fixedTap (tankLines, 39.0);
            outputTaps[1] = fixedTap (tankLines, 46.0);
            break;
        }
        case 33:
            // Times in ms follow (0.13k + 0.17)j + 0.35: k=0, j=0 gives 0.35, and k=2, j=3 gives
            // 0.43 * 3 + 0.35 = 1.64.
            for (int k = 0; k < 3; ++k)
                for (int j = 0; j < 4; ++j)
                    fixedTaps[4 * k + j] = fixedTap (diffuserLines, (0.13 * k + 0.17) * j + 0.35);
            break;
        case 35:
        {
            const double times[4] { 12.7, 4.3, 14.7, 5.3 };
            for (int i = 0; i < 4; ++i)
                fixedTaps[i] = fixedTap (diffuserLines, times[i]);
            break;
        }
        default: break;
    }
    // The dry signal held back by the latency, for a product that delays it in a main line.
    if (latency > 0 && mainLines.lines() > 0)
        latencyTap = mainLines.tapFor (latency);

    // Must follow the rate change, so that each cached value derived from parameters is worked out
    // again at the new rate.
    invalidateCaches();
    prepared = true;
    // Only the Time family runs; every id gets a frames routine either way.
    running = familyOf (productId) == ProductFamily::Time;
    framesStep = framesFor (productId);
}

// Returns false only when wide lanes were asked for but are unavailable; disabling always
// succeeds. Availability is probed once per process.
bool TimeEngine::setWideLanes (bool enabled) noexcept
{
#if defined(QOR_TIME_AVX2)
    static const bool available = wideLanesAvailable();
#else
    constexpr bool available = false;
#endif
    wideLanes = enabled && available;
    return wideLanes == enabled;
}

// Always swings lfoPhase, whatever the caller's phase buffer; `phase` receives each frame's phase.
void TimeEngine::swungReads (const LinePool& pool, const Swing& swing, double step, int n, double* phase, float (*y)[maxPiece]) noexcept
{
#if defined(QOR_TIME_AVX2)
    if (wideLanes)
        swingReadsWide (pool, swing, lfoPhase, step, n, phase, y);
    else
#endif
        swingReads (pool, swing, lfoPhase, step, n, phase, y);
    // The oscillator's sines worked out ahead frame by frame are dropped:
    // they are the same values, worked out again when next asked for.
    lfoSines.restart();
}

// Any switch also drops the cached keys, so a mode change never reuses stale values.
void TimeEngine::setCachesEnabled (bool enabled) noexcept
{
    cachesEnabled = enabled;
    invalidateCaches();
}

void TimeEngine::invalidateCaches() noexcept
{
    revalidate = true;
    dampingKey.invalidate();
    predelayKey.invalidate();
    networkKey.invalidate();
    decayKey.invalidate();
    earlyKey.invalidate();
    shiftKey.invalidate();
    echoTimeKey.invalidate();
    quadTimeKey.invalidate();
    clockKey.invalidate();
    tapLevelKey.invalidate();
    rateKey.invalidate();
    voiceKey.invalidate();
    accelerationKey.invalidate();
    outputKey.invalidate();
    detuneKey.invalidate();
    grainKey.invalidate();
    shiftRateKey.invalidate();
    sweepKey.invalidate();
    stageKey.invalidate();
}

// Clears the audio state only; phases, seeds and caches stay as they are.
void TimeEngine::clearSignalMemories() noexcept
{
    mainLines.clear();
    pitchLines.clear();
    tankLines.clear();
    diffuserLines.clear();
    std::fill (std::begin (filterState), std::end (filterState), 0.0f);
    for (auto& channel : phaserState)
        std::fill (std::begin (channel), std::end (channel), 0.0f);
    phaserFeedback[0] = phaserFeedback[1] = 0.0f;
    heldPair[0] = heldPair[1] = 0.0f;
    for (auto& channel : hilbertHistory)
        std::fill (std::begin (channel), std::end (channel), 0.0f);
}

// Checks all line samples plus the 24 phaser values and the four Hilbert histories of
// hilbertLength each.
bool TimeEngine::signalStateIsFinite() const noexcept
{
    const auto finite = [] (float x) { return std::isfinite (x); };
    const auto poolFinite = [&] (const LinePool& pool) { return std::all_of (pool.samples().begin(), pool.samples().end(), finite); };
    return poolFinite (mainLines) && poolFinite (pitchLines) && poolFinite (tankLines) && poolFinite (diffuserLines)
        && std::all_of (std::begin (filterState), std::end (filterState), finite)
        && std::all_of (&phaserState[0][0], &phaserState[0][0] + 24, finite)
        && std::all_of (std::begin (phaserFeedback), std::end (phaserFeedback), finite)
        && std::all_of (std::begin (heldPair), std::end (heldPair), finite)
        && std::all_of (&hilbertHistory[0][0], &hilbertHistory[0][0] + 4 * hilbertLength, finite);
}

// The first family lookup that yields a routine wins, in the order reverb, echo, modulation,
// pitch; an id matched by none passes its input through.
TimeEngine::FramesStep TimeEngine::framesFor (int32_t id) noexcept
{
    if (const auto reverb = reverbFramesFor (id))
        return reverb;
    if (const auto echo = echoFramesFor (id))
        return echo;
    if (const auto modulation = modulationFramesFor (id))
        return modulation;
    if (const auto pitch = pitchFramesFor (id))
        return pitch;
    return &TimeEngine::frames<&TimeEngine::runPassThrough>;
}

// Copies both channels to wet unchanged; the third argument is unused.
void TimeEngine::runPassThrough (float* in, float* wet, const float*) noexcept
{
    wet[0] = in[0];
    wet[1] = in[1];
}

} // namespace qorsuite
