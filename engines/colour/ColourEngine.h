#pragma once

#include "core/Catalog.h"
#include "engines/Engine.h"
#include "engines/colour/Convolver.h"
#include "engines/colour/OnePole.h"
#include "engines/colour/OversampledShaper.h"
#include "engines/colour/Pair.h"
#include "engines/colour/PitchAnalysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qorsuite
{

// A shaper model's frame and run entry points, from its parts at fixed controls.
#define QOR_SHAPER_ENTRY_POINTS(Name, parts)                                                  \
    colour::Pair ColourEngine::run##Name (colour::Pair dry, const float* p) noexcept        \
    {                                                                                        \
        return runShaper (dry, parts (p));                                                   \
    }                                                                                        \
    void ColourEngine::run##Name##Frames (float* left, float* right, int count, const float* p) noexcept \
    {                                                                                        \
        shaperRun (left, right, count, p, parts (p));                                        \
    }

// One object for every colour product; the product ID picks the model per sample.
class ColourEngine
{
public:
    static constexpr int maxResponseLength = maxImpulseResponseLength;
    static constexpr int pitchRingLength = colour::pitchRingSize;
    static constexpr Operations operations = [] {
        Operations o;
        o.latency = true;
        o.impulseResponse = true;
        o.frames = true;
        return o;
    }();

    explicit ColourEngine (int32_t productId);

    void prepare (double sampleRate, int maximumBlockSize);
    void processSample (float& left, float& right, const float* parameters) noexcept;
    // A run of frames with the same parameters throughout.
    void processFrames (float* left, float* right, int count, const float* parameters) noexcept;
    int latencySamples() const noexcept { return latency; }
    void setImpulseResponse (const std::vector<float>& samples);
    // With caches off every cached value, rate-derived ones included, is
    // derived again every sample; outputs must not change by a bit.
    void setCachesEnabled (bool enabled) noexcept;
    // Which evaluation of the curves runs (the fastest the processor has, unless
    // told otherwise); false, and no change, when that one is not available.
    bool setEvaluation (colour::Evaluation evaluation) noexcept;

    // Read-only views for tests and the editor.
    int32_t product() const noexcept { return productId; }
    int parameters() const noexcept { return parameterCount; }
    double rate() const noexcept { return sampleRate; }
    int32_t decimationFactor() const noexcept { return decimation; }
    const std::vector<float>& response() const noexcept { return impulseResponse; }
    size_t tapeLineLength() const noexcept { return tapeLine[0].size(); }
    size_t pitchLineLength() const noexcept { return pitchLine[0].size(); }
    size_t roomLineLength() const noexcept { return roomLine[0].size(); }
    double clockSeconds() const noexcept { return clock; }
    float detectedPitch() const noexcept { return detectedFrequency; }
    float pitchCorrection() const noexcept { return correctionRatio; }
    float harmonyRatio (int voice) const noexcept { return voiceRatio[voice & 1]; }
    uint32_t nextNoiseState() noexcept;
    double noiseValue() noexcept;

private:
    // Each model takes the sanitised input pair and returns its wet pair; the
    // delaying models also replace dry by their aligned read. The models that
    // work channel by channel on arrays go through throughArrays.
    colour::Pair runOxideStack (colour::Pair& dry, const float* p) noexcept;
    colour::Pair runFinalSpool (colour::Pair dry, const float* p) noexcept;
    colour::Pair runPocketHiss (colour::Pair& dry, const float* p) noexcept;
    colour::Pair runGlowHearth (colour::Pair dry, const float* p) noexcept;
    colour::Pair runCoilMantle (colour::Pair dry, const float* p) noexcept;
    colour::Pair runMixerPush (colour::Pair dry, const float* p) noexcept;
    colour::Pair runJunctionSnap (colour::Pair dry, const float* p) noexcept;
    colour::Pair runBuzzLoop (colour::Pair dry, const float* p) noexcept;
    colour::Pair runCreaseFurnace (colour::Pair dry, const float* p) noexcept;
    colour::Pair runRiffKiln (colour::Pair dry, const float* p) noexcept;
    colour::Pair runLowAnvil (colour::Pair dry, const float* p) noexcept;
    colour::Pair runSpeakerDen (colour::Pair dry, const float* p) noexcept;
    colour::Pair speakerDenFrame (const double* convolved, colour::Pair lowCut, colour::Pair highCut, colour::Pair room, colour::Pair& low,
                                  colour::Pair& high) noexcept;
    void speakerDenRow (const double* const* convolved, int count, colour::Pair lowCut, colour::Pair highCut, colour::Pair room,
                        colour::Pair& low, colour::Pair& high, colour::Pair* wet) noexcept;
    bool runSpeakerDenFrames (float* left, float* right, int count, const float* p) noexcept;

    // Wet and dry near the ends of the float range overflow the single-precision
    // sum even where the mixed result fits (at mix 0 it is the dry sample); only
    // then is it recomputed in double, so ordinary output keeps its exact value.
    static float mixedOutput (float wet, float gain, float dry, float mix) noexcept
    {
        const float out = (wet * gain - dry) * mix + dry;
        if (std::isfinite (out))
            return out;
        return static_cast<float> ((static_cast<double> (wet) * gain - dry) * mix + dry);
    }

    // The shaper models' parts at fixed controls, and their runs of frames.
    auto finalSpoolParts (const float* p) noexcept;
    auto glowHearthParts (const float* p) noexcept;
    auto coilMantleParts (const float* p) noexcept;
    auto mixerPushParts (const float* p) noexcept;
    auto junctionSnapParts (const float* p) noexcept;
    auto buzzLoopParts (const float* p) noexcept;
    auto creaseFurnaceParts (const float* p) noexcept;
    auto riffKilnParts (const float* p) noexcept;
    auto lowAnvilParts (const float* p) noexcept;
    void runFinalSpoolFrames (float* left, float* right, int count, const float* p) noexcept;
    void runGlowHearthFrames (float* left, float* right, int count, const float* p) noexcept;
    void runCoilMantleFrames (float* left, float* right, int count, const float* p) noexcept;
    void runMixerPushFrames (float* left, float* right, int count, const float* p) noexcept;
    void runJunctionSnapFrames (float* left, float* right, int count, const float* p) noexcept;
    void runBuzzLoopFrames (float* left, float* right, int count, const float* p) noexcept;
    void runCreaseFurnaceFrames (float* left, float* right, int count, const float* p) noexcept;
    void runRiffKilnFrames (float* left, float* right, int count, const float* p) noexcept;
    void runLowAnvilFrames (float* left, float* right, int count, const float* p) noexcept;
    void runGritMill (float* dry, float* wet, const float* p) noexcept;
    void runSingerLantern (float* dry, float* wet, const float* p) noexcept;
    void runPitchSteward (float* dry, float* wet, const float* p) noexcept;
    void runChoraleTower (float* dry, float* wet, const float* p) noexcept;
    bool runChoraleTowerFrames (float* left, float* right, int count, const float* p) noexcept;
    void moveHarmonyVoices (float note, const float* p, double* phases = nullptr) noexcept;
    void harmonyFrame (const double* phases, const double* fades, bool heard, float crossfeed, float* dry, float* wet) const noexcept;


    template <typename Model>
    void frame (float& left, float& right, const float* p, Model&& model) noexcept;
    template <typename Run>
    void withModel (Run&& run) noexcept;

    using ArrayModel = void (ColourEngine::*) (float*, float*, const float*) noexcept;
    colour::Pair throughArrays (ArrayModel model, colour::Pair& dry, const float* p) noexcept
    {
        float d[2] { dry.left(), dry.right() };
        float w[2] { d[0], d[1] };
        (this->*model) (d, w, p);
        dry = colour::Pair::of (d[0], d[1]);
        return colour::Pair::of (w[0], w[1]);
    }

    // Tape transport shared by 21 and 23: writes the input, returns the
    // modulated read and replaces dry by the read at the latency.
    float tapeTransport (int channel, float& dry, float depth, float wow, float flutter) noexcept;
    // Both channels' transports for one frame: the played reads, dry replaced
    // by the reads at the latency.
    colour::Pair playTape (colour::Pair& dry, float depth) noexcept;
    colour::Pair toneStack (colour::Pair x, float lowCornerGain, float bass, float mid, float treble) noexcept;
    // Detector steps shared by 50 and 51; returns the detected note (60 without pitch).
    float trackPitch (float left, float right) noexcept;
    colour::Pair shiftedReads (double phase, double fade) const noexcept;
    colour::Pair alignedDry() const noexcept;

    // A shaper model at fixed controls: a step before the curve, the curve with
    // its settings, a step after.
    template <typename Pre, typename Post>
    struct ShaperParts
    {
        Pre pre;
        colour::CurveKernels::Curve curve;
        colour::CurveSettings settings;
        Post post;
        // The curve over a row of batches at once, where that pays (null elsewhere).
        colour::CurveKernels::Rows rows = nullptr;
    };

    template <typename Pre, typename Post>
    static ShaperParts<Pre, Post> shaperParts (Pre pre, colour::CurveKernels::Curve curve, const colour::CurveSettings& settings, Post post,
                                               colour::CurveKernels::Rows rows = nullptr) noexcept
    {
        return { pre, curve, settings, post, rows };
    }

    template <typename Parts>
    colour::Pair runShaper (colour::Pair dry, const Parts& m) noexcept
    {
        return m.post (shape (m.pre (dry), m.curve, m.settings));
    }

    // A run at fixed controls: the curve inputs of a stretch of frames first,
    // then the curves, the smoothing, the step after and the output stage
    // frame by frame. Per
    // channel the arithmetic and its order are those of frame by frame; the
    // caller keeps inputs within runInputBound, so no memory can overflow and
    // no frame has to clear them.
    //
    // Silence into a model at rest changes nothing: once a frame of zeros
    // leaves every memory as it found it, each further frame of zeros gives
    // that frame's output again, so only the clock moves. Where a stretch
    // would start on zeros, one frame is run alone to find out.
    static constexpr int shaperStretchLength = 32;

    // The output gain of controls p (their second-to-last row).
    float outputGainOf (const float* p) noexcept
    {
        return caches.outputGain.get (p[parameterCount - 2], [] (float dB) { return colour::decibelsToGain (dB); });
    }

    // The output stage: the wet frame at the output gain, mixed into the dry one.
    static colour::Pair mixedFrame (colour::Pair wet, colour::Pair dry, colour::Pair gain, colour::Pair mix) noexcept
    {
        return (wet * gain - dry) * mix + dry;
    }

    template <typename Parts>
    void shaperRun (float* left, float* right, int count, const float* p, const Parts& m) noexcept
    {
        const float gain = outputGainOf (p);
        const auto gainPair = colour::Pair::both (gain), mixPair = colour::Pair::both (p[parameterCount - 1]);
        bool resting = false, checkRest = true;
        float restLeft = 0.0f, restRight = 0.0f;
        for (int start = 0; start < count;)
        {
            if (isZeroFrame (left[start], right[start]))
            {
                if (resting)
                {
                    advanceClock();
                    left[start] = restLeft;
                    right[start] = restRight;
                    ++start;
                    continue;
                }
                if (checkRest)
                {
                    const auto before = shaperMemories();
                    shaperStretch (left + start, right + start, 1, gainPair, mixPair, m);
                    resting = before == shaperMemories();
                    restLeft = left[start];
                    restRight = right[start];
                    checkRest = false;
                    ++start;
                    continue;
                }
            }
            const int n = std::min (shaperStretchLength, count - start);
            shaperStretch (left + start, right + start, n, gainPair, mixPair, m);
            resting = false;
            checkRest = true;
            start += n;
        }
    }

    static bool isZeroFrame (float left, float right) noexcept
    {
        uint32_t l, r;
        std::memcpy (&l, &left, sizeof l);
        std::memcpy (&r, &right, sizeof r);
        return (l | r) == 0;
    }

    void advanceClock() noexcept
    {
        clock += secondsPerSample;
        if (clock > 1000.0)
            clock -= 1000.0;
    }

    // Every memory a shaper model's frame reads or writes, as bits.
    std::array<uint32_t, 16> shaperMemories() const noexcept
    {
        std::array<uint32_t, 16> bits;
        const float* memories[] { lowState, bandState, postState, shaperStage1, shaperStage2, shaperLastInput, dcLastInput, dcLastOutput };
        for (size_t k = 0; k < 8; ++k)
            std::memcpy (bits.data() + 2 * k, memories[k], 2 * sizeof (float));
        return bits;
    }

    // Up to shaperStretchLength frames of a run (see shaperRun).
    template <typename Parts>
    void shaperStretch (float* left, float* right, int n, colour::Pair gainPair, colour::Pair mixPair, const Parts& m) noexcept
    {
        alignas (16) float u[shaperStretchLength * colour::curveBatch];
        alignas (16) float v[shaperStretchLength * colour::curveBatch];
        colour::Pair dry[shaperStretchLength];
        for (int i = 0; i < n; ++i)
        {
            dry[i] = colour::Pair::of (left[i], right[i]);
            advanceClock();
            colour::interpolateStereo (shaperLastInput, m.pre (dry[i]), u + i * colour::curveBatch);
        }
        // Each frame's curve is evaluated while the one before is smoothed:
        // the smoothing waits on itself from step to step, the curves on
        // nothing, so the processor fills the smoothing's waits with a curve.
        // A curve of several stages, each waiting on the last, goes over the
        // whole stretch first instead, a stage at a time.
        if (m.rows != nullptr)
            m.rows (u, v, n, m.settings);
        else
            m.curve (u, v, m.settings);
        for (int i = 0; i < n; ++i)
        {
            if (m.rows == nullptr && i + 1 < n)
                m.curve (u + (i + 1) * colour::curveBatch, v + (i + 1) * colour::curveBatch, m.settings);
            const colour::Pair wet = m.post (colour::smoothStages (shaperStage1, shaperStage2, v + i * colour::curveBatch, shaperStageGain));
            const colour::Pair out = mixedFrame (wet, dry[i], gainPair, mixPair);
            left[i] = out.left();
            right[i] = out.right();
        }
    }

    // Both channels through their 4x shapers with one curve.
    colour::Pair shape (colour::Pair in, colour::CurveKernels::Curve curve, const colour::CurveSettings& settings) noexcept
    {
        return colour::shapeStereo (shaperStage1, shaperStage2, shaperLastInput, in, shaperStageGain, curve, settings);
    }

    // g = 10^(dB/20) and sqrt (g): the curves' drive and their compensation.
    float driveFor (float driveDb) noexcept { return dbGain (caches.driveGain, driveDb); }
    float rootOf (float g) noexcept { return caches.driveRoot.get (g, [] (float v) { return std::sqrt (v); }); }

    // tanh evaluated as the curves evaluate it, so a curve minus its own value at zero is exactly 0 there.
    float curveTanh (float x) const noexcept
    {
        float y;
        curves->tanh (&x, &y, 1);
        return y;
    }

    // tanh (g u) / sqrt (g): half the drive in dB as small-signal gain, ceiling 1 / sqrt (g).
    colour::CurveSettings compensatedTanh (float driveDb) noexcept
    {
        colour::CurveSettings s;
        s.gain = driveFor (driveDb);
        s.divisor = rootOf (s.gain);
        return s;
    }

    colour::Pair dcBlock (colour::Pair x) noexcept
    {
        const auto out = (x - colour::Pair::load (dcLastInput)) + colour::Pair::both (0.995f) * colour::Pair::load (dcLastOutput);
        x.store (dcLastInput);
        out.store (dcLastOutput);
        return out;
    }

    float cornerGain (colour::CachedValue<float, float>& cache, float hz) noexcept
    {
        return cache.get (hz, [this] (float v) { return colour::gainFromPole (colour::poleFor (colour::parameterCorner (v, sampleRate), sampleRate)); });
    }

    static float dbGain (colour::CachedValue<float, float>& cache, float dB) noexcept
    {
        return cache.get (dB, [] (float v) { return colour::decibelsToGain (v); });
    }

    // 10^(dB/20) - 1: the amount of a band added on top of the full signal.
    static float dbAmount (colour::CachedValue<float, float>& cache, float dB) noexcept
    {
        return cache.get (dB, [] (float v) { return colour::decibelsToGain (v) - 1.0f; });
    }

    void buildProceduralCabinet();
    void clearSignalMemories() noexcept;
    void updateRateCoefficients() noexcept;

    int32_t productId;
    int32_t parameterCount;
    LatencyClass latencyClass;
    bool convolves = false;
    double sampleRate = 48000.0;

    float lowState[2] {};
    float bandState[2] {};
    float postState[2] {};
    float shaperStage1[2] {};
    float shaperStage2[2] {};
    float shaperLastInput[2] {};
    float dcLastInput[2] {};
    float dcLastOutput[2] {};
    float heldSample[2] {};

    double clock = 0.0;
    double holdPhase = 0.0;
    uint32_t noiseState = 73919u;

    std::vector<float> tapeLine[2];
    std::vector<float> pitchLine[2];
    std::vector<float> roomLine[2];
    uint64_t tapeWrite = 0;
    uint64_t pitchWrite = 0;
    uint64_t roomWrite = 0;
    // Frames in a row written to the pitch (tape) lines as +0 on both sides;
    // from a line's length on, every read of them is +0.
    size_t pitchLinesQuiet = 0;
    size_t tapeLinesQuiet = 0;

    float envelope = 0.0f;
    std::array<float, pitchRingLength> pitchRing {};
    int32_t ringWrite = 0;
    int32_t decimationCounter = 0;
    int32_t hopCounter = 0;
    int32_t decimation = 6;
    float detectedFrequency = 0.0f;
    float correctionRatio = 1.0f;
    double shifterPhase = 0.0;
    double voicePhase[2] {};
    float voiceRatio[2] { 1.0f, 1.0f };

    int32_t latency = 0;
    std::vector<float> impulseResponse;
    bool responseIsProcedural = false;
    colour::Convolver cabinet;

    // Derived from the sample rate alone; recomputed by prepare.
    double secondsPerSample = 1.0 / 48000.0;
    float shaperStageGain = 0.0f;
    float emphasisGain180 = 0.0f;
    float fixedGain90 = 0.0f, fixedGain120 = 0.0f, fixedGain1500 = 0.0f, fixedGain2200 = 0.0f;
    float fixedGain3000 = 0.0f, fixedGain3500 = 0.0f, fixedGain6500 = 0.0f;
    float tapeMillisecond = 0.0f;                  // float (0.001 sr)
    float envelopeAttackGain = 0.0f, envelopeReleaseGain = 0.0f;
    float harmonyGlideGain = 0.0f;                 // 20 ms ratio smoothing
    double shifterWindow = 0.0, shifterBase = 0.0; // W = 0.04 sr, B = 0.01 sr
    double roomTapLeft = 0.0, roomTapRight = 0.0, roomTapLate = 0.0;

    // Derived from parameters; reused only while the parameter's bits are
    // unchanged. Kept in one record so that clearing it reaches every cache.
    struct ParameterCaches
    {
        colour::CachedValue<float, float> driveGain;      // g
        colour::CachedValue<float, float> driveRoot;      // sqrt (g)
        colour::CachedValue<float, float> emphasisAmount; // 10^(dB/20) - 1
        colour::CachedValue<float, float> dampingGain;    // 1 - a
        colour::CachedValue<float, float> outputGain;
        colour::CachedValue<float, float> biasOffset;     // the curve's value at zero input
        colour::CachedValue<float, float> inputGain;
        colour::CachedValue<float, float> bandAmount[3];  // 10^(dB/20) - 1 of up to three bands
        colour::CachedValue<float, float> bandGain[3];    // 10^(dB/20) of the tone-stack bands
        colour::CachedValue<float, float> toneGain;       // 1 - a of a parameter-driven corner
        colour::CachedValue<float, float> secondToneGain;
        colour::CachedValue<float, float> retuneGain;     // 1 - a of the retune glide
        colour::CachedValue<float, float> detectedNote;   // fractional MIDI note of the detected pitch
        // Ratio targets of the shifters, keyed on (note or interval, detected note, key, scale).
        colour::CachedValue<std::array<float, 4>, float> ratioTarget[2];
    };
    ParameterCaches caches;
    bool cachesEnabled = true;
    const colour::CurveKernels* curves = nullptr;
};

} // namespace qorsuite
