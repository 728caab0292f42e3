#pragma once

#include "core/AnalysisTap.h"
#include "core/Catalog.h"
#include "core/PassStages.h"
#include "engines/Engine.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace qorsuite
{

class Processor : public juce::AudioProcessor
{
public:
    static constexpr int maxParameters = ProductDescriptor::maxRows;
    static constexpr uint32_t waveformLength = WaveformRing::length;
    static constexpr uint32_t waveformDecimation = WaveformRing::decimation;

    explicit Processor (int32_t productId);
    // Runs the given engine instead of the family's own; for testing the pass.
    Processor (int32_t productId, std::unique_ptr<Engine> engineToUse);
    ~Processor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The document inside a state wrapper, or nothing when the bytes are not one.
    static std::unique_ptr<juce::XmlElement> readStateDocument (const void* data, int sizeInBytes);

    // The cabinet response converted from its stored rate to the current one.
    std::vector<float> resampleCabinet() const;

    // Read by the editor and by tests; written only by the processing pass.
    int32_t getProductId() const noexcept { return productId; }
    double getProcessingRate() const noexcept { return sampleRate; }
    const ProductDescriptor& getDescriptor() const noexcept { return descriptor; }
    juce::AudioProcessorValueTreeState& getParameterState() noexcept { return parameters; }
    juce::MidiKeyboardState& getKeyboardState() noexcept { return keyboardState; }
    Engine& getEngine() noexcept { return *engine; }
    AnalysisTap& getAnalysisTap() noexcept { return analysisTap; }
    float getInputPeak() const noexcept { return inputPeak.load (std::memory_order_relaxed); }
    float getOutputPeak() const noexcept { return outputPeak.load (std::memory_order_relaxed); }
    float getGainReduction() const noexcept { return gainReduction.load (std::memory_order_relaxed); }
    const std::array<std::atomic<float>, bandMeterCount>& getBandMeters() const noexcept { return bandMeters; }
    float getBandMeter (int index) const noexcept { return bandMeters[(size_t) juce::jlimit (0, bandMeterCount - 1, index)].load (std::memory_order_relaxed); }
    float getWaveformSample (uint32_t index) const noexcept { return waveform.sample (index); }
    uint32_t getWaveformPosition() const noexcept { return waveform.nextPosition(); }
    float getSmoothingCoefficient() const noexcept { return smoothingCoefficient; }
    float getProcessedAmount() const noexcept { return bypassFade.amount(); }
    const std::array<float, maxParameters>& getSmoothedParameters() const noexcept { return smoother.all(); }
    const juce::String& getCabinetName() const noexcept { return cabinetName; }
    const std::vector<float>& getCabinetResponse() const noexcept { return cabinetResponse; }
    double getCabinetRate() const noexcept { return cabinetRate; }

    // Tests compare the pass with and without runs.
    void setRunsEnabled (bool enabled) noexcept { runsEnabled = enabled; }
    uint64_t getRunBlockCount() const noexcept { return runBlocks; }

    // Swaps the cabinet response with processing suspended and the callback lock held.
    void replaceCabinetResponse (std::vector<float> samples, double rate, const juce::String& name);

private:
    static BusesProperties busesFor (int32_t productId);
    static std::unique_ptr<Engine> createEngine (int32_t productId);

    void processPass (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool forcedBypass) noexcept;
    // The per-frame loop, compiled once per family so the engine call is direct.
    template <typename EngineType>
    void processFrames (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, bool bypassed) noexcept;
    // With every control at rest, the engine takes runs of frames in one call and
    // the pass's own stages run over the run afterwards; the results are the same.
    template <typename EngineType>
    void processRuns (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, bool bypassed) noexcept;
    using FrameLoop = void (Processor::*) (juce::AudioBuffer<float>&, const juce::MidiBuffer&, bool) noexcept;
    using RunLoop = FrameLoop;
    struct Loops
    {
        FrameLoop frames;
        RunLoop runs;
    };
    static Loops loopsFor (Engine& engine) noexcept;
    void takeInstrumentInput (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;
    void publishReadouts (float blockInputPeak, float blockOutputPeak) noexcept;
    void handleMidiEvent (const juce::MidiMessage& message) noexcept;
    void releaseSustainedNotes() noexcept;
    void clearNoteFlags() noexcept;

    std::unique_ptr<Engine> engine;
    Loops loops;
    bool runsEnabled = true;
    uint64_t runBlocks = 0;
    std::vector<float> runDryLeft, runDryRight, runRight; // scratch for runs, sized by prepareToPlay
    std::array<std::atomic<float>*, maxParameters> parameterValues {};
    ParameterSmoother smoother;
    std::atomic<float>* bypassValue = nullptr;
    float smoothingCoefficient = 0.001f;
    BypassFade bypassFade;
    DryDelay dryDelay;
    std::array<bool, 128> noteHeld {}, noteSustained {};
    bool sustainPedalDown = false;
    double sampleRate = 48000.0;
    double cabinetRate = 48000.0;
    std::vector<float> cabinetResponse;
    AnalysisTap analysisTap;
    std::array<std::atomic<float>, bandMeterCount> bandMeters {};
    int32_t productId;
    ProductDescriptor descriptor;
    juce::AudioProcessorValueTreeState parameters;
    juce::MidiKeyboardState keyboardState;
    std::atomic<float> inputPeak { 0.0f }, outputPeak { 0.0f }, gainReduction { 0.0f };
    WaveformRing waveform;
    juce::String cabinetName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};

// What a module's entry point returns: a new processor for the product.
juce::AudioProcessor* createProcessor (int productId);

} // namespace qorsuite
