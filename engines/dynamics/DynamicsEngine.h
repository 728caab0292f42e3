#pragma once

#include "core/Catalog.h"
#include "engines/Engine.h"
#include "engines/dynamics/BiquadSection.h"
#include "engines/dynamics/Decibels.h"
#include "engines/dynamics/EnvelopeFollower.h"
#include "engines/dynamics/EqualiserCascade.h"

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
    float meterValue (int index) const noexcept;
    int latencySamples() const noexcept { return latency; }
    float reductionValue() const noexcept;

    // With caches off every cached design and coefficient is recomputed on
    // every sample; the output must not change by a single bit.
    void setCachesEnabled (bool enabled) noexcept { cachesEnabled = enabled; }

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
    // What a model hands back to the frame: the wet pair, the mix fraction
    // and the gain reduction in dB.
    struct Wet
    {
        float left = 0.0f, right = 0.0f;
        float mix = 1.0f;
        float reduction = 0.0f;
    };

    struct StereoFrame
    {
        float left = 0.0f, right = 0.0f;
    };

    // Compressors.
    Wet runFalconGrip (const float* p, float L, float R) noexcept;
    Wet runHarborBus (const float* p, float L, float R) noexcept;
    Wet runIvoryArc (const float* p, float L, float R) noexcept;
    Wet runTwinHammer (const float* p, float L, float R, float x) noexcept;
    // Transient shaper and gate.
    Wet runStrikeCarver (const float* p, float L, float R, float x) noexcept;
    Wet runLatchKeeper (const float* p, float L, float R, float x) noexcept;
    // Split-band products.
    Wet runHushWarden (const float* p, float L, float R) noexcept;
    Wet runDeltaTiers (const float* p, float L, float R) noexcept;
    // The limiter writes its delayed, limited output itself.
    void runSummitBastion (const float* p, float& left, float& right, float L, float R, float x) noexcept;
    // Equalisers (Willow Curve to Fader Row share one cascade runner) and filters.
    Wet runEqualiser (const float* p, float L, float R) noexcept;
    Wet runTidalQuartet (const float* p, float L, float R) noexcept;
    Wet runPrismAxis (const float* p, float L, float R) noexcept;
    Wet runVortexHowl (const float* p, float L, float R, float x) noexcept;
    Wet runMouthDrift (const float* p, float L, float R) noexcept;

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

    // Designs sections 2k and 2k + 1 alike and filters the pair through them in place.
    void processBand (int k, SectionType type, double frequency, double q, double gainDb, float& left, float& right) noexcept
    {
        designPair (2 * k, type, frequency, q, gainDb);
        left = static_cast<float> (sections[2 * k].process (left));
        right = static_cast<float> (sections[2 * k + 1].process (right));
    }
    void envelopeStep (int slot, float target, double attackMs, double releaseMs) noexcept
    {
        dynamics::envelopeStep (envelope[slot], target, attackMs, releaseMs, followerTimes[slot], sampleRate, cachesEnabled);
    }
    float gain (int cache, float decibels) noexcept { return gainCaches[cache].get (decibels, cachesEnabled); }
    // Whether a follower value is certainly below a level (no logarithm taken).
    bool certainlyBelow (int cache, float value, float decibels) noexcept { return levelCaches[cache].below (value, decibels, cachesEnabled); }
    bool certainlyAbove (int cache, float value, float decibels) noexcept { return levelCaches[cache].above (value, decibels, cachesEnabled); }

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

    // The limiter's ring position, writeCounter modulo the ring length, kept
    // so that no sample pays for a 64-bit division.
    uint64_t ringPosition = 0;

    // The catalog rows in the shape the per-sample clamp wants.
    int32_t rowCount = 0;
    float rowMinimum[maxRows] {}, rowMaximum[maxRows] {}, rowDefault[maxRows] {};

    // Values derived from controls and the rate, reused while their inputs keep their bits.
    bool cachesEnabled = true;
    dynamics::FollowerTimes followerTimes[4];
    dynamics::FollowerTimes gainTimes;
    dynamics::CachedGain gainCaches[8];
    dynamics::CachedLevel levelCaches[4];
    float lookaheadMs = -1.0f; // the limiter's lookahead control and its length in samples
    uint64_t lookaheadSamples = 1;
    struct CachedCorner
    {
        float hz = -1.0f;
        double rate = -1.0;
        float coefficient = 0.0f;
    } crossoverCorner[2];
    dynamics::SteadyControls steady;
};

} // namespace qorsuite
