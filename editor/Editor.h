#pragma once

#include "core/PresetFiles.h"
#include "editor/Look.h"
#include "editor/EqualiserDisplay.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>
#include <vector>

namespace qorsuite
{

class Processor;

// The hardware-style panel: one control per catalog row, bypass lever, preset
// buttons and, for instruments, an on-screen keyboard; scaled to the window.
class Editor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit Editor (Processor& owner);
    ~Editor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Opens the file dialog for an action; it replaces any dialog still open.
    void dialog (FileAction action);

    int getDesignHeight() const noexcept { return designHeight; }
    float getDisplayedReduction() const noexcept { return displayedReduction; }
    juce::Slider* getSlider (int row) const noexcept { return sliders[(size_t) row].get(); }
    juce::Label* getLabel (int row) const noexcept { return labels[(size_t) row].get(); }
    int getNumControls() const noexcept { return (int) sliders.size(); }
    juce::ToggleButton& getBypassButton() noexcept { return bypassButton; }
    juce::TextButton& getDefaultButton() noexcept { return defaultButton; }
    juce::MidiKeyboardComponent* getKeyboard() const noexcept { return keyboard.get(); }
    qorspectrum::View* getSpectrumView() const noexcept { return spectrumView.get(); }
    juce::FileChooser* getFileChooser() const noexcept { return fileChooser.get(); }

    // One step of the 30 Hz refresh: reduction smoothing, then a repaint.
    void timerCallback() override;

private:
    void paintFixedParts (juce::Graphics&);
    void paintLevels (juce::Graphics&);

    // Declaration order is destruction order in reverse: attachments go before the
    // controls they bind, and the look outlives every child that uses it.
    Processor& owner;
    qorhardware::Look look;
    std::vector<std::unique_ptr<juce::Slider>> sliders;
    std::vector<std::unique_ptr<juce::Label>> labels;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    juce::ToggleButton bypassButton { "BYPASS" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;
    juce::TextButton saveButton { "SAVE" };
    juce::TextButton loadButton { "LOAD" };
    juce::TextButton defaultButton { "DEFAULT" };
    juce::TextButton loadIrButton { "LOAD IR" };
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::TooltipWindow tooltipWindow { this, 600 };
    std::unique_ptr<juce::MidiKeyboardComponent> keyboard;
    std::unique_ptr<qorspectrum::View> spectrumView;
    juce::Image background;
    juce::Image fixedLayer; // background and every fixed part, at the window's pixel size
    float displayedReduction = 0.0f;
    int designHeight = 600;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};

} // namespace qorsuite
