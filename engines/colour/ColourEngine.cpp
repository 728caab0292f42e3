/*
 * Implements the colour engine's shared machinery: construction from the product description,
 * rate-dependent coefficients, reset in prepare, the procedural or supplied cabinet response, a
 * noise source, the CoilMantle shaper model, and the per-frame wrapper with its model dispatch.
 * Both processSample and processFrames go through withModel, which picks a model callable by
 * productId, and frame, which sanitises input, advances the clock, recovers from non-finite output
 * and applies output gain and mix. processFrames first tries per-product run paths, falling back
 * to frame-by-frame work. prepare sizes the delay lines and sets the coefficients for the running
 * rate, so it must precede processing.
 */
#include "engines/colour/ColourEngine.h"

#include <cmath>
#include <limits>

namespace qorsuite
{

using namespace colour;

// Copies the parameter count, latency class and whether the product convolves from its
// description, then selects the fastest curve evaluation and gives the cabinet non-exact kernels.
ColourEngine::ColourEngine (int32_t id) : productId (id)
{
    const auto descriptor = describeColourProduct (id);
    parameterCount = descriptor.count;
    latencyClass = descriptor.traits.latency;
    convolves = descriptor.traits.loadsImpulseResponse;
    curves = curveKernels (fastestEvaluation());
    cabinet.setKernels (*curves, false);
    updateRateCoefficients();
}

// Returns false and changes nothing when curveKernels has no kernels for the requested evaluation;
// the cabinet gets exact kernels only for Evaluation::exact.
bool ColourEngine::setEvaluation (Evaluation evaluation) noexcept
{
    if (const auto* kernels = curveKernels (evaluation))
    {
        curves = kernels;
        caches = {}; // the bias offsets come from the curves
        cabinet.setKernels (*kernels, evaluation == Evaluation::exact);
        return true;
    }
    return false;
}

void ColourEngine::updateRateCoefficients() noexcept
{
    // The shaper runs at 4x; its smoothing corner follows the base rate.
    const double overRate = 4.0 * sampleRate;
    // Smoothing corner: 0.42 times the base rate, rounded through float, at least 5 Hz, capped at
    // 0.45 times the 4x rate; at 48 kHz that is 20160 Hz, well under the 86400 Hz cap.
    const double fos = std::min (0.45 * overRate, std::max (5.0, static_cast<double> (static_cast<float> (0.42 * sampleRate))));
    shaperStageGain = gainFromPole (poleFor (fos, overRate));
    emphasisGain180 = gainFromPole (poleFor (fixedCorner (180.0, sampleRate), sampleRate));

    const auto fixedGain = [this] (double hz) { return gainFromPole (poleFor (fixedCorner (hz, sampleRate), sampleRate)); };
    fixedGain90 = fixedGain (90.0);
    fixedGain120 = fixedGain (120.0);
    fixedGain1500 = fixedGain (1500.0);
    fixedGain2200 = fixedGain (2200.0);
    fixedGain3000 = fixedGain (3000.0);
    fixedGain3500 = fixedGain (3500.0);
    fixedGain6500 = fixedGain (6500.0);

    // Glides set by a time constant rather than a corner: a = exp (-1 / (tc sr)).
    const auto glideGain = [this] (double seconds) { return gainFromPole (std::exp (-1.0 / (seconds * sampleRate))); };
    // At 48 kHz the attack's tc·sr is 288, so the pole is exp(-1/288), about 0.99653.
    envelopeAttackGain = glideGain (0.006);
    envelopeReleaseGain = glideGain (0.18);
    harmonyGlideGain = glideGain (0.02);

    // Times converted to samples; at 48 kHz the room taps fall at 1104, 1488 and 2256 samples, all
    // inside the 4804-sample room line that prepare allocates.
    tapeMillisecond = static_cast<float> (0.001 * sampleRate);
    shifterWindow = 0.04 * sampleRate;
    shifterBase = 0.01 * sampleRate;
    roomTapLeft = 0.023 * sampleRate;
    roomTapRight = 0.031 * sampleRate;
    roomTapLate = 0.047 * sampleRate;
    secondsPerSample = 1.0 / sampleRate;
}

void ColourEngine::prepare (double newSampleRate, int)
{
    voiceRatio[0] = voiceRatio[1] = 1.0f;
    clock = 0.0;
    holdPhase = 0.0;
    voicePhase[0] = voicePhase[1] = 0.0;
    detectedFrequency = 0.0f;
    correctionRatio = 1.0f;
    tapeWrite = 0;
    pitchWrite = 0;
    pitchLinesQuiet = 0;
    tapeLinesQuiet = 0;
    sampleRate = newSampleRate;
    for (int c = 0; c < 2; ++c)
        lowState[c] = bandState[c] = postState[c] = shaperStage1[c] = shaperStage2[c] = 0.0f;
    // Whole samples per 8 kHz step, never below 1: 6 at 48 kHz, 5 at 44.1 kHz.
    decimation = std::max (1, static_cast<int32_t> (sampleRate / 8000.0));
    shifterPhase = 0.0;
    roomWrite = 0;
    envelope = 0.0f;
    hopCounter = 0;
    pitchRing.fill (0.0f);
    ringWrite = 0;
    decimationCounter = 0;

    // Lines hold 0.12 s (tape, pitch) or 0.1 s (room) plus 4 samples; at 48 kHz that is 5764 and
    // 4804. assign also zeroes any previous contents.
    const auto shortLine = static_cast<size_t> (static_cast<int64_t> (0.12 * sampleRate) + 4);
    const auto roomLength = static_cast<size_t> (static_cast<int64_t> (0.1 * sampleRate) + 4);
    for (int c = 0; c < 2; ++c)
    {
        tapeLine[c].assign (shortLine, 0.0f);
        pitchLine[c].assign (shortLine, 0.0f);
        roomLine[c].assign (roomLength, 0.0f);
    }
    cabinet.clear();

    latency = latencySamplesFor (latencyClass, sampleRate);

    // The procedural response is defined at the running rate, so it is rebuilt
    // for every rate; a response handed in from outside is kept.
    if (impulseResponse.empty() || responseIsProcedural)
        buildProceduralCabinet();

    // Must follow the sampleRate assignment, since every coefficient and tap length is derived
    // from it.
    updateRateCoefficients();
    // Corner caches are keyed on the parameter alone, not on the rate.
    caches = {};
}

// While disabled, frame recomputes the rate coefficients and empties the caches on every frame,
// and processFrames never takes a run path.
void ColourEngine::setCachesEnabled (bool enabled) noexcept
{
    cachesEnabled = enabled;
}

// Builds a 256-sample response of two sines under an exponential decay of 1800 per second; at 48
// kHz the last sample is scaled by about exp(-9.6).
void ColourEngine::buildProceduralCabinet()
{
    constexpr int length = 256;
    impulseResponse.assign (length, 0.0f);
    responseIsProcedural = true;
    double magnitudeSum = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const auto t = static_cast<float> (i / sampleRate);
        const double tone = std::sin (15079.644737231007 * t) + 0.35 * std::sin (2638.9378290154264 * t);
        impulseResponse[(size_t) i] = static_cast<float> (tone * std::exp (-1800.0f * t));
        magnitudeSum += std::fabs (impulseResponse[(size_t) i]);
    }
    // The first sample is always sin(0) = 0; the guard keeps the division away from a zero sum.
    // After scaling, the absolute samples sum to 1/0.45, about 2.22.
    if (magnitudeSum > 0.0)
    {
        const auto norm = static_cast<float> (0.45 * magnitudeSum);
        for (auto& h : impulseResponse)
            h /= norm;
    }
    // Non-convolving products keep the response only as data; the cabinet never receives it.
    if (convolves)
        cabinet.setResponse (impulseResponse);
}

// Truncates to maxResponseLength; an empty vector becomes a single unit sample. Marking it
// non-procedural keeps prepare from replacing it at the next rate change.
void ColourEngine::setImpulseResponse (const std::vector<float>& samples)
{
    const size_t kept = std::min (samples.size(), static_cast<size_t> (maxResponseLength));
    if (kept == 0)
        impulseResponse.assign (1, 1.0f);
    else
        impulseResponse.assign (samples.begin(), samples.begin() + static_cast<std::ptrdiff_t> (kept));
    responseIsProcedural = false;
    if (convolves)
        cabinet.setResponse (impulseResponse);
    else
        cabinet.clear();
}

// Xorshift32 step with shifts 13, 17 and 5; the new state is both stored and returned.
uint32_t ColourEngine::nextNoiseState() noexcept
{
    uint32_t s = noiseState;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    noiseState = s;
    return s;
}

double ColourEngine::noiseValue() noexcept
{
    // Maps the 32-bit state to [-1, 1): 0 gives -1 and 2^32-1 gives just under 1.
    return static_cast<double> (nextNoiseState()) * (1.0 / 2147483648.0) - 1.0;
}

auto ColourEngine::coilMantleParts (const float* p) noexcept
{
    // Emphasis and damping are looked up once per call, so the lambdas below capture plain values
    // rather than parameters.
    const auto emphasis = Pair::both (dbAmount (caches.emphasisAmount, p[1]));
    const auto damping = Pair::both (cornerGain (caches.dampingGain, p[2]));
    return shaperParts ([this, emphasis] (Pair dry) noexcept { return dry + emphasis * onePole (lowState, dry, Pair::both (emphasisGain180)); },
                        curves->scaledTanh, compensatedTanh (p[0]),
                        [this, damping] (Pair d) noexcept { return dcBlock (onePole (postState, d, damping)); });
}

QOR_SHAPER_ENTRY_POINTS (CoilMantle, coilMantleParts)

void ColourEngine::clearSignalMemories() noexcept
{
    // Zeroes every filter memory, line, the cabinet, envelope, pitch ring and quiet counters;
    // write positions, phases and the clock are kept, so the lines resume from where they were.
    for (int c = 0; c < 2; ++c)
    {
        lowState[c] = bandState[c] = postState[c] = 0.0f;
        shaperStage1[c] = shaperStage2[c] = shaperLastInput[c] = 0.0f;
        dcLastInput[c] = dcLastOutput[c] = heldSample[c] = 0.0f;
        std::fill (tapeLine[c].begin(), tapeLine[c].end(), 0.0f);
        std::fill (pitchLine[c].begin(), pitchLine[c].end(), 0.0f);
        std::fill (roomLine[c].begin(), roomLine[c].end(), 0.0f);
    }
    cabinet.clear();
    envelope = 0.0f;
    pitchRing.fill (0.0f);
    pitchLinesQuiet = 0;
    tapeLinesQuiet = 0;
}

namespace
{
// Inputs below this magnitude (and finite) cannot overflow any shaper model's
// memories: the largest gains are a few hundred.
constexpr float runInputBound = 1.0e6f;

// Checks every frame with no early exit; NaN and infinities fail the comparison, so the run is
// also known to be finite.
bool withinRunBound (const float* left, const float* right, int count) noexcept
{
    bool within = true;
    for (int i = 0; i < count; ++i)
        within = within & (std::fabs (left[i]) < runInputBound) & (std::fabs (right[i]) < runInputBound);
    return within;
}
} // namespace

// One frame around a model: sanitising, clock, output gain and mix.
template <typename Model>
inline void ColourEngine::frame (float& left, float& right, const float* p, Model&& model) noexcept
{
    // Non-finite input is replaced before the model sees it, so one bad host sample cannot poison
    // the memories.
    Pair dry = Pair::of (left, right);
    if (! bothFinite (dry))
        dry = finiteOrZero (dry);

    if (! cachesEnabled)
    {
        updateRateCoefficients();
        caches = {};
    }

    // Wraps at 1000 seconds, bounding the double clock's magnitude.
    clock += secondsPerSample;
    if (clock > 1000.0)
        clock -= 1000.0;

    Pair wet = model (dry, p);

    // A finite but enormous input can overflow a model's memories; without this
    // the product would stay silent until the host prepares it again.
    if (! bothFinite (wet))
    {
        clearSignalMemories();
        wet = Pair::both (0.0f);
    }

    // The mix is always the last parameter, whatever the product's count.
    const float gain = outputGainOf (p);
    const float mix = p[parameterCount - 1];
    const Pair out = mixedFrame (wet, dry, Pair::both (gain), Pair::both (mix));
    // When the pairwise mix is non-finite, each channel is mixed again with mixedOutput.
    if (bothFinite (out))
    {
        left = out.left();
        right = out.right();
    }
    else
    {
        left = mixedOutput (wet.left(), gain, dry.left(), mix);
        right = mixedOutput (wet.right(), gain, dry.right(), mix);
    }
}

// Calls run (model) with the product's model as a callable on (dry pair, parameters).
template <typename Run>
inline void ColourEngine::withModel (Run&& run) noexcept
{
    using Arrays = ArrayModel;
    // Wraps a member pointer into a callable that forwards to throughArrays with that model.
    const auto arrays = [this] (Arrays model) { return [this, model] (Pair& d, const float* q) { return throughArrays (model, d, q); }; };
    switch (productId)
    {
        case 21: run ([this] (Pair& d, const float* q) { return runOxideStack (d, q); }); break;
        case 22: run ([this] (Pair& d, const float* q) { return runFinalSpool (d, q); }); break;
        case 23: run ([this] (Pair& d, const float* q) { return runPocketHiss (d, q); }); break;
        case 24: run ([this] (Pair& d, const float* q) { return runGlowHearth (d, q); }); break;
        case 25: run ([this] (Pair& d, const float* q) { return runCoilMantle (d, q); }); break;
        case 26: run ([this] (Pair& d, const float* q) { return runMixerPush (d, q); }); break;
        case 27: run ([this] (Pair& d, const float* q) { return runJunctionSnap (d, q); }); break;
        case 28: run ([this] (Pair& d, const float* q) { return runBuzzLoop (d, q); }); break;
        case 29: run ([this] (Pair& d, const float* q) { return runCreaseFurnace (d, q); }); break;
        case 30: run (arrays (&ColourEngine::runGritMill)); break;
        case 49: run (arrays (&ColourEngine::runSingerLantern)); break;
        case 50: run (arrays (&ColourEngine::runPitchSteward)); break;
        case 51: run (arrays (&ColourEngine::runChoraleTower)); break;
        case 52: run ([this] (Pair& d, const float* q) { return runRiffKiln (d, q); }); break;
        case 53: run ([this] (Pair& d, const float* q) { return runSpeakerDen (d, q); }); break;
        case 54: run ([this] (Pair& d, const float* q) { return runLowAnvil (d, q); }); break;
        // Unknown products pass the sanitised input through unchanged; frame still applies gain
        // and mix.
        default: run ([] (Pair& d, const float*) { return d; }); break;
    }
}

void ColourEngine::processSample (float& left, float& right, const float* p) noexcept
{
    withModel ([&] (auto&& model) { frame (left, right, p, model); });
}

// The same frames as processSample would give, one after another, with the
// choice of model made once for the run.
void ColourEngine::processFrames (float* left, float* right, int count, const float* p) noexcept
{
    // Run paths need caches on and every input sample finite and under 1e6. Products 51 and 53 can
    // decline (53 does before its room lines exist) and then fall through to the per-frame path.
    if (cachesEnabled && withinRunBound (left, right, count))
        switch (productId)
        {
            case 22: runFinalSpoolFrames (left, right, count, p); return;
            case 24: runGlowHearthFrames (left, right, count, p); return;
            case 25: runCoilMantleFrames (left, right, count, p); return;
            case 26: runMixerPushFrames (left, right, count, p); return;
            case 27: runJunctionSnapFrames (left, right, count, p); return;
            case 28: runBuzzLoopFrames (left, right, count, p); return;
            case 29: runCreaseFurnaceFrames (left, right, count, p); return;
            case 51:
                if (runChoraleTowerFrames (left, right, count, p))
                    return;
                break;
            case 53:
                if (runSpeakerDenFrames (left, right, count, p))
                    return;
                break;
            case 52: runRiffKilnFrames (left, right, count, p); return;
            case 54: runLowAnvilFrames (left, right, count, p); return;
            default: break;
        }
    // Dispatch on productId happens once here; each frame then goes through the same frame wrapper
    // as processSample.
    withModel ([&] (auto&& model) {
        for (int i = 0; i < count; ++i)
            frame (left[i], right[i], p, model);
    });
}

} // namespace qorsuite
