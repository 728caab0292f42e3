#pragma once

#include "core/Catalog.h"
#include "engines/Engine.h"
#include "engines/instrument/Cached.h"
#include "engines/instrument/Envelope.h"
#include "engines/instrument/LaneTypes.h"
#include "engines/instrument/Voice.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qorsuite
{

// One object for every instrument product: sixteen voices, note handling and
// the product's sound generator, chosen per frame by the product ID.
class InstrumentEngine
{
public:
    static constexpr int voiceCount = instrument::VoiceBank::voices;
    static constexpr int wheelCount = 176;
    static constexpr int tableLength = 1024;
    // A voice cut off by a new note (stolen, restarted or retriggered) fades out
    // over this time instead of stopping dead, which would click.
    static constexpr double cutFadeSeconds = 0.005;
    static constexpr Operations operations = [] {
        Operations o;
        o.notes = true;
        return o;
    }();

    explicit InstrumentEngine (int32_t productId);

    void prepare (double sampleRate, int maximumBlockSize);
    void processSample (float& left, float& right, const float* parameters) noexcept;
    void noteOn (int note, float velocity) noexcept;
    void noteOff (int note) noexcept;
    void allNotesOff() noexcept;
    void pitchBend (float semitones) noexcept;

    // With caches off every derived value is recomputed every frame; the output
    // must not change by a bit.
    void setCachesEnabled (bool enabled) noexcept;

    // Read-only views for tests and the editor.
    int32_t product() const noexcept { return productId; }
    double rate() const noexcept { return sampleRate; }
    bool isPrepared() const noexcept { return prepared; }
    double bend() const noexcept { return bendSemitones; }
    double modulationPhase() const noexcept { return lfoPhase; }
    uint64_t notesCounted() const noexcept { return noteCounter; }
    uint64_t heldStamp (int note) const noexcept { return noteStamps[(size_t) (note & 127)]; }
    // Voices 0 to 15; 16 to 19 are the fading copies of cut-off voices.
    InstrumentVoice voice (int index) const noexcept { return voices.read (index); }
    int soundingVoices() const noexcept { return __builtin_popcount (voices.sounding & 0xFFFFu); }
    int fadingVoices() const noexcept { return __builtin_popcount (voices.sounding >> voiceCount); }
    double noteFrequency (int k) const noexcept { return noteFrequencies[(size_t) k]; }
    // Product 58: table (family, table, level), tableLength + 1 samples.
    const float* wavetable (int family, int table, int level) const noexcept;

private:
    using Floats = instrument::Floats;
    using Doubles = instrument::Doubles;

    // The parameters of one frame, sanitised, and what every voice derives from them.
    struct Frame
    {
        float p[ProductDescriptor::maxRows] {};
        instrument::EnvelopeCoefficients envelope;
        float modulationSine = 0.0f; // sin (2 pi lfoPhase) after this frame's update
        // Regent Poly
        double stepScale1 = 0.0, stepScale2 = 0.0; // v / d / sr and v d / sr
        // Spectra Skyline
        int table = 0, family = 0;
        float tableFraction = 0.0f, familyFraction = 0.0f;
        // Products with a fixed lowpass
        float filterG = 0.0f, filterK = 0.0f;
    };

    void sanitise (const float* source, float* p) const noexcept;
    float sanitisedRow (const float* source, int row) const noexcept;
    int modulationRateRow() const noexcept;
    void advanceModulation (float rateHz) noexcept;
    void deriveFrame (Frame& frame) noexcept;
    float outputScale (float outputDb) noexcept;

    // Voices (Voices.cpp)
    void startVoice (int v, int note, float velocity) noexcept;
    void fadeOut (int v) noexcept;
    int chooseVoice (int note) const noexcept;
    void monoNoteOn (int note, float velocity) noexcept;
    void monoNoteOff (int note) noexcept;
    bool advanceSlot (int v, const Frame& frame) noexcept;
    void renderGroups (const Frame& frame, float& left, float& right) noexcept;
    void renderMono (const Frame& frame, float& left, float& right) noexcept;
    Doubles groupFrequencies (int first) noexcept;
    double voiceFrequency (int v) noexcept;

    // Synthesisers (SynthModels.cpp): one sample and position per voice.
    void regentPoly (int first, unsigned lanes, const Frame& frame, Floats level, Floats& s, Floats& q) noexcept;
    void carrierQuartz (int first, unsigned lanes, const Frame& frame, Floats& s) noexcept;
    void spectraSkyline (int first, unsigned lanes, const Frame& frame, Floats& s) noexcept;
    float soloWire (int v, const Frame& frame) noexcept;
    void deriveSynthFrame (Frame& frame) noexcept;
    void buildWavetables();

    int32_t productId;
    ProductDescriptor descriptor;
    double sampleRate = 48000.0;
    double inverseRate = 1.0 / 48000.0;
    double bendSemitones = 0.0;
    double lfoPhase = 0.0;
    bool prepared = false;
    bool cachesEnabled = true;
    uint64_t noteCounter = 0;
    uint32_t noiseState = 6464791u;
    float cutFadeStep = 0.0f;

    instrument::VoiceBank voices;
    std::array<uint64_t, 128> noteStamps {};
    std::array<float, 128> noteVelocities {};
    std::array<float, ProductDescriptor::maxRows> fallbackParameters {};
    std::array<float, ProductDescriptor::maxRows> rowMinimum {}, rowMaximum {};
    std::vector<float> wavetables; // product 58 only, sized at construction
    std::array<double, wheelCount> wheelPhases {};
    std::array<float, wheelCount> wheelSines {};
    std::array<double, wheelCount> noteFrequencies {};
    float outputLowpass[2] {};

    // Derived values, reused while their inputs keep their bits.
    instrument::Cached<float, float> attackStep, decayGain, releaseGain, outputGain;
    instrument::Cached<float, double> detuneFactor;
    instrument::Cached<float, double> glideGain;
    instrument::Cached<float, float> fixedFilterG;
    instrument::Cached<double, double> monoFrequency;
    struct DoublesPair
    {
        Doubles first, second;
    };
    struct OperatorSteps
    {
        Doubles step[4];
    };
    struct MipChoice
    {
        int32_t lower[instrument::laneCount];
        int32_t upper[instrument::laneCount];
        float fraction[instrument::laneCount];
    };
    struct GroupCaches
    {
        instrument::Cached<Doubles, Doubles> frequency;           // keyed on pitch + bend
        instrument::Cached<DoublesPair, Floats> cutoffG;          // keyed on the cutoff exponent and base
        instrument::Cached<DoublesPair, OperatorSteps> operatorSteps; // keyed on f and the four ratios
        instrument::Cached<Doubles, MipChoice> mips;              // keyed on f
    };
    GroupCaches groupCaches[instrument::VoiceBank::slots / instrument::laneCount];
};

} // namespace qorsuite
