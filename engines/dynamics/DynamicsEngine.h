#pragma once

#include "core/Catalog.h"
#include "engines/Engine.h"
#include "engines/dynamics/BiquadSection.h"
#include "engines/dynamics/Decibels.h"
#include "engines/dynamics/EnvelopeFollower.h"
#include "engines/dynamics/EqualiserCascade.h"
#include "engines/dynamics/LevelMath.h"
#include "engines/dynamics/SectionRuns.h"

#include <cstdint>
#include <vector>

namespace qorsuite
{

// One object for every dynamics, equaliser and filter product; the product ID
// picks the model per sample.
class DynamicsEngine
{
public:
    using SectionType = dynamics::SectionType;
    using BiquadSection = dynamics::BiquadSection;

    static constexpr int sectionCount = 32;
    static constexpr int maxRows = ProductDescriptor::maxRows;
    static constexpr Operations operations = [] {
        Operations o;
        o.meters = true;
        o.latency = true;
        o.reduction = true;
        o.frames = true;
        return o;
    }();

    // Input samples beyond +120 dBFS carry no audio: they are treated like NaN,
    // so a corrupt burst cannot load the followers for seconds after it ends.
    static constexpr float largestInput = 1.0e6f;
    // Rates outside this range fall back to 44100 Hz.
    static constexpr double lowestRate = 8000.0;
    static constexpr double highestRate = 1.0e6;

    explicit DynamicsEngine (int32_t productId);

    void prepare (double sampleRate, int maximumBlockSize);
    void processSample (float& left, float& right, const float* parameters) noexcept;
    // A run of frames with the same parameters: the bits of processSample frame
    // by frame, with the work that stands for the run done once.
    void processFrames (float* left, float* right, int count, const float* parameters) noexcept;
    float meterValue (int index) const noexcept;
    int latencySamples() const noexcept { return latency; }
    float reductionValue() const noexcept;

    // With caches off every cached design and coefficient is recomputed on
    // every sample; the output must not change by a single bit.
    void setCachesEnabled (bool enabled) noexcept { cachesEnabled = enabled; }

    // Which evaluation of the compressors' level functions runs (the fastest
    // the processor has, unless a test asks for another); false, and nothing
    // changes, when that one is not available here.
    bool setEvaluation (Evaluation evaluation) noexcept;

    // Read-only views for tests and the editor.
    int32_t product() const noexcept { return productId; }
    double rate() const noexcept { return sampleRate; }
    const ProductDescriptor& productDescriptor() const noexcept { return descriptor; }
    const BiquadSection& section (int index) const noexcept { return sections[index & (sectionCount - 1)]; }
    float envelopeValue (int slot) const noexcept { return envelope[slot & 3]; }
    float gainValue() const noexcept { return smoothedGain; }
    bool gateIsOpen() const noexcept { return gateOpen; }
    int32_t holdRemaining() const noexcept { return holdCounter; }
    uint64_t samplesWritten() const noexcept { return writeCounter; }
    uint64_t leafCount() const noexcept { return treeLeaves; }
    size_t ringLength() const noexcept { return delayLine.size(); }
    size_t treeLength() const noexcept { return peakTree.size(); }

private:
    // Frames a model processes at once; sizes the scratch rows below.
    static constexpr int chunkLength = 512;
    // Frames whose level functions a compressor evaluates as one row.
    static constexpr int rowLength = 64;

    struct StereoFrame
    {
        float left = 0.0f, right = 0.0f;
    };

    // Every model takes a run of frames with the same clamped parameters p: the
    // samples arrive sanitised and leave as the frame's output, mixed with the
    // dry input; the model leaves `reduction` as its last frame set it.
    void runModel (const float* p, float* left, float* right, int count) noexcept;
    void runPassThrough (float* left, float* right, int count) noexcept;
    // Compressors.
    void runFalconGrip (const float* p, float* left, float* right, int count) noexcept;
    // A row's gains, dbToGain (offsetDb - reduction), from its detector levels:
    // `reduce` takes a level in dB to its reduction, which is exactly 0 at or
    // below `quiet` (and for a row that is never `loud`). Returns the last
    // frame's reduction.
    template <typename Reduce>
    float rowGains (const float* detected, int n, float quiet, bool loud, float offsetDb, Reduce&& reduce, float* gains) noexcept
    {
        if (! loud)
        {
            levels->dbToGain (&offsetDb, gains, 1);
            std::fill (gains + 1, gains + n, gains[0]);
            return 0.0f;
        }
        float decibels[rowLength];
        levels->levelDb (detected, decibels, n);
        float reductionDb = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            reductionDb = detected[i] <= quiet ? 0.0f : reduce (decibels[i]);
            decibels[i] = offsetDb - reductionDb;
        }
        levels->dbToGain (decibels, gains, n);
        return reductionDb;
    }
    void runHarborBus (const float* p, float* left, float* right, int count) noexcept;
    void runIvoryArc (const float* p, float* left, float* right, int count) noexcept;
    void runTwinHammer (const float* p, float* left, float* right, int count) noexcept;
    // Transient shaper and gate.
    void runStrikeCarver (const float* p, float* left, float* right, int count) noexcept;
    void runLatchKeeper (const float* p, float* left, float* right, int count) noexcept;
    // Split-band products.
    void runHushWarden (const float* p, float* left, float* right, int count) noexcept;
    void runDeltaTiers (const float* p, float* left, float* right, int count) noexcept;
    // The limiter; its gain reduction is derived from smoothedGain when read.
    struct LimiterRun;
    void runSummitBastion (const float* p, float* left, float* right, int count) noexcept;
    void runSummitBastionFrames (const LimiterRun& run, float* left, float* right, int count) noexcept;
    void runSummitBastionChunk (const LimiterRun& run, float* left, float* right, int count) noexcept;
    void limitFrame (const LimiterRun& run, float windowPeak, float delayedLeft, float delayedRight, float& left,
                     float& right) noexcept;
    void limitChunk (const LimiterRun& run, float* peaks, float* gains, const float* delayedLeft, const float* delayedRight, float* left,
                     float* right, int count) noexcept;
    // Equalisers (Willow Curve to Fader Row share one cascade runner) and filters.
    void runEqualiser (const float* p, float* left, float* right, int count) noexcept;
    void runTidalQuartet (const float* p, float* left, float* right, int count) noexcept;
    void runPrismAxis (const float* p, float* left, float* right, int count) noexcept;
    void runVortexHowl (const float* p, float* left, float* right, int count) noexcept;
    void runMouthDrift (const float* p, float* left, float* right, int count) noexcept;

    // The frame's last step: the wet sample mixed into the dry one.
    static float mixed (float dry, float wet, float mix) noexcept { return dry + (wet - dry) * mix; }
    static float positive (float decibels) noexcept { return decibels > 0.0f ? decibels : 0.0f; }

    // Designs section i, honouring the cache switch.
    void designSection (int index, SectionType type, double frequency, double q, double gainDb) noexcept
    {
        auto& section = sections[index];
        if (! cachesEnabled)
            section.forgetDesign();
        section.design (type, frequency, q, gainDb, sampleRate);
    }

    // Designs sections i and i + 1 with the same inputs; the second takes the
    // first one's coefficients instead of computing them again.
    void designPair (int first, SectionType type, double frequency, double q, double gainDb) noexcept
    {
        designSection (first, type, frequency, q, gainDb);
        auto& second = sections[first + 1];
        if (! cachesEnabled)
            designSection (first + 1, type, frequency, q, gainDb);
        else if (! second.sameDesignAs (sections[first]))
            second.copyDesign (sections[first]);
    }

    // The coefficients of follower `slot` for a run of `count` frames.
    dynamics::FollowerRun follower (int slot, double attackMs, double releaseMs, int count) noexcept
    {
        return { followerTimes[slot], attackMs, releaseMs, sampleRate, cachesEnabled, count };
    }
    float gain (int cache, float decibels) noexcept { return gainCaches[cache].get (decibels, cachesEnabled); }
    // Amplitudes for a run of `count` frames: a follower at or below belowLimit
    // is certainly below the level and one at or above aboveLimit certainly at or
    // above it, with no logarithm taken; NaN, which no comparison passes, when
    // the amplitude is not known.
    float belowLimit (int cache, float decibels, int count) noexcept { return levelCaches[cache].belowLimit (decibels, cachesEnabled, count > 1); }
    float aboveLimit (int cache, float decibels, int count) noexcept { return levelCaches[cache].aboveLimit (decibels, cachesEnabled, count > 1); }

    void clearSignalMemories() noexcept;

    int32_t productId;
    ProductDescriptor descriptor;
    double sampleRate = 44100.0;
    double lfoPhase = 0.0;
    int32_t latency = 0;
    int32_t holdCounter = 0;
    bool gateOpen = false;
    uint64_t writeCounter = 0;
    float reduction = 0.0f;
    float feedbackLevel = 0.0f;
    float bandGain[4] {};
    BiquadSection sections[sectionCount];
    float envelope[4] {};
    float smoothedGain = 1.0f;
    float crossoverState[4] {};
    double ladderState[2][4] {};
    float previousInput[2] {};
    double smoothedOutput[2] {};
    std::vector<StereoFrame> delayLine;
    std::vector<float> peakTree;
    uint64_t treeLeaves = 1;
    // The limiter's rows for a chunk of frames: the peaks its lookahead windows
    // cover, oldest first, and the running maxima that find each window's peak.
    std::vector<float> windowValues, windowPrefix, windowSuffix;

    // Per-frame rows a model fills for a chunk before it finishes the chunk.
    float scratch[4][chunkLength] {};

    // The limiter's ring position, writeCounter modulo the ring length, kept
    // so that no sample pays for a 64-bit division.
    uint64_t ringPosition = 0;

    // The catalog rows in the shape the per-sample clamp wants.
    int32_t rowCount = 0;
    float rowMinimum[maxRows] {}, rowMaximum[maxRows] {}, rowDefault[maxRows] {};

    // Values derived from controls and the rate, reused while their inputs keep their bits.
    bool cachesEnabled = true;
    const dynamics::LevelKernels* levels = dynamics::levelKernels (dynamics::fastestEvaluation());
    dynamics::FollowerTimes followerTimes[4];
    dynamics::FollowerTimes gainTimes;
    dynamics::CachedGain gainCaches[8];
    dynamics::CachedLevel levelCaches[5];
    float lookaheadMs = -1.0f; // the limiter's lookahead control and its length in samples
    uint64_t lookaheadSamples = 1;
    struct CachedCorner
    {
        float hz = -1.0f;
        double rate = -1.0;
        float coefficient = 0.0f;
    } crossoverCorner[2];
    dynamics::SteadyControls steady;
    // Vortex Howl's ladder coefficients and the cutoff and resonance they were made for.
    struct CachedLadder
    {
        double cutoff = -1.0, rate = -1.0;
        float resonance = -1.0f;
        double g = 0.0, G = 0.0, G2 = 0.0, G3 = 0.0, feedback = 0.0, loopDenominator = 1.0;
    } ladder;
};

} // namespace qorsuite
