/*
 * Turns one row of parameters into one stereo frame. The constructor copies each row's default,
 * minimum and maximum from the product's descriptor. prepare must run first: it sets the rate and
 * resets the voices, noise, modulation, wheels and every rate-dependent cache. Until then
 * renderFrame returns without writing its outputs. Each frame the rows are sanitised (reused while
 * their bits stay the same), the modulation oscillator is advanced and its sine read, and the
 * envelope coefficients are derived. Then the product id picks the mono, drum or group renderer,
 * after which come an optional output lowpass and the output gain.
 */
#include "engines/instrument/EngineFrame.h"
#include "engines/instrument/Lanes.h"
#include "engines/vector/Evaluation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorsuite
{

using namespace instrument;

namespace
{
// Not finite: the row's default; otherwise clamped to the row.
inline float usableValue (float x, float minimum, float maximum, float fallback) noexcept
{
    // NaN and the infinities take the fallback, and finite values are clamped into the row's
    // range: 5 in a 0..1 row gives 1.
    return std::isfinite (x) ? std::min (std::max (x, minimum), maximum) : fallback;
}
} // namespace

InstrumentEngine::InstrumentEngine (int32_t id)
    : productId (id), descriptor (describeProduct (id))
{
    for (int i = 0; i < descriptor.count; ++i)
    {
        fallbackParameters[(size_t) i] = descriptor.rows[i].defaultValue;
        rowMinimum[(size_t) i] = descriptor.rows[i].min;
        rowMaximum[(size_t) i] = descriptor.rows[i].max;
    }
    rateRow = modulationRateRow();
    // Only product 58 gets wavetables, each table one sample longer than tableLength. prepare
    // fills them.
    if (productId == 58)
        wavetables.assign ((size_t) (tableFamilies * tablesPerFamily * tableLevels * (tableLength + 1)), 0.0f);
    // This depends on the rate, so prepare computes it again.
    cutFadeStep = static_cast<float> (1.0 / (cutFadeSeconds * sampleRate));
    setWideLanes (true);
}

void InstrumentEngine::prepare (double newSampleRate, int)
{
    // A rate that is not finite or is below 8000 becomes 48000, so inverseRate and every derived
    // step stay finite.
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate >= 8000.0) ? newSampleRate : 48000.0;
    inverseRate = 1.0 / sampleRate;
    cutFadeStep = static_cast<float> (1.0 / (cutFadeSeconds * sampleRate));

    for (int v = 0; v < VoiceBank::slots; ++v)
        voices.clear (v);
    noteStamps.fill (0);
    noteVelocities.fill (0.0f);
    noteCounter = 0;
    bendSemitones = 0.0;
    modulation.reset();
    modulationSines = ModulationSines {};
    // A fixed seed, so the noise sequence after each prepare is the same.
    noiseState = 6464791u;
    wheels.reset();
    wheelsNeedTuning = true;
    outputLowpass[0] = outputLowpass[1] = 0.0f;
    thisFrame = Frame {};

    // Index k is note k - 12 on the MIDI scale: k = 81 gives 440 Hz, and each step of k is a
    // semitone.
    for (int k = 0; k < wheelCount; ++k)
        noteFrequencies[(size_t) k] = 440.0 * std::pow (2.0, (static_cast<double> (k) - 12.0 - 69.0) / 12.0);

    if (productId == 58)
        buildWavetables();

    // Everything derived depends on the rate too.
    attackStep.invalidate();
    decayGain.invalidate();
    releaseGain.invalidate();
    glideGain.invalidate();
    fixedFilterG.invalidate();
    monoFrequency.invalidate();
    for (auto& group : groupCaches)
        group = GroupCaches {};

    rowsChecked = false;
    prepared = true;
    // Products with a modulation rate row, and product 60, run free whenever they have rows.
    runsFree = (rateRow >= 0 || productId == 60) && descriptor.count > 0;
}

void InstrumentEngine::setCachesEnabled (bool enabled) noexcept { cachesEnabled = enabled; }

bool InstrumentEngine::setWideLanes (bool enabled) noexcept
{
#if defined(QOR_INSTRUMENT_AVX2)
    // Static, so the processor check runs once per process.
    static const bool available = processorHasAvx2AndFma();
#else
    constexpr bool available = false;
#endif
    wideLanes = enabled && available;
    // True only when the request took effect. Asking for wide lanes without AVX2 gives false.
    return wideLanes == enabled;
}

void InstrumentEngine::pitchBend (float semitones) noexcept
{
    if (! std::isfinite (semitones))
        bendSemitones = 0.0;
    else
        bendSemitones = std::clamp (static_cast<double> (semitones), -48.0, 48.0);
    // The bend reaches the wheels only through tuneWheels, as a factor of 2^(bend/12).
    wheelsNeedTuning = true;
}

void InstrumentEngine::sanitise (const float* source, float* p) const noexcept
{
    // Four rows at a time; x - x is 0 exactly when x is finite.
    int i = 0;
    // With 10 rows and 4 lanes, rows 0..7 go through here and rows 8 and 9 through the scalar loop
    // below.
    for (; i + laneCount <= descriptor.count; i += laneCount)
    {
        const Floats x = loadFloats (source + i);
        const Floats clamped = minimum (maximum (x, loadFloats (&rowMinimum[(size_t) i])), loadFloats (&rowMaximum[(size_t) i]));
        store (p + i, select ((x - x) == 0.0f, clamped, loadFloats (&fallbackParameters[(size_t) i])));
    }
    for (; i < descriptor.count; ++i)
        p[i] = usableValue (source[i], rowMinimum[(size_t) i], rowMaximum[(size_t) i], fallbackParameters[(size_t) i]);
}

float InstrumentEngine::sanitisedRow (const float* source, int i) const noexcept
{
    return usableValue (source[i], rowMinimum[(size_t) i], rowMaximum[(size_t) i], fallbackParameters[(size_t) i]);
}

int InstrumentEngine::modulationRateRow() const noexcept
{
    switch (productId)
    {
        case 55: return 12;
        case 58: return 10;
        case 59: return 8;
        case 60: return 18;
        default: return -1;
    }
}

void InstrumentEngine::startModulationCourse (const float* source) noexcept
{
    modulation.course (source[rateRow], static_cast<double> (sanitisedRow (source, rateRow)) / sampleRate);
}

float InstrumentEngine::modulationSine() noexcept
{
    auto& block = modulationSines;
    const uint64_t ahead = modulation.frames - block.frames;
    // The block of laneCount sines is reused while the oscillator is fewer than laneCount frames
    // past the block's first frame and its start and step have the same bits. Otherwise it is
    // rebuilt from the current frame.
    if (! cachesEnabled || ! block.valid || ahead >= (uint64_t) laneCount || std::memcmp (&block.start, &modulation.start, sizeof (double)) != 0
        || std::memcmp (&block.step, &modulation.step, sizeof (double)) != 0)
    {
        // The phases the oscillator will stand at, each found as it will find it.
        FreeOscillator later = modulation;
        double phases[laneCount];
        for (int k = 0; k < laneCount; ++k)
        {
            later.frames = modulation.frames + (uint64_t) k;
            phases[k] = later.phase();
        }
        block = { modulation.start, modulation.step, modulation.frames, sinTurns (loadDoubles (phases)), true };
        return static_cast<float> (block.sines[0]);
    }
    return static_cast<float> (block.sines[static_cast<int> (ahead)]);
}

float InstrumentEngine::outputScale (float outputDb) noexcept
{
    // Cached per dB value: 0 dB gives 1, and -6 dB gives about 0.501.
    const float gain = outputGain.get (outputDb, cachesEnabled, [] (float dB) { return static_cast<float> (std::pow (10.0, 0.05 * dB)); });
    return gain;
}

void InstrumentEngine::deriveFrame (Frame& frame) noexcept
{
    const float* p = frame.p;
    auto& e = frame.envelope;
    // With t = 0.01 s at 48000 Hz the step is 1/480, so the attack reaches 1 in 480 frames. After
    // t seconds the decay leaves e^-6 of its distance to sustain, and the release leaves e^-9
    // (about 0.000123) of its level.
    e.attackStep = attackStep.get (p[1], cachesEnabled, [this] (float t) { return static_cast<float> (1.0 / (t * sampleRate)); });
    e.decayGain = decayGain.get (p[2], cachesEnabled, [this] (float t) { return static_cast<float> (1.0 - std::exp (-6.0 / (t * sampleRate))); });
    e.sustain = p[3];
    e.releaseGain = releaseGain.get (p[4], cachesEnabled, [this] (float t) { return static_cast<float> (std::exp (-9.0 / (t * sampleRate))); });
    deriveSynthFrame (frame);
    deriveKeysFrame (frame);
    deriveDrumBassFrame (frame);
}

void InstrumentEngine::tuneWheels() noexcept
{
    wheels.tune (noteFrequencies.data(), std::exp2 (bendSemitones / 12.0), sampleRate);
    wheelsNeedTuning = false;
}

const float* InstrumentEngine::usableRows (const float* source) noexcept
{
    // Settled controls arrive with the same bits frame after frame.
    const size_t rowBytes = sizeof (float) * (size_t) descriptor.count;
    // The rows are copied and sanitised again only when their bits change or caches are off.
    if (! cachesEnabled || ! rowsChecked || std::memcmp (source, rowsGiven.data(), rowBytes) != 0)
    {
        std::memcpy (rowsGiven.data(), source, rowBytes);
        sanitise (source, rowsUsable.data());
        rowsChecked = true;
    }
    return rowsUsable.data();
}

void InstrumentEngine::renderFrame (float& left, float& right, const float* parameters) noexcept
{
    if (! prepared || descriptor.count <= 0)
        return;

    const float* source = parameters != nullptr ? parameters : fallbackParameters.data();
    Frame& frame = thisFrame;
    frame.p = usableRows (source);
    // Only products 55, 58, 59 and 60 have a rate row.
    if (rateRow >= 0)
    {
        advanceModulation (source);
        // Without caches the step is set again every frame from the sanitised rate row, after
        // advanceModulation.
        if (! cachesEnabled)
            modulation.step = static_cast<double> (sanitisedRow (source, rateRow)) / sampleRate;
        frame.modulationSine = modulationSine();
    }
    deriveFrame (frame);

    float sumLeft = 0.0f, sumRight = 0.0f;
    // Products 56 and 62 are mono, 61 is the drum kit, and all others render by groups.
    if (productId == 56 || productId == 62)
        renderMono (frame, sumLeft, sumRight);
    else if (productId == 61)
        renderDrums (frame, sumLeft, sumRight);
    else
        renderGroups (frame, sumLeft, sumRight);
    if (productId == 60)
        wheels.advance();

    if (productId == 57 || productId == 62)
    {
        // A one-pole lowpass for products 57 and 62 only. Its state survives between frames and is
        // cleared by prepare.
        outputLowpass[0] += (sumLeft - outputLowpass[0]) * 0.89585245f;
        outputLowpass[1] += (sumRight - outputLowpass[1]) * 0.89585245f;
        sumLeft = outputLowpass[0];
        sumRight = outputLowpass[1];
    }

    const float gain = outputScale (frame.p[0]);
    // Mono products are scaled by 0.8, and all others by 0.35.
    const float scale = (productId == 56 || productId == 62) ? 0.8f : 0.35f;
    left = sumLeft * gain * scale;
    right = sumRight * gain * scale;
}

} // namespace qorsuite
