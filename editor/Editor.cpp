/*
 * Builds and runs the plug-in's panel window, drawn in fixed design units and scaled to whatever
 * size the window has. The constructor creates one slider and label per catalog row, each slider
 * attached to the processor's parameter state, plus the preset buttons, the bypass toggle and,
 * depending on the product's traits, the impulse-response button, on-screen keyboard and spectrum
 * view. resized() maps design rectangles onto the window, while paint() draws everything static
 * once into a cached image and redraws only the levels on each repaint. A 30 Hz timer smooths the
 * gain-reduction readout and triggers those repaints, and file actions go through asynchronous
 * choosers.
 */
#include "editor/Editor.h"

#include "core/PresetFiles.h"
#include "core/Processor.h"
#include "editor/Panel.h"
#include "editor/PanelLayout.h"

#include <cmath>

namespace qorsuite
{
namespace
{
using qorhardware::designWidth;

// The framework's drag, except that with Shift held the pointer counts a tenth as far.
// Pressing or releasing Shift mid-drag carries on from where the control is.
class FineDragSlider final : public juce::Slider
{
public:
    using juce::Slider::Slider;

    // Both positions start at the press point, so the first drag delta is measured from there and
    // the virtual position the base slider sees begins exactly where the real pointer is.
    void mouseDown (const juce::MouseEvent& e) override
    {
        lastPosition = dragPosition = e.position;
        juce::Slider::mouseDown (e);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        // The real pointer's movement since the last event; with Shift held only a tenth is added,
        // so a 20-pixel move advances the virtual position by 2 pixels, and the base slider only
        // ever sees that accumulated position.
        const auto moved = e.position - lastPosition;
        lastPosition = e.position;
        dragPosition += e.mods.isShiftDown() ? moved * fineRatio : moved;
        juce::Slider::mouseDrag (e.withNewPosition (dragPosition));
    }

    // Releasing at the virtual position keeps the base slider from jumping to where the real
    // pointer ended up.
    void mouseUp (const juce::MouseEvent& e) override { juce::Slider::mouseUp (e.withNewPosition (dragPosition)); }

private:
    static constexpr float fineRatio = 0.1f;
    // lastPosition follows the real pointer; dragPosition is the virtual one fed to juce::Slider.
    juce::Point<float> lastPosition, dragPosition;
};

// faderRows is a bitmask with bit n for row n, so 0b101 makes rows 0 and 2 faders; rows outside 0
// to 31 cannot be shifted into a 32-bit mask and are always drawn as knobs.
bool drawnAsFader (const ProductDescriptor& descriptor, int row) noexcept
{
    return row >= 0 && row < 32 && (descriptor.traits.faderRows & (1u << row)) != 0;
}

// The footer shows major.minor of the build's version.
juce::String editionVersion()
{
    // Passing false drops the last dot and everything after it, so a three-part version keeps its
    // first two parts; a string with no dot comes back whole.
    return juce::String (JucePlugin_VersionString).upToLastOccurrenceOf (".", false, false);
}

juce::Rectangle<int> scaled (const qorhardware::Rect& r, float sx, float sy) noexcept
{
    // Position and size are scaled and truncated separately, so two rectangles that touch in
    // design units can end up a pixel apart or overlapping after scaling.
    return { (int) ((float) r.x * sx), (int) ((float) r.y * sy), (int) ((float) r.w * sx), (int) ((float) r.h * sy) };
}

// White keys wide enough for the keyboard's whole range to span its width (the
// range starts and ends on white keys), never so wide that the framework
// finds the range too long and starts scrolling.
void fitKeysToWidth (juce::MidiKeyboardComponent& keyboard)
{
    // Inclusive count over the range; with the constructor's range of 24 to 96 that is six octaves
    // of seven white keys plus the final C, 43 keys, so a 1000-pixel keyboard gets keys of about
    // 23.26 pixels.
    int whiteKeys = 0;
    for (int note = keyboard.getRangeStart(); note <= keyboard.getRangeEnd(); ++note)
        whiteKeys += juce::MidiMessage::isMidiNoteBlack (note) ? 0 : 1;
    const auto width = (float) keyboard.getWidth();
    // An empty range or an unsized keyboard leaves the key width alone instead of dividing by
    // zero.
    if (whiteKeys == 0 || width <= 0.0f)
        return;
    auto keyWidth = width / (float) whiteKeys;
    keyboard.setKeyWidth (keyWidth);
    // Single-precision key positions can overshoot the width by a rounding step.
    for (int step = 0; step < 16 && (keyboard.getLowestVisibleKey() > keyboard.getRangeStart() || keyboard.getTotalKeyboardWidth() > width); ++step)
    {
        // Each step shrinks the width by one representable float; after 16 steps the loop stops
        // and keeps whatever width it reached.
        keyWidth = std::nextafter (keyWidth, 0.0f);
        keyboard.setKeyWidth (keyWidth);
    }
}

// What dialogFor hands to the chooser: a title, a semicolon-separated wildcard list and the
// FileBrowserComponent flag bits later passed to launchAsync.
struct DialogSpec
{
    const char* title;
    const char* patterns;
    int flags;
};

// Any action value not listed falls through to the load-preset dialog.
DialogSpec dialogFor (FileAction action) noexcept
{
    using F = juce::FileBrowserComponent;
    switch (action)
    {
        case FileAction::SavePreset:
            return { "Save Qor preset", "*.qorpreset", F::saveMode | F::canSelectFiles | F::warnAboutOverwriting };
        case FileAction::LoadImpulseResponse:
            return { "Load cabinet impulse response", "*.wav;*.aiff;*.flac", F::openMode | F::canSelectFiles };
        case FileAction::LoadPreset:
        default:
            return { "Load Qor preset", "*.qorpreset", F::openMode | F::canSelectFiles };
    }
}
} // namespace

Editor::Editor (Processor& processorToEdit) : juce::AudioProcessorEditor (processorToEdit), owner (processorToEdit)
{
    // Set before any child exists, so every control created below draws with this look.
    setLookAndFeel (&look);

    const auto productId = owner.getProductId();
    const auto& descriptor = owner.getDescriptor();
    // The design height follows from this product's layout and sets the vertical scale for
    // painting, placement and the resize limits.
    designHeight = qorhardware::designHeightFor (descriptor, qorhardware::computePanelLayout (productId, descriptor));

    background = qorhardware::makePanelTexture (designWidth, designHeight, juce::Colour (descriptor.colour).brighter (0.2f),
                                                (juce::uint32) (productId * 1249));

    const auto textColour = qorhardware::panelTextColour (descriptor);
    auto& parameters = owner.getParameterState();
    // Clamped so a bad count can never index past the descriptor's row array.
    const int rows = juce::jlimit (0, ProductDescriptor::maxRows, (int) descriptor.count);

    for (int i = 0; i < rows; ++i)
    {
        const auto& row = descriptor.rows[i];
        auto slider = std::make_unique<FineDragSlider> (drawnAsFader (descriptor, i) ? juce::Slider::LinearVertical
                                                                                   : juce::Slider::RotaryHorizontalVerticalDrag,
                                                      juce::Slider::TextBoxBelow);
        slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 115, 25);
        slider->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xff232b2b));
        slider->setColour (juce::Slider::textBoxTextColourId, juce::Colours::ivory);
        slider->setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xff78827a));
        slider->setTextValueSuffix (juce::String (" ") + row.units);
        slider->setName (row.name);
        slider->setTooltip (juce::String (row.name) + ": Shift-drag for fine control; double-click resets; type in the value box.");

        slider->setWantsKeyboardFocus (true);
        slider->setBufferedToImage (true); // the 30 Hz refresh of the panel leaves a still knob alone
        addAndMakeVisible (*slider);

        // The attachment gives the slider the parameter's range and current value and keeps the
        // two in sync for the slider's lifetime.
        sliderAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, row.id, *slider));

        // After attaching: the slider's range is the parameter's by then.
        double resetValue = row.defaultValue;
        // Snapping keeps the reset target inside the parameter's range and on its step grid; a
        // parameter that is not ranged keeps the catalog default as it is.
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (row.id)))
            resetValue = parameter->getNormalisableRange().snapToLegalValue (row.defaultValue);
        // The Alt modifier makes a single Alt-click reset the control as well as a double-click.
        slider->setDoubleClickReturnValue (true, resetValue, juce::ModifierKeys::altModifier);

        // The component name is the row ID plus "Label", which keeps labels distinct from one
        // another.
        auto label = std::make_unique<juce::Label> (juce::String (row.id) + "Label", row.name);
        label->setJustificationType (juce::Justification::centred);
        label->setFont (juce::Font (13.0f, juce::Font::bold));
        label->setColour (juce::Label::textColourId, textColour);
        addAndMakeVisible (*label);

        sliders.push_back (std::move (slider));
        labels.push_back (std::move (label));
    }

    addAndMakeVisible (saveButton);
    addAndMakeVisible (loadButton);
    addAndMakeVisible (defaultButton);
    saveButton.onClick = [this] { dialog (FileAction::SavePreset); };
    loadButton.onClick = [this] { dialog (FileAction::LoadPreset); };
    defaultButton.onClick = [this] { resetToDefaults (owner); };

    addAndMakeVisible (bypassButton);
    bypassButton.setColour (juce::ToggleButton::textColourId, textColour);
    // Bound to the parameter with ID "bypass"; if the state has no such parameter the toggle stays
    // unattached.
    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, "bypass", bypassButton);

    if (descriptor.traits.loadsImpulseResponse)
    {
        // Only products that load impulse responses show this button; resized still sets its
        // bounds, which is harmless while it is hidden.
        addAndMakeVisible (loadIrButton);
        loadIrButton.onClick = [this] { dialog (FileAction::LoadImpulseResponse); };
    }

    if (descriptor.traits.instrument)
    {
        keyboard = std::make_unique<juce::MidiKeyboardComponent> (owner.getKeyboardState(),
                                                                  juce::MidiKeyboardComponent::horizontalKeyboard);
        // The range is 24 to 96 with 36 as the first visible key; fitKeysToWidth then sizes the
        // keys so the whole range fits the component's width.
        keyboard->setAvailableRange (24, 96);
        keyboard->setLowestVisibleKey (36);
        addAndMakeVisible (*keyboard);
    }

    if (descriptor.traits.readout == Readout::Spectrum)
    {
        spectrumView = std::make_unique<qorspectrum::View> (productId, descriptor, parameters, owner.getAnalysisTap(),
                                                            owner.getBandMeters());
        addAndMakeVisible (*spectrumView);
    }

    setResizable (true, true);
    // The width limits are fixed in pixels while the height limits are 90% and 150% of the design
    // height, and the fixed aspect ratio keeps the horizontal and vertical scales equal.
    setResizeLimits (990, designHeight * 9 / 10, 1650, designHeight * 3 / 2);
    if (auto* limits = getConstrainer())
        limits->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    setSize (designWidth, designHeight);

    // Drives timerCallback, which smooths the reduction readout and repaints.
    startTimerHz (30);
}

Editor::~Editor()
{
    // Stopped first so no tick repaints or reads the processor while members are being torn down.
    stopTimer();
    // Keys held on the on-screen keyboard (mouse or computer keys) are let go,
    // as when it loses focus; otherwise their notes would hang once it is gone.
    if (keyboard != nullptr)
        keyboard->focusLost (juce::Component::focusChangedDirectly);
    // The look is detached from this component before the members that use it are destroyed; the
    // cached images are released explicitly.
    setLookAndFeel (nullptr);
    background = {};
    fixedLayer = {};
    spectrumView.reset(); // stops its timer and ends any gesture a drag left open
}

void Editor::paint (juce::Graphics& g)
{
    // Everything but the levels is drawn once per window size (and pixel density) and then blitted.
    const float pixelScale = juce::jmax (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int layerWidth = juce::roundToInt ((float) getWidth() * pixelScale);
    const int layerHeight = juce::roundToInt ((float) getHeight() * pixelScale);
    if (layerWidth <= 0 || layerHeight <= 0)
        return;
    // Rebuilt only when the window's physical pixel size changes, for example when a
    // 1000-pixel-wide window moves to a 2x display and needs a 2000-pixel layer. Anything that can
    // change while the window stays the same size must therefore be drawn in paintLevels.
    if (fixedLayer.getWidth() != layerWidth || fixedLayer.getHeight() != layerHeight)
    {
        fixedLayer = juce::Image (juce::Image::RGB, layerWidth, layerHeight, true);
        juce::Graphics layer (fixedLayer);
        // Maps design units straight onto layer pixels, so paintFixedParts draws at full physical
        // resolution.
        layer.addTransform (juce::AffineTransform::scale ((float) layerWidth / (float) designWidth,
                                                          (float) layerHeight / (float) designHeight));
        paintFixedParts (layer);
    }
    // Scaling by the inverse pixel factor turns layer pixels back into logical coordinates, so the
    // cached image lands one to one on device pixels.
    g.drawImageTransformed (fixedLayer, juce::AffineTransform::scale (1.0f / pixelScale));

    // The saved state keeps the design-unit transform from leaking into any drawing after paint
    // returns.
    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::scale ((float) getWidth() / (float) designWidth, (float) getHeight() / (float) designHeight));
    paintLevels (g);
}

void Editor::paintFixedParts (juce::Graphics& g)
{
    const float h = (float) designHeight;
    g.drawImageAt (background, 0, 0);

    const auto productId = owner.getProductId();
    const auto& descriptor = owner.getDescriptor();
    const bool wood = descriptor.traits.cheeks == Cheeks::Wood;

    g.setColour (juce::Colour (wood ? 0xff59351f : 0xff252c2c));
    // Cheeks are 30 design units wide at both edges; wooden ones get a gradient and grain drawn
    // over this base fill.
    g.fillRect (0.0f, 0.0f, 30.0f, h);
    g.fillRect (1070.0f, 0.0f, 30.0f, h);

    if (wood)
    {
        for (const float x0 : { 0.0f, 1070.0f })
        {
            juce::ColourGradient fill (juce::Colour (0xff795132), x0, 0.0f, juce::Colour (0xff24170f), x0 + 30.0f, 0.0f, false);
            fill.addColour (0.35, juce::Colour (0xff67432b));
            g.setGradientFill (fill);
            g.fillRect (x0, 0.0f, 30.0f, h);

            // 35 grain lines spaced 0.85 units apart span about 29 of the cheek's 30 units, each
            // wobbling by two sine terms; every third line is light and the rest dark.
            for (int i = 0; i < 35; ++i)
            {
                const auto grainX = [x0, i] (float y)
                {
                    const float fi = (float) i;
                    return x0 + 0.85f * fi + 0.7f * std::sin (0.018f * y + 0.6f * fi) + 0.2f * std::sin (0.06f * y + fi);
                };
                juce::Path grain;
                grain.startNewSubPath (grainX (0.0f), 0.0f);
                // The grain is sampled every 4 design units down the full panel height.
                for (int y = 4; y <= designHeight; y += 4)
                    grain.lineTo (grainX ((float) y), (float) y);
                g.setColour (i % 3 == 0 ? juce::Colours::white.withAlpha (0.07f) : juce::Colours::black.withAlpha (0.15f));
                g.strokePath (grain, juce::PathStrokeType (0.65f));
            }

            g.setColour (juce::Colours::white.withAlpha (0.15f));
            g.drawLine (x0 + 2.0f, 0.0f, x0 + 2.0f, h, 1.0f);
            g.setColour (juce::Colours::black.withAlpha (0.6f));
            g.drawLine (x0 + 29.0f, 0.0f, x0 + 29.0f, h, 1.0f);
        }
    }

    g.setColour (juce::Colours::ivory.withAlpha (0.12f));
    g.drawRect (juce::Rectangle<float> (35.0f, 10.0f, 1030.0f, h - 20.0f), 2.0f);

    // Four screw heads, one near each corner of the cheeks, each drawn as shadow, shaded head,
    // rim, slot and a highlight on the slot.
    for (const auto& centre : { juce::Point<float> (15.0f, 20.0f), juce::Point<float> (15.0f, h - 20.0f),
                                juce::Point<float> (1085.0f, 20.0f), juce::Point<float> (1085.0f, h - 20.0f) })
    {
        const float sx = centre.x, sy = centre.y;
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillEllipse (sx - 8.0f, sy - 7.0f, 16.0f, 16.0f);
        juce::ColourGradient head (juce::Colour (0xffd4d4cc), sx - 5.0f, sy - 6.0f, juce::Colour (0xff373b3a), sx + 5.0f, sy + 6.0f, false);
        head.addColour (0.45, juce::Colour (0xff92958d));
        head.addColour (0.6, juce::Colour (0xff555956));
        g.setGradientFill (head);
        g.fillEllipse (sx - 6.0f, sy - 6.0f, 12.0f, 12.0f);
        g.setColour (juce::Colours::white.withAlpha (0.35f));
        g.drawEllipse (sx - 5.5f, sy - 5.5f, 11.0f, 11.0f, 0.6f);
        g.setColour (juce::Colour (0xff171c1c));
        g.drawLine (sx - 3.0f, sy + 2.0f, sx + 3.0f, sy - 2.0f, 2.0f);
        g.setColour (juce::Colour (0xffb9b9ad));
        g.drawLine (sx - 2.5f, sy + 3.0f, sx + 3.5f, sy - 1.0f, 0.6f);
    }

    const auto textColour = qorhardware::panelTextColour (descriptor);
    g.setColour (textColour);
    g.setFont (juce::Font (32.0f, juce::Font::bold));
    g.drawText ("Qor / " + juce::String (descriptor.name).toUpperCase(), 55, 30, 700, 48, juce::Justification::centredLeft, true);
    g.setFont (g.getCurrentFont().withHeight (14.0f));
    g.drawText (descriptor.tagline, 57, 83, 690, 24, juce::Justification::centredLeft, true);

    qorhardware::paintPanelPlates (g, productId, descriptor, designHeight);

    // The footer shares no pixels with the levels, so it can live in the fixed layer.
    g.setColour (textColour.withAlpha (0.7f));
    g.setFont (g.getCurrentFont().withHeight (11.0f));
    // The product ID is padded to two digits, so product 7 reads "07".
    g.drawText ("MERIDIAN SERIES / " + juce::String (productId).paddedLeft ('0', 2)
                    + juce::String::fromUTF8 ("     \xe2\x80\xa2     INDIVIDUAL EDITION ") + editionVersion(),
                50, designHeight - 25, 1000, 18, juce::Justification::centred, true);
}

void Editor::paintLevels (juce::Graphics& g)
{
    const auto& descriptor = owner.getDescriptor();

    // Copied before anything is drawn from it, oldest first.
    std::array<float, qorhardware::waveformPoints> waveform {};
    const auto start = owner.getWaveformPosition();
    for (uint32_t i = 0; i < (uint32_t) waveform.size(); ++i)
        waveform[i] = owner.getWaveformSample (start + i);

    g.setFont (juce::Font (14.0f, juce::Font::bold));
    // Peaks are turned into decibels here, and the reduction shown is the timer's smoothed value
    // rather than the processor's latest reading.
    qorhardware::paintPanelLevels (g, descriptor, designHeight, qorhardware::peakToDecibels (owner.getInputPeak()),
                                   qorhardware::peakToDecibels (owner.getOutputPeak()), displayedReduction, waveform);

    if (descriptor.traits.loadsImpulseResponse)
    {
        g.setColour (qorhardware::panelTextColour (descriptor));
        g.setFont (g.getCurrentFont().withHeight (12.0f));
        // Drawn on every repaint, so the name of a newly loaded response appears without the fixed
        // layer being rebuilt.
        g.drawText (owner.getCabinetName(), 55, designHeight - 47, 990, 18, juce::Justification::centredLeft, true);
    }
}

void Editor::resized()
{
    const float sx = (float) getWidth() / (float) designWidth;
    const float sy = (float) getHeight() / (float) designHeight;
    // Each placement scales a design rectangle with the same factors used by paint, so controls
    // line up with the painted panel.
    const auto place = [sx, sy] (juce::Component& c, qorhardware::Rect r) { c.setBounds (scaled (r, sx, sy)); };

    place (saveButton, { 770, 35, 75, 28 });
    place (loadButton, { 855, 35, 75, 28 });
    place (defaultButton, { 940, 35, 95, 28 });
    place (bypassButton, { 905, 79, 130, 28 });
    place (loadIrButton, { 740, 79, 145, 28 });

    // Recomputed from the product on each resize; index i pairs each slider and label with the
    // layout rectangles built for its row.
    const auto layout = qorhardware::computePanelLayout (owner.getProductId(), owner.getDescriptor());
    for (size_t i = 0; i < sliders.size(); ++i)
    {
        place (*sliders[i], layout.controlRects[i]);
        place (*labels[i], layout.labelRects[i]);
    }

    if (spectrumView != nullptr)
        place (*spectrumView, { 55, 120, 990, 240 });
    if (keyboard != nullptr)
    {
        place (*keyboard, { 50, designHeight - 105, 1000, 75 });
        // Refitted after the bounds are set, because the key width depends on the keyboard's new
        // width.
        fitKeysToWidth (*keyboard);
    }
}

void Editor::timerCallback()
{
    // One-pole smoothing: each tick closes 20% of the gap, so a jump from 0 to 10 reads 2, 3.6,
    // 4.88 and reaches about 90% after ten ticks, about a third of a second at 30 Hz.
    displayedReduction += 0.2f * (owner.getGainReduction() - displayedReduction);
    repaint();
}

void Editor::dialog (FileAction fileAction)
{
    const auto spec = dialogFor (fileAction);

    // Assigning a new chooser destroys any previous one; the dialog opens in the documents folder,
    // uses the native dialog and does not browse into file packages.
    fileChooser = std::make_unique<juce::FileChooser> (spec.title, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                       spec.patterns, true, false, nullptr);
    // The handler holds this editor weakly: a dialog answered after the window closed does nothing.
    fileChooser->launchAsync (spec.flags, [handler = FileResultHandler (*this, fileAction)] (const juce::FileChooser& chooser)
                              { handler (chooser); });
}

} // namespace qorsuite
