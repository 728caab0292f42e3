#pragma once

// Golden renders: a short, fixed render of every product kept in the repository
// (tests/golden/<id>.golden), and what renders it and compares a new render with it.
// The same code writes the files (qor-golden) and checks them (the host-level tests).
#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

namespace qorgolden
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int renderFrames = 48000; // one second
constexpr int keepEvery = 48;       // one kept frame per millisecond
constexpr int keptFrames = renderFrames / keepEvery;

// A render agrees with its golden render when the RMS of their difference is at
// most this fraction of the golden render's RMS (-80 dB: far above what a different
// order of floating-point operations leaves, below a 1% move of a tape model's
// 7 kHz corner, which comes to -66 dB) ...
constexpr double relativeTolerance = 1.0e-4;
// ... plus this much, so that silence compares with silence.
constexpr double absoluteTolerance = 1.0e-6;

// One render: the product's defaults, or the defaults with one setting changed.
struct Case
{
    juce::String parameterId; // empty for the defaults
    juce::String value;       // in the parameter's own units

    juce::String describe() const { return parameterId.isEmpty() ? juce::String ("defaults") : parameterId + "=" + value; }
    bool operator== (const Case& other) const { return parameterId == other.parameterId && value == other.value; }
};

// The cases every product is rendered with: its defaults and, for an assigned
// product, one setting chosen so that the product's model is audibly at work.
std::vector<Case> casesFor (int productId);

// The fixed input: one second of stereo tones at two levels, a noise burst, a
// single voice, silence and a click, so that levels, spectra, pitch, transients
// and tails all show.
juce::AudioBuffer<float> testSignal();
// The fixed note sequence for instruments: a chord, drum-map notes, a high note.
juce::MidiBuffer testNotes();

// Renders one case through a freshly loaded module of the product (prepared
// here): effects get the test signal, instruments the test notes. The case's
// setting is made once the instance is prepared, so it glides in over the first
// milliseconds in every format alike. Empty, with error set, when the setting
// cannot be made.
juce::AudioBuffer<float> renderWhole (juce::AudioPluginInstance& instance, int productId, const Case& renderedCase,
                                      juce::String& error);
// The same render, keeping every keepEvery-th frame, left and right interleaved.
std::vector<float> renderCase (juce::AudioPluginInstance& instance, int productId, const Case& renderedCase,
                               juce::String& error);

// What a golden file holds.
struct Golden
{
    int productId = -1;
    std::vector<Case> cases;
    std::vector<std::vector<float>> points; // per case, keptFrames stereo frames interleaved
};

juce::File goldenFile (const juce::File& folder, int productId);
// Empty when the file is missing or malformed; error says why.
std::optional<Golden> readGolden (const juce::File& file, juce::String& error);
bool writeGolden (const juce::File& file, const Golden& golden, const juce::String& productName);

// How far a render is from its golden render, as a fraction of the golden
// render's RMS, and whether that is within the tolerance.
struct Comparison
{
    double errorRms = 0.0;
    double goldenRms = 0.0;
    bool agrees = false;
    juce::String describe() const;
};
Comparison compare (const std::vector<float>& rendered, const std::vector<float>& golden);

} // namespace qorgolden
