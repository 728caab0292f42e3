#pragma once

#include "core/AnalysisTap.h"
#include "core/Catalog.h"
#include "engines/Engine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace juce::dsp
{
class FFT;
}

namespace qorspectrum
{

// One draggable band: where its gain, frequency and width come from.
struct EqNode
{
    int32_t gainRow = -1;      // -1: no gain row (drawn at 0 dB)
    int32_t frequencyRow = -1; // -1: fixed frequency
    int32_t qRow = -1;         // -1: the wheel does nothing
    float fixedFrequency = 0.0f;
    float frequencyScale = 1.0f;
    float gainScale = 1.0f;
};

// The nodes of a product, in the order they are numbered; empty for a product
// without the view.
std::vector<EqNode> nodesFor (int32_t productId, const qorsuite::ProductDescriptor& descriptor);

// The equaliser products' display: the spectrum of the output on a log
// frequency axis, the response the engine is running, and one node per band to
// drag (gain and frequency), turn with the wheel (width) and double-click (reset).
// Runs on the message thread only; it reads the tap and the band meters and
// writes nothing but the tap's read count and host parameters.
class View : public juce::Component, public juce::Timer
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int binCount = fftSize / 2;
    static constexpr int maxBlocksPerTick = 8;
    static constexpr float floorDb = -100.0f;

    using BandMeters = std::array<std::atomic<float>, qorsuite::bandMeterCount>;

    View (int32_t productId, const qorsuite::ProductDescriptor& descriptor, juce::AudioProcessorValueTreeState& parameters,
          qorsuite::AnalysisTap& tap, const BandMeters& bandMeters);
    ~View() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // Takes up to eight blocks of 2048 frames from the tap and updates the bins.
    void analyseSpectrum();

    // Geometry of the current size and sample rate.
    double sampleRate() const noexcept;
    double maxFrequency() const noexcept;
    float xForFrequency (double frequencyHz) const noexcept;
    double frequencyForX (float x) const noexcept;
    float yForGain (double gainDb) const noexcept;
    float yForLevel (double levelDb) const noexcept;
    juce::Point<float> nodePosition (int node) const noexcept;
    // The node nearest the point within 24 pixels (the lower index on a tie), or -1.
    int nodeAt (juce::Point<float> position) const noexcept;

    const std::array<float, binCount>& getSpectrum() const noexcept { return spectrum; }
    const std::vector<EqNode>& getNodes() const noexcept { return nodes; }
    int getSelectedNode() const noexcept { return selectedNode; }
    const std::vector<int>& getOpenGestureRows() const noexcept { return gestureRows; }
    juce::String titleText() const;
    juce::String helpText() const;

private:
    float rowValue (int row) const noexcept;
    double nodeFrequency (const EqNode& node) const noexcept;
    double nodeGain (const EqNode& node) const noexcept;
    void setRow (int row, float naturalValue);
    void beginGesture (int row);
    void endGestures();
    bool sidesDrawnLower (int node) const noexcept;

    int32_t productId;
    qorsuite::ProductDescriptor descriptor;
    juce::AudioProcessorValueTreeState& parameters;
    qorsuite::AnalysisTap& tap;
    const BandMeters& bandMeters;
    std::array<float, binCount> spectrum;
    std::vector<EqNode> nodes;
    int selectedNode = -1;
    std::vector<int> gestureRows;

    // Looked up once: the rows' live values and parameter objects.
    std::vector<std::atomic<float>*> rowValues;
    std::vector<juce::RangedAudioParameter*> rowParameters;
    std::atomic<float>* bypassValue = nullptr;

    std::unique_ptr<juce::dsp::FFT> fft;
    std::array<float, fftSize> window;
    std::vector<std::array<float, 2>> frames;
    std::vector<float> transform;
    std::array<float, binCount> power;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (View)
};

} // namespace qorspectrum
