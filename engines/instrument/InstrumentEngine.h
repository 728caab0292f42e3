#pragma once

#include "core/Catalog.h"
#include "engines/Engine.h"
#include "engines/instrument/Cached.h"
#include "engines/instrument/LaneTypes.h"
#include "engines/instrument/FreeOscillator.h"
#include "engines/instrument/Tonewheels.h"
#include "engines/instrument/Voice.h"

#include <algorithm>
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
    static constexpr int wheelCount = instrument::Tonewheels::count;
    static constexpr int tableLength = 1024;
    static constexpr int tableFamilies = 3, tablesPerFamily = 3, tableLevels = 8;
    // A voice cut off by a new note (stolen, restarted or retriggered) fades out
    // over this time instead of stopping dead, which would click.
    static constexpr double cutFadeSeconds = 0.005;
    static constexpr Operations operations = [] {
        Operations o;
        o.notes = true;
        o.frames = true;
        return o;
    }();

    explicit InstrumentEngine (int32_t productId);

    void prepare (double sampleRate, int maximumBlockSize);
    void processSample (float& left, float& right, const float* parameters) noexcept
    {
        left = 0.0f;
        right = 0.0f;
        // Nothing sounds: only what runs free moves on, and nothing else costs.
        if (silent())
        {
            if (runsFree)
                idleFrames (parameters != nullptr ? parameters : fallbackParameters.data(), 1);
            return;
        }
        renderFrame (left, right, parameters);
    }
    // No voice sounds and the output filter has come to rest.
    bool silent() const noexcept { return voices.sounding == 0 && outputLowpass[0] == 0.0f && outputLowpass[1] == 0.0f; }
    // Notes arrive between runs, never inside one: once nothing sounds, the rest of
    // the run is silence and only what runs free moves on.
    void processFrames (float* left, float* right, int count, const float* parameters) noexcept
    {
        // The drum kit takes a run a stretch of frames at a time (with caches
        // off, frame by frame like the rest).
        if (productId == 61 && cachesEnabled)
        {
            renderDrumRun (left, right, count, parameters);
            return;
        }
        for (int i = 0; i < count; ++i)
        {
            if (silent())
            {
                std::fill (left + i, left + count, 0.0f);
                std::fill (right + i, right + count, 0.0f);
                if (runsFree)
                    idleFrames (parameters != nullptr ? parameters : fallbackParameters.data(), count - i);
                return;
            }
            processSample (left[i], right[i], parameters);
        }
    }
    void noteOn (int note, float velocity) noexcept;
    void noteOff (int note) noexcept;
    void allNotesOff() noexcept;
    void pitchBend (float semitones) noexcept;

    // With caches off every derived value is recomputed every frame; the output
    // must not change by a bit.
    void setCachesEnabled (bool enabled) noexcept;
    // Where the build and the processor have AVX2 the grouped voices run in
    // wider registers (the default there); both ways give the same bits. False
    // when asked for wide lanes that are not available.
    bool setWideLanes (bool enabled) noexcept;

    // Read-only views for tests and the editor.
    int32_t product() const noexcept { return productId; }
    double rate() const noexcept { return sampleRate; }
    bool isPrepared() const noexcept { return prepared; }
    double bend() const noexcept { return bendSemitones; }
    double modulationPhase() const noexcept { return modulation.phase(); }
    uint64_t notesCounted() const noexcept { return noteCounter; }
    uint64_t heldStamp (int note) const noexcept { return noteStamps[(size_t) (note & 127)]; }
    // Voices 0 to 15; 16 to 19 are the fading copies of cut-off voices.
    InstrumentVoice voice (int index) const noexcept { return voices.read (index); }
    int soundingVoices() const noexcept { return __builtin_popcount (voices.sounding & 0xFFFFu); }
    int fadingVoices() const noexcept { return __builtin_popcount (voices.sounding >> voiceCount); }
    double noteFrequency (int k) const noexcept { return noteFrequencies[(size_t) k]; }
    // Product 60: a wheel's sine as the voices last read it, and its phase now.
    float wheelSine (int k) const noexcept { return wheels.sines[k]; }
    double wheelPhase (int k) const noexcept { return wheels.phase (k); }
    // Product 58: table (family, table, level), tableLength + 1 samples.
    const float* wavetable (int family, int table, int level) const noexcept
    {
        if (wavetables.empty())
            return nullptr;
        const int index = (family * tablesPerFamily + table) * tableLevels + level;
        return wavetables.data() + (size_t) index * (tableLength + 1);
    }

private:
    using Floats = instrument::Floats;
    using Doubles = instrument::Doubles;

    // The organ's drawbars as the voices read them.
    struct Registration
    {
        float gain[9] {};           // of the drawbars that are out, in order
        int32_t offset[9] {};       // their wheels above a key's 16' wheel
        int32_t out = 0;
        uint64_t wheelPattern = 0;  // bit j: the wheel j above a key's 16' wheel is read
    };
    // Keys and values of the per-group caches.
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
    struct PlacementKey
    {
        instrument::Ints notes;
        Floats spread;
    };
    struct StereoGains
    {
        Floats left, right;
    };

    // The parameters of one frame, sanitised, and what every voice derives from them.
    struct Frame
    {
        const float* p = nullptr; // the rows, checked and clamped
        instrument::EnvelopeCoefficients envelope;
        float modulationSine = 0.0f; // sin (2 pi lfoPhase) after this frame's update
        // Regent Poly
        double stepScale1 = 0.0, stepScale2 = 0.0; // v / d / sr and v d / sr
        // Spectra Skyline
        int table = 0, family = 0;
        float tableFraction = 0.0f, familyFraction = 0.0f;
        // Products with a fixed lowpass
        float filterG = 0.0f, filterK = 0.0f;
        // Satin Keys
        float tremolo = 1.0f;
        // Gearwork Manor
        const Registration* registration = nullptr;
        float organLeft = 0.0f, organRight = 0.0f;
        // Beat Current
        double kitRatio = 1.0, decayScale = 1.0;
        float noiseGain = 0.0f;
    };

    void sanitise (const float* source, float* p) const noexcept;
    float sanitisedRow (const float* source, int row) const noexcept;
    // Only what runs free moves on, for `count` frames: the modulation oscillator
    // a course at a time, the tonewheels an anchor at a time.
    void idleFrames (const float* source, int count) noexcept
    {
        if (rateRow >= 0)
            for (uint64_t remaining = (uint64_t) count; remaining > 0;)
            {
                if (! modulation.runsAt (source[rateRow]))
                    startModulationCourse (source);
                remaining -= modulation.advance (remaining);
            }
        if (productId == 60)
        {
            if (wheelsNeedTuning)
                tuneWheels();
            wheels.advance ((uint64_t) count);
        }
    }
    void tuneWheels() noexcept;
    void renderFrame (float& left, float& right, const float* parameters) noexcept;
    // The checked rows of a frame (kept while the given ones keep their bits).
    const float* usableRows (const float* parameters) noexcept;
    int modulationRateRow() const noexcept;
    void advanceModulation (const float* source) noexcept
    {
        // A rate row that keeps its bits keeps the oscillator on its course.
        if (! modulation.runsAt (source[rateRow]))
            startModulationCourse (source);
        modulation.advance();
    }
    void startModulationCourse (const float* source) noexcept;
    float modulationSine() noexcept;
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
    const StereoGains& placementGains (int first, const Frame& frame) noexcept;
    double voiceFrequency (int v) noexcept;

    // Four neighbouring slots, some of them sounding (bit l of lanes for slot first + l).
    struct Group
    {
        int first;
        unsigned lanes;
        Floats level; // the envelope levels of this frame
    };
    static constexpr int maxGroups = instrument::VoiceBank::slots / instrument::laneCount;

    // Synthesisers (SynthModels.cpp): each group's samples before envelope and velocity.
    void regentPoly (const Group* groups, int count, const Frame& frame, Floats* out) noexcept;
    void carrierQuartz (const Group* groups, int count, const Frame& frame, Floats* out) noexcept;
    void spectraSkyline (const Group* groups, int count, const Frame& frame, Floats* out) noexcept;
    float soloWire (int v, const Frame& frame) noexcept;
    // Their arithmetic over bundles of groups in the lanes of L (SynthVoices.h),
    // and the wide builds of it (SynthModelsAvx2.cpp).
    template <typename L>
    void regentPolyIn (const Group* groups, int count, const Frame& frame, Floats* out) noexcept;
    template <typename L>
    void carrierQuartzIn (const Group* groups, int count, const Frame& frame, Floats* out) noexcept;
    void regentPolyWide (const Group* groups, int count, const Frame& frame, Floats* out) noexcept;
    void carrierQuartzWide (const Group* groups, int count, const Frame& frame, Floats* out) noexcept;
    void deriveSynthFrame (Frame& frame) noexcept;

    // Keys (KeysModels.cpp)
    void satinKeys (const Group* groups, int count, const Frame& frame, Floats* out) noexcept;
    // Its arithmetic over bundles of groups in the lanes of L (KeysVoices.h), and
    // the wide build of it (KeysModelsAvx2.cpp).
    template <typename L>
    void satinKeysIn (const Group* groups, int count, const Frame& frame, Floats* out) noexcept;
    void satinKeysWide (const Group* groups, int count, const Frame& frame, Floats* out) noexcept;
    void gearworkManor (const Group* groups, int count, const Frame& frame, Floats* out) noexcept;
    void readyWheels (const Frame& frame) noexcept;
    void deriveKeysFrame (Frame& frame) noexcept;

    // Drums and bass (DrumBassModels.cpp)
    void renderDrums (const Frame& frame, float& left, float& right) noexcept;
    // A run of still controls, up to drumRun frames at a time: the noise each
    // frame's voices draw, in their order, then each voice over the stretch.
    static constexpr int drumRun = 128;
    void renderDrumRun (float* left, float* right, int count, const float* parameters) noexcept;
    void drumStretch (const Frame& frame, int count, float* sums) noexcept;
    template <typename F, typename P, typename A, typename U>
    void drumStretchIn (const Frame& frame, int count, float* sums) noexcept;
    void drumStretchWide (const Frame& frame, int count, float* sums) noexcept;
    template <typename F, typename P, typename A>
    void drumVoiceIn (int v, int count, const Frame& frame, const double* times, const float* noise, const float* low, float (*angles)[drumRun + 8], float* sums) noexcept;
    float drumSample (int v, const Frame& frame) noexcept;
    float depthCharge (int v, const Frame& frame) noexcept;
    void deriveDrumBassFrame (Frame& frame) noexcept;
    double noise() noexcept;
    void buildWavetables();

    int32_t productId;
    ProductDescriptor descriptor;
    double sampleRate = 48000.0;
    double inverseRate = 1.0 / 48000.0;
    double bendSemitones = 0.0;
    instrument::FreeOscillator modulation; // the global modulation oscillator
    // Its sine for four frames of a course from `frames` on, taken at once: the
    // frames ahead are known, and four lanes in one call cost less than four
    // calls and keep the sine off each frame's chain of dependent steps.
    struct ModulationSines
    {
        double start = 0.0, step = 0.0;
        uint64_t frames = 0;
        Doubles sines {};
        bool valid = false;
    } modulationSines;
    int rateRow = -1; // the modulation oscillator's rate, if the product has one
    bool prepared = false;
    bool runsFree = false; // prepared, with a modulation oscillator that runs without notes
    bool cachesEnabled = true;
    bool wideLanes = false;
    uint64_t noteCounter = 0;
    uint32_t noiseState = 6464791u;
    float cutFadeStep = 0.0f;

    instrument::VoiceBank voices;
    std::array<uint64_t, 128> noteStamps {};
    std::array<float, 128> noteVelocities {};
    std::array<float, ProductDescriptor::maxRows> fallbackParameters {};
    std::array<float, ProductDescriptor::maxRows> rowMinimum {}, rowMaximum {};
    std::array<float, ProductDescriptor::maxRows> rowsGiven {}, rowsUsable {}; // the rows as last given and as checked
    bool rowsChecked = false;
    std::vector<float> wavetables; // product 58 only, sized at construction
    instrument::Tonewheels wheels;
    bool wheelsNeedTuning = true; // a bend came: the wheels take it at the next frame
    // The wheels the sounding keys read through the drawbars that are out, kept
    // with the notes and registration they came from.
    struct WheelNeeds
    {
        int32_t notes[instrument::VoiceBank::slots] {};
        uint32_t sounding = 0;
        uint64_t pattern = 0;
        uint64_t words[3] {};
        bool valid = false;
    } wheelNeeds;
    std::array<double, wheelCount> noteFrequencies {};
    float outputLowpass[2] {};
    // A drum stretch's scratch: each sounding voice's times, noise and noise
    // lowpass, in the order the voices sound, and its oscillators' angles
    // (and room past the stretch for whole registers).
    struct DrumStretch
    {
        alignas (32) double times[instrument::VoiceBank::slots][drumRun + 8];
        alignas (32) float noise[instrument::VoiceBank::slots][drumRun + 8];
        alignas (32) float low[instrument::VoiceBank::slots][drumRun + 8]; // the noise lowpassed
        // The angles of the voices' steady oscillators, stepped together when
        // there are no more than this (whole registers of two or four).
        static constexpr int steadyRows = 12;
        alignas (32) float angles[steadyRows][drumRun + 8];
    } drumScratch;
    // Kept from frame to frame, so nothing is cleared each time: a product sets
    // every field it reads, every frame.
    Frame thisFrame;

    // Derived values, reused while their inputs keep their bits.
    instrument::Cached<float, float> attackStep, decayGain, releaseGain, outputGain;
    instrument::Cached<float, double> detuneFactor;
    instrument::Cached<float, double> glideGain;
    instrument::Cached<float, float> fixedFilterG, noiseLowpassGain, percussionDecay;
    instrument::Cached<std::array<float, 13>, Registration> registration; // keyed on the drawbar to leakage rows
    instrument::Cached<double, double> monoFrequency;
    struct TineModes
    {
        Doubles step[4];
        Floats audible[4]; // 1 for a mode below 0.45 sr, else 0
    };
    struct GroupCaches
    {
        instrument::Cached<PlacementKey, StereoGains> placement;  // keyed on the notes and the spread
        instrument::Cached<Doubles, Doubles> frequency;           // keyed on pitch + bend
        instrument::Cached<DoublesPair, Floats> cutoffG;          // keyed on the cutoff exponent and base
        instrument::Cached<DoublesPair, OperatorSteps> operatorSteps; // keyed on f and the four ratios
        instrument::Cached<Doubles, MipChoice> mips;              // keyed on f
        instrument::Cached<DoublesPair, TineModes> tineModes;     // keyed on f and the inharmonicity
    };
    GroupCaches groupCaches[maxGroups];
};

} // namespace qorsuite
