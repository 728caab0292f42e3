/*
 * Exercises the plugin editor end to end: each fixture test builds a Processor around a
 * PassThroughEngine (or the product's own engine), wraps it in an Editor, then drives it with
 * parameter changes, synthetic mouse events, audio blocks and explicit timer ticks before checking
 * layout, parameter links, rendered pixels and window lifetime. The fixture owns the processor and
 * the editor, and `open` must run before anything else in a fixture test; the editor is always
 * destroyed before the processor it refers to. Pixel checks are written in design units, 1100 wide
 * and the product's design height tall, and mapped to image pixels at the current window size.
 * Panel helpers and product illustrations are also tested directly, without an editor.
 */
#include "core/Processor.h"
#include "editor/Editor.h"
#include "editor/Panel.h"
#include "tools/hosting/MessagePump.h"
#include "tools/hosting/QuietX11.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

using qorsuite::Editor;
using qorsuite::Processor;

namespace
{
// Registered as a global environment, so its SetUp runs once before any test and X11 errors from
// headless windows do not abort the run.
struct QuietDisplay : ::testing::Environment
{
    void SetUp() override { qorhost::ignoreX11Errors(); }
};
// Registration happens during static initialisation; gtest takes ownership of the environment, and
// the pointer is kept only to force that call.
const auto* const quietDisplay = ::testing::AddGlobalTestEnvironment (new QuietDisplay);

// Passes audio through unchanged and reports a fixed gain reduction, so the
// meters the panel shows are exactly what the test feeds in.
struct PassThroughEngine final : qorsuite::Engine
{
    // Returned by reductionValue, so a test sets it before `play` and the processor then reports
    // it.
    float reduction = 0.0f;
    // Each noteOn call is appended in arrival order, so a test can count how many times a note
    // reached the engine.
    std::vector<std::pair<int, float>> notesOn; // what an instrument was asked to play
    // Accumulates across the whole test; later expectations compare the full history, not just the
    // latest note-off.
    std::vector<int> notesOff;

    void prepare (double, int) override {}
    void processSample (float&, float&, const float*) noexcept override {}
    float meterValue (int) const noexcept override { return 0.0f; }
    int latencySamples() const noexcept override { return 0; }
    float reductionValue() const noexcept override { return reduction; }
    void noteOn (int note, float velocity) noexcept override { notesOn.push_back ({ note, velocity }); }
    void noteOff (int note) noexcept override { notesOff.push_back (note); }
    void allNotesOff() noexcept override {}
    void pitchBend (float) noexcept override {}
    void setImpulseResponse (const std::vector<float>&) override {}
};

// Holds one processor and its editor at a time; `open` replaces both, and the pixel helpers read
// the editor's current size and design height.
struct EditorFixture : ::testing::Test
{
    // Non-owning pointer into the engine the processor owns; it dangles once the processor is
    // replaced, which is why code that builds a processor with its own engine clears it.
    PassThroughEngine* engine = nullptr;
    std::unique_ptr<Processor> processor;
    std::unique_ptr<Editor> editor;

    void open (int productId)
    {
        // The old editor is dropped first because it refers to the old processor, which the next
        // lines destroy.
        editor.reset();
        auto passThrough = std::make_unique<PassThroughEngine>();
        // The raw pointer is taken before the move, since the unique_ptr is empty afterwards.
        engine = passThrough.get();
        processor = std::make_unique<Processor> (productId, std::move (passThrough));
        // Prepared at 48 kHz with 512-sample blocks before the editor is built, matching the block
        // size `play` uses.
        processor->prepareToPlay (48000.0, 512);
        editor = std::make_unique<Editor> (*processor);
    }

    // Destroys the editor explicitly while the processor is still alive, mirroring the order
    // `open` keeps.
    void TearDown() override { editor.reset(); }

    // Four blocks: enough to refill the whole 256-point waveform ring.
    void play (float level)
    {
        // One 512-sample stereo buffer is refilled every block: 4 x 512 = 2048 samples per channel
        // at a constant level, with no MIDI.
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 4; ++block)
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), level, 512);
            processor->processBlock (buffer, midi);
        }
    }

    // Reads the parameter's raw value, which is in its natural units (dB, Hz), not the 0 to 1
    // range.
    float value (const char* id) { return processor->getParameterState().getRawParameterValue (id)->load(); }

    void setValue (const char* id, float natural)
    {
        auto* parameter = processor->getParameterState().getParameter (id);
        // Converts the natural value to 0 to 1 first, then sets it the way a host automation
        // change would, notifying listeners such as the attached slider.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (natural));
    }

    // The editor's own painting (no children) at its current size.
    juce::Image render()
    {
        // A cleared ARGB image, so anything the editor does not paint stays transparent.
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paint (g);
        return image;
    }

    // Of the pixels in column x between design rows y0 and y1, the one nearest the colour:
    // a thin line lands on a different pixel row at every scale.
    juce::Colour nearestIn (const juce::Image& image, int x, int y0, int y1, juce::Colour colour) const
    {
        // The horizontal scale is always relative to the 1100-unit design width; the vertical
        // scale uses the product's design height, which differs by product (571 or 1081 in the
        // tests below).
        const float sx = (float) image.getWidth() / 1100.0f;
        const float sy = (float) image.getHeight() / (float) editor->getDesignHeight();
        // Column of the centre of design unit x: at 1650 wide, sx is 1.5 and x = 600 gives
        // floor(600.5 x 1.5) = 900.
        const int px = (int) std::floor (((float) x + 0.5f) * sx);
        juce::Colour best = image.getPixelAt (px, (int) ((float) y0 * sy));
        // Rows run from y0 x sy, truncated, through (y1 + 1) x sy inclusive: at 1650 x 856 on a
        // 571-unit design, sy is about 1.4991, so rows 150 to 152 become pixels 224 to 229.
        for (int py = (int) ((float) y0 * sy); py <= (int) ((float) (y1 + 1) * sy); ++py)
        {
            const auto c = image.getPixelAt (px, py);
            // Sum of absolute red, green and blue differences; alpha is ignored.
            const auto d = [colour] (juce::Colour a)
            {
                return std::abs (a.getRed() - colour.getRed()) + std::abs (a.getGreen() - colour.getGreen())
                     + std::abs (a.getBlue() - colour.getBlue());
            };
            // Strictly less, so on a tie the earliest row scanned is kept.
            if (d (c) < d (best))
                best = c;
        }
        return best;
    }

    // The pixel covering the centre of a design-space unit square.
    juce::Colour at (const juce::Image& image, int x, int y) const
    {
        // Same mapping as nearestIn on both axes; at the design size both scales are 1 and floor(x
        // + 0.5) is just x.
        const float sx = (float) image.getWidth() / 1100.0f;
        const float sy = (float) image.getHeight() / (float) editor->getDesignHeight();
        return image.getPixelAt ((int) std::floor (((float) x + 0.5f) * sx), (int) std::floor (((float) y + 0.5f) * sy));
    }
};

::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    // The largest single-channel difference must be within the tolerance; alpha is not compared.
    const int d = std::max ({ std::abs (actual.getRed() - expected.getRed()), std::abs (actual.getGreen() - expected.getGreen()),
                              std::abs (actual.getBlue() - expected.getBlue()) });
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString (false).toStdString() << " is not "
                                         << expected.toDisplayString (false).toStdString();
}
// A one-unit line covers no whole pixel at a fractional scale: it must at least dominate it.
::testing::AssertionResult closerTo (juce::Colour actual, juce::Colour line, juce::Colour ground)
{
    // Sum of channel differences; success only when strictly nearer the line colour than the
    // ground, so a half-covered pixel can still pass.
    const auto distance = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
    };
    if (distance (actual, line) < distance (actual, ground))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString (false).toStdString() << " is nearer the ground colour";
}
} // namespace

TEST_F (EditorFixture, CoilMantleWindowAndControls)
{
    // Product 25 at its design size: the limits are 0.9 and 1.5 times it, truncated, so 571 x 0.9
    // = 513.9 gives 513 and 571 x 1.5 = 856.5 gives 856.
    open (25);
    EXPECT_EQ (editor->getWidth(), 1100);
    EXPECT_EQ (editor->getHeight(), 571);
    EXPECT_TRUE (editor->isResizable());
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 990);
    EXPECT_EQ (constrainer->getMinimumHeight(), 513);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1650);
    EXPECT_EQ (constrainer->getMaximumHeight(), 856);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1100.0 / 571.0);

    // Controls are expected in this order; index i names slider i and label i.
    const char* names[] = { "Drive", "Low emphasis", "Damping", "Output", "Mix" };
    ASSERT_EQ (editor->getNumControls(), 5);
    for (int i = 0; i < 5; ++i)
    {
        auto* slider = editor->getSlider (i);
        SCOPED_TRACE (names[i]);
        EXPECT_EQ (slider->getName(), names[i]);
        EXPECT_EQ (editor->getLabel (i)->getText(), names[i]);
        EXPECT_EQ (slider->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (slider->isTextBoxEditable());
        EXPECT_EQ (slider->getTooltip(), juce::String (names[i]) + ": Shift-drag for fine control; double-click resets; type in the value box.");
        EXPECT_TRUE (slider->isVisible());
        EXPECT_EQ (slider->getParentComponent(), editor.get());
    }
    EXPECT_EQ (editor->getSlider (0)->getTextValueSuffix(), " dB");
    // The Mix value box has a single space as its suffix, unlike the " dB" of Drive.
    EXPECT_EQ (editor->getSlider (4)->getTextValueSuffix(), " ");
    EXPECT_EQ (editor->getKeyboard(), nullptr);

    // A set of visible button captions, so order and duplicates do not matter and hidden buttons
    // are not counted.
    std::set<juce::String> buttons;
    for (auto* child : editor->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->isVisible())
            buttons.insert (button->getButtonText());
    EXPECT_EQ (buttons, (std::set<juce::String> { "SAVE", "LOAD", "DEFAULT", "BYPASS" }));
}

TEST_F (EditorFixture, FaderRowsByProduct)
{
    struct Case
    {
        int productId;
        std::set<int> faders;
    };
    // For each product, the slider indices drawn as vertical faders; every other index must be
    // rotary, and an empty set means all rotary.
    const Case cases[] = {
        { 6, { 0, 1 } },
        { 9, { 0, 3 } },
        { 10, { 2, 3, 4 } },
        { 16, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } },
        { 60, { 5, 6, 7, 8, 9, 10, 11, 12, 13 } },
        { 61, { 7, 8, 9, 10, 11, 12 } },
        { 2, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("product " + std::to_string (c.productId));
        open (c.productId);
        // The editor makes one control per descriptor row, no more and no fewer.
        ASSERT_EQ (editor->getNumControls(), processor->getDescriptor().count);
        for (int i = 0; i < editor->getNumControls(); ++i)
            EXPECT_EQ (editor->getSlider (i)->getSliderStyle(),
                       c.faders.count (i) ? juce::Slider::LinearVertical : juce::Slider::RotaryHorizontalVerticalDrag) << i;
    }
}

TEST_F (EditorFixture, InstrumentKeyboardAndCabinetButton)
{
    // Product 57 has the taller 1081-unit design with an on-screen keyboard at the bottom; 24 to
    // 96 inclusive is 73 notes.
    open (57);
    EXPECT_EQ (editor->getDesignHeight(), 1081);
    auto* keyboard = editor->getKeyboard();
    ASSERT_NE (keyboard, nullptr);
    EXPECT_EQ (keyboard->getBounds(), juce::Rectangle<int> (50, 976, 1000, 75));
    EXPECT_EQ (keyboard->getRangeStart(), 24);
    EXPECT_EQ (keyboard->getRangeEnd(), 96);
    // The keys are sized for all 73 notes to fill the 1000 units, so the
    // framework scrolls back to the start of the range although 36 was asked for.
    EXPECT_EQ (keyboard->getLowestVisibleKey(), 24);

    // Reopening swaps in product 53, which has no keyboard but does have a LOAD IR button; if
    // several children carried that caption the last would be kept.
    open (53);
    EXPECT_EQ (editor->getKeyboard(), nullptr);
    juce::Button* loadIr = nullptr;
    for (auto* child : editor->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == "LOAD IR")
            loadIr = button;
    ASSERT_NE (loadIr, nullptr);
    EXPECT_TRUE (loadIr->isVisible());
    EXPECT_EQ (loadIr->getBounds(), juce::Rectangle<int> (740, 79, 145, 28));
}

// The keyboard's own drawing spans its rectangle at every window size: the
// separator line under the keys runs to the right edge, and the outermost
// black keys (C#1 and A#6 of the 43 white keys from C1 to C7) sit where a
// range filling the width puts them.
TEST_F (EditorFixture, KeyboardFillsItsRectangleAtEveryScale)
{
    // Both scales up and down, including widths that give fractional scales.
    open (57);
    for (const int width : { 1100, 1650, 733, 1001 })
    {
        SCOPED_TRACE (width);
        // The height follows the design aspect with integer division: 733 x 1081 / 1100 = 720.35,
        // giving 720.
        editor->setSize (width, width * editor->getDesignHeight() / 1100);
        auto* keyboard = editor->getKeyboard();
        ASSERT_NE (keyboard, nullptr);
        // Snapshot of the keyboard alone, in its own coordinates, so w and h are its pixel size at
        // this scale.
        const auto image = keyboard->createComponentSnapshot (keyboard->getLocalBounds());
        const int w = image.getWidth(), h = image.getHeight();
        EXPECT_EQ (keyboard->getLowestVisibleKey(), 24);

        // Scans right to left for the first pixel darker than the threshold and returns -1 when
        // none is; firstColumn scans left to right and returns w.
        const auto lastColumn = [&image, w] (int y, float below)
        {
            for (int x = w - 1; x >= 0; --x)
                if (image.getPixelAt (x, y).getBrightness() < below)
                    return x;
            return -1;
        };
        const auto firstColumn = [&image, w] (int y, float below)
        {
            for (int x = 0; x < w; ++x)
                if (image.getPixelAt (x, y).getBrightness() < below)
                    return x;
            return w;
        };
        // On the bottom row, some pixel darker than 0.95 brightness must lie in the last two
        // columns.
        EXPECT_GE (lastColumn (h - 1, 0.95f), w - 2) << "the line under the keys stops short";

        // A fifth of the way down lies within the black keys, where they are darker than 0.2
        // brightness.
        const int blackRow = h / 5;
        // The 43 white keys share the width, so the left edge of C#1 is expected at 0.58 key
        // widths and the right edge of A#6 at 41.49: at w = 1000 that is about 13.5 and 964.9
        // pixels, within 2 pixels either way.
        const float keyWidth = (float) w / 43.0f;
        EXPECT_NEAR ((float) firstColumn (blackRow, 0.2f), 0.58f * keyWidth, 2.0f) << "C#1";
        EXPECT_NEAR ((float) lastColumn (blackRow, 0.2f), (41.0f + 0.49f) * keyWidth, 2.0f) << "A#6";
    }
}

namespace
{
juce::MouseEvent keyboardMouse (juce::MidiKeyboardComponent& keyboard, int note)
{
    // Low on the key, below where black keys reach.
    const auto key = keyboard.getRectangleForKey (note);
    // Centred on the key and 85% of its height down, in the keyboard's own coordinates.
    const juce::Point<float> at { key.getCentreX(), key.getY() + key.getHeight() * 0.85f };
    // Left-button event with zero pressure, orientation, rotation and tilt, one click, not
    // dragged, pressed and released at the same point.
    return { juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
             0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &keyboard, &keyboard, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false };
}

void processOneBlock (Processor& processor, juce::MidiBuffer& midi)
{
    // A fresh 256-sample stereo buffer each call; the MIDI buffer is the caller's, so whatever the
    // processor leaves in it can be checked afterwards.
    juce::AudioBuffer<float> buffer (2, 256);
    processor.processBlock (buffer, midi);
}
} // namespace

// A key clicked on screen reaches the engine through the same MIDI path as the host's notes.
TEST_F (EditorFixture, OnScreenKeysPlayTheInstrument)
{
    open (57);
    // The keyboard only takes clicks that land on it where it shows: in a window.
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* keyboard = editor->getKeyboard();
    ASSERT_NE (keyboard, nullptr);
    juce::MidiBuffer midi;

    // The keyboard state changes at once, on MIDI channel 1, but the engine only sees the note
    // when the next block is processed.
    keyboard->mouseDown (keyboardMouse (*keyboard, 60));
    EXPECT_TRUE (processor->getKeyboardState().isNoteOn (1, 60));
    processOneBlock (*processor, midi);
    ASSERT_EQ (engine->notesOn.size(), 1u);
    EXPECT_EQ (engine->notesOn[0].first, 60);
    EXPECT_GT (engine->notesOn[0].second, 0.0f);
    EXPECT_LE (engine->notesOn[0].second, 1.0f);
    // The processor consumes the keyboard's events instead of leaving them in the output MIDI.
    EXPECT_TRUE (midi.isEmpty()) << "nothing is passed on";

    keyboard->mouseUp (keyboardMouse (*keyboard, 60));
    processOneBlock (*processor, midi);
    EXPECT_EQ (engine->notesOff, std::vector<int> { 60 });

    // A key still held when the window closes is let go, not left hanging.
    keyboard->mouseDown (keyboardMouse (*keyboard, 67));
    processOneBlock (*processor, midi);
    editor.reset();
    processOneBlock (*processor, midi);
    // Both releases are recorded: 60 from the mouse-up and 67 from closing the editor.
    EXPECT_EQ (engine->notesOff, (std::vector<int> { 60, 67 }));
    EXPECT_FALSE (processor->getKeyboardState().isNoteOn (1, 67));
}

TEST_F (EditorFixture, TheKeyboardShowsNotesTheHostPlays)
{
    open (57);
    auto* keyboard = editor->getKeyboard();
    ASSERT_NE (keyboard, nullptr);
    // Takes a fresh snapshot for every call and samples the low part of the key, below the black
    // keys.
    const auto keyColour = [keyboard] (int note) {
        const auto key = keyboard->getRectangleForKey (note);
        const auto image = keyboard->createComponentSnapshot (keyboard->getLocalBounds());
        return image.getPixelAt ((int) key.getCentreX(), (int) (key.getY() + key.getHeight() * 0.85f));
    };
    const auto up = keyColour (62);

    juce::MidiBuffer midi;
    // A host note-on on channel 2, ten samples into the block.
    midi.addEvent (juce::MidiMessage::noteOn (2, 62, 0.7f), 10);
    processOneBlock (*processor, midi);
    // Messages are pumped so the keyboard's repaint after the state change can run before the
    // snapshot.
    qorhost::pumpMessages (120);
    // The 0xffff mask covers all sixteen channels, so the note counts whatever channel it came on.
    EXPECT_TRUE (processor->getKeyboardState().isNoteOnForChannels (0xffff, 62));
    EXPECT_NE (keyColour (62), up) << "drawn pressed";
    EXPECT_EQ (keyColour (64), up) << "its neighbour is not";
    // Exactly one note-on shows the host's note is not sent to the engine a second time by the
    // keyboard state it lit up.
    ASSERT_EQ (engine->notesOn.size(), 1u) << "the host's note plays once, not again from the keyboard";

    midi.addEvent (juce::MidiMessage::noteOff (2, 62), 0);
    processOneBlock (*processor, midi);
    qorhost::pumpMessages (120);
    EXPECT_EQ (keyColour (62), up);
    EXPECT_EQ (engine->notesOff, std::vector<int> { 62 });
}

TEST_F (EditorFixture, ResizingScalesEveryChildAndTruncates)
{
    open (25);
    // The 1.5 times maximum: the bypass button at (905, 79, 130, 28) becomes x 1357.5 truncated to
    // 1357, width 195, y 79 x 1.4991 = 118.4 giving 118, and height 28 x 1.4991 = 41.97 giving 41
    // where 1.5 would give 42.
    editor->setSize (1650, 856);
    // 856 / 571 is a little under 1.5: y and heights truncate below the 1.5 figure.
    EXPECT_EQ (editor->getDefaultButton().getBounds(), juce::Rectangle<int> (1410, 52, 142, 41));
    EXPECT_EQ (editor->getBypassButton().getBounds(), juce::Rectangle<int> (1357, 118, 195, 41));
    EXPECT_EQ (editor->getSlider (0)->getBounds(), juce::Rectangle<int> (91, 611, 226, 161));
    EXPECT_EQ (editor->getLabel (0)->getBounds(), juce::Rectangle<int> (87, 557, 235, 50));

    // The 0.9 times minimum; truncation again decides each edge.
    editor->setSize (990, 513);
    EXPECT_EQ (editor->getSlider (0)->getBounds(), juce::Rectangle<int> (54, 366, 135, 97));
}

TEST_F (EditorFixture, ControlsAndParametersFollowEachOther)
{
    open (25);
    auto* drive = editor->getSlider (0);

    // Slider to parameter: a synchronous notification makes the attachment write the value before
    // the check.
    drive->setValue (12.0, juce::sendNotificationSync);
    EXPECT_NEAR (value ("drive"), 12.0f, 1e-3f);

    // Parameter to slider: a host-style change must move the slider.
    setValue ("drive", 3.0f);
    EXPECT_NEAR (drive->getValue(), 3.0, 1e-3);

    // Typing in the value box goes through the parameter's own text conversion.
    drive->setValue (drive->getValueFromText ("18.5 dB"), juce::sendNotificationSync);
    EXPECT_NEAR (value ("drive"), 18.5f, 1e-3f);

    // Every slider's range and double-click value must match its descriptor row; the default's
    // tolerance grows with its size, so a 12000 Hz default is allowed 0.12.
    for (int i = 0; i < editor->getNumControls(); ++i)
    {
        auto* slider = editor->getSlider (i);
        const auto& row = processor->getDescriptor().rows[i];
        EXPECT_NEAR (slider->getMinimum(), row.min, 1e-4) << row.id;
        EXPECT_NEAR (slider->getMaximum(), row.max, 1e-4) << row.id;
        EXPECT_TRUE (slider->isDoubleClickReturnEnabled()) << row.id;
        EXPECT_NEAR (slider->getDoubleClickReturnValue(), row.defaultValue, 1e-5 * std::max (1.0f, std::abs (row.defaultValue))) << row.id;
    }

    auto& bypass = editor->getBypassButton();
    // The bypass button is tied to the "bypass" parameter in both directions, like the sliders.
    bypass.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (value ("bypass"), 1.0f);
    setValue ("bypass", 0.0f);
    EXPECT_FALSE (bypass.getToggleState());
}

namespace
{
juce::MouseEvent mouseAt (juce::Component& target, juce::Point<float> position, juce::Point<float> downAt,
                          juce::ModifierKeys mods, bool dragged = false)
{
    // Position and press point are separate so a drag can report how far it has moved from where
    // it started.
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &target, &target, juce::Time::getCurrentTime(), downAt, juce::Time::getCurrentTime(), 1, dragged };
}

// Presses at the centre, drags right by the given pixels in steps of 4, releases; returns the value change.
double drag (juce::Slider& slider, float pixels, juce::ModifierKeys extra)
{
    // The left button is always added to whatever modifiers the caller passes.
    const auto mods = extra.withFlags (juce::ModifierKeys::leftButtonModifier);
    const auto start = slider.getLocalBounds().getCentre().toFloat();
    const double before = slider.getValue();
    slider.mouseDown (mouseAt (slider, start, start, mods));
    // For 40 pixels this sends ten drag events at 4, 8 and so on up to 40, then releases at 40.
    for (float moved = 4.0f; moved <= pixels; moved += 4.0f)
        slider.mouseDrag (mouseAt (slider, start + juce::Point<float> (moved, 0.0f), start, mods, true));
    slider.mouseUp (mouseAt (slider, start + juce::Point<float> (pixels, 0.0f), start, mods, true));
    return slider.getValue() - before;
}
} // namespace

TEST_F (EditorFixture, ShiftDragIsFinerAndAltClickOrDoubleClickResets)
{
    open (25);
    auto* drive = editor->getSlider (0);

    drive->setValue (6.0, juce::sendNotificationSync);
    // The same 40-pixel drag from the same start value, plain and then with Shift.
    const double plain = drag (*drive, 40.0f, {});
    drive->setValue (6.0, juce::sendNotificationSync);
    const double fine = drag (*drive, 40.0f, juce::ModifierKeys::shiftModifier);
    EXPECT_GT (plain, 1.0);
    // Shift dragging must move about a tenth as far, within 5% of the plain change.
    EXPECT_NEAR (fine * 10.0, plain, 0.05 * plain);
    EXPECT_NEAR (value ("drive"), 6.0 + fine, 1e-3);

    const auto centre = drive->getLocalBounds().getCentre().toFloat();
    drive->setValue (20.0, juce::sendNotificationSync);
    // A press and release with Alt held must return Drive to its default of 6 dB.
    drive->mouseDown (mouseAt (*drive, centre, centre, juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier)));
    drive->mouseUp (mouseAt (*drive, centre, centre, juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier)));
    EXPECT_NEAR (value ("drive"), 6.0f, 1e-3f);

    drive->setValue (20.0, juce::sendNotificationSync);
    // A double-click also returns it to the default.
    drive->mouseDoubleClick (mouseAt (*drive, centre, centre, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_NEAR (value ("drive"), 6.0f, 1e-3f);
}

TEST_F (EditorFixture, DefaultButtonResetsRowsAndLeavesBypass)
{
    open (25);
    // 0.93 is a normalised value, so every row is pushed near the top of its range.
    for (auto* id : { "drive", "low", "damp", "output", "mix" })
        processor->getParameterState().getParameter (id)->setValueNotifyingHost (0.93f);
    setValue ("bypass", 1.0f);

    editor->getDefaultButton().triggerClick();
    // Queued messages are pumped so anything the click leaves for the message loop runs before the
    // checks.
    qorhost::pumpMessages (50);

    EXPECT_NEAR (value ("drive"), 6.0f, 1e-3f);
    EXPECT_NEAR (value ("low"), 3.0f, 1e-3f);
    EXPECT_NEAR (value ("damp"), 12000.0f, 0.5f);
    EXPECT_NEAR (value ("output"), 0.0f, 1e-3f);
    EXPECT_NEAR (value ("mix"), 1.0f, 1e-4f);
    // Bypass keeps the value it had; the reset covers only the control rows.
    EXPECT_EQ (value ("bypass"), 1.0f);
    // The slider follows the reset parameter, not only the parameter state.
    EXPECT_NEAR (editor->getSlider (2)->getValue(), 12000.0, 0.5);
}

TEST_F (EditorFixture, ReductionIsSmoothedPerTick)
{
    open (5);
    engine->reduction = 10.0f;
    play (0.5f);
    // Playing alone does not move the display; only a timer tick does.
    EXPECT_EQ (editor->getDisplayedReduction(), 0.0f);
    // Each tick moves the displayed value a fifth of the way to the reported one: 0 to 2, then 2 +
    // 0.2 x 8 = 3.6.
    editor->timerCallback();
    EXPECT_FLOAT_EQ (editor->getDisplayedReduction(), 2.0f);
    editor->timerCallback();
    EXPECT_FLOAT_EQ (editor->getDisplayedReduction(), 3.6f);
    engine->reduction = 0.0f;
    play (0.5f);
    editor->timerCallback();
    // With the target back at 0 the same rule gives 3.6 x 0.8 = 2.88.
    EXPECT_FLOAT_EQ (editor->getDisplayedReduction(), 2.88f);
}

// ---- Pixels ------------------------------------------------------------------

struct Scale
{
    // Window size used by the parameterised pixel tests.
    int width, height;
};

// gtest uses this to print the parameter in failure messages.
void PrintTo (const Scale& scale, std::ostream* out) { *out << scale.width << " x " << scale.height; }

class EditorPixels : public EditorFixture, public ::testing::WithParamInterface<Scale>
{
};

TEST_P (EditorPixels, PlatesCheeksMetersAndWaveform)
{
    open (25);
    // Rendered once at 1100 x 571 before resizing, so a drawing kept from the first size would
    // show up at the second.
    render(); // drawn once at the design size first: a resize must not reuse that drawing
    editor->setSize (GetParam().width, GetParam().height);

    const juce::Colour panel (0xff647889);
    // The expected plate is the panel colour blended 35% toward a dark colour, and its caption
    // band adds ivory at 12% over that.
    const auto plate = panel.interpolatedWith (juce::Colour (0xff111c20), 0.35f);
    const auto band = plate.overlaidWith (juce::Colours::ivory.withAlpha (0.12f));

    play (1.0f); // full scale: both meters at 0 dBFS, the trace pinned at the top
    auto image = render();
    // Sample points are in design units; at uses the pixel under each unit's centre at the current
    // scale.
    EXPECT_TRUE (near (at (image, 10, 300), juce::Colour (0xff252c2c)));   // plain cheek
    EXPECT_TRUE (near (at (image, 1090, 300), juce::Colour (0xff252c2c)));
    EXPECT_TRUE (near (at (image, 400, 440), plate));                      // HF DAMPING plate, below its caption
    EXPECT_TRUE (near (at (image, 399, 290), band));                       // its caption band
    EXPECT_TRUE (near (at (image, 60, 180), juce::Colour (0xff182326)));   // strip
    EXPECT_TRUE (near (at (image, 900, 165), juce::Colour (0xfff18863)));  // IN bar, full
    EXPECT_TRUE (near (at (image, 1028, 218), juce::Colour (0xfff18863))); // OUT bar, to its end
    // The zero line is a one-unit line, so it only has to dominate its pixel.
    EXPECT_TRUE (closerTo (at (image, 600, 185), juce::Colour (0xff34464a), juce::Colour (0xff0e1c20))); // zero line
    EXPECT_TRUE (near (at (image, 600, 200), juce::Colour (0xff0e1c20)));  // waveform window

    play (0.0f); // silence: empty bars
    image = render();
    // After silence both meter bars are empty at the left of their range.
    EXPECT_TRUE (near (at (image, 822, 165), juce::Colour (0xff35433e)));
    EXPECT_TRUE (near (at (image, 822, 218), juce::Colour (0xff35433e)));

    play (0.5f); // -6.02 dBFS: 188 of 210 units
    image = render();
    EXPECT_TRUE (near (at (image, 1006, 165), juce::Colour (0xff9bcdb0)));
    EXPECT_TRUE (near (at (image, 1010, 165), juce::Colour (0xff35433e)));
}

TEST_P (EditorPixels, ReductionBarFillsAtFortyDecibels)
{
    open (5);
    // Product 5 at the same width, with the height from its design aspect.
    editor->setSize (GetParam().width, GetParam().width * editor->getDesignHeight() / 1100);
    engine->reduction = 40.0f;
    play (0.25f);
    // Forty ticks toward 40 dB leave 40 x 0.8^40, about 0.005 dB, inside the 0.01 tolerance.
    for (int i = 0; i < 40; ++i)
        editor->timerCallback();
    EXPECT_NEAR (editor->getDisplayedReduction(), 40.0f, 0.01f);

    const auto image = render();
    // Sample points on the reduction bar at x 551 and 778 must both be filled when the display
    // reaches 40 dB.
    EXPECT_TRUE (near (at (image, 540, 140), juce::Colour (0xffe3d2a8)));
    EXPECT_TRUE (near (at (image, 551, 212), juce::Colour (0xff835335)));
    EXPECT_TRUE (near (at (image, 778, 212), juce::Colour (0xff835335)));

    // The bar spans 230 units for 36 dB, so 9 dB fills 57.5 units from x 550: unit 600 is filled
    // and 610 is not.
    engine->reduction = 9.0f; // settles at a quarter of the scale
    play (0.25f);
    // Eighty ticks from 40 toward 9 leave a negligible remainder.
    for (int i = 0; i < 80; ++i)
        editor->timerCallback();
    const auto quarter = render();
    EXPECT_TRUE (near (at (quarter, 600, 212), juce::Colour (0xff835335)));
    EXPECT_TRUE (near (at (quarter, 610, 212), juce::Colour (0xffada388)));
}

TEST_P (EditorPixels, ReductionMeterShowsWhatEachDynamicsProductReports)
{
    // The real engines on real signals: whatever reduction the engine reports
    // after a block is what the bar settles to.
    struct Case
    {
        int product;
        std::vector<std::pair<const char*, float>> settings;
        float level;
        bool alternating; // a tone at half the rate, for the side-chain high-pass
        double frequency; // a sine instead, when above 0
        // Number of 512-sample blocks played before the reported reduction is read.
        int blocks;
    };
    const Case cases[] {
        { 2, {}, 1.0f, false, 0.0, 100 },
        { 3, { { "threshold", -30.0f }, { "knee", 0.0f } }, 0.316f, true, 0.0, 100 },
        { 4, {}, 0.5f, false, 0.0, 200 },
        { 5, {}, 1.0f, false, 0.0, 100 },
        { 6, { { "attack", -18.0f } }, 0.5f, false, 0.0, 2 },
        { 7, { { "range", 18.0f } }, 0.0f, false, 0.0, 200 },
        { 8, {}, 0.5f, false, 6500.0, 100 },
        { 9, { { "input", 12.0f } }, 1.0f, false, 0.0, 100 },
        { 10, {}, 1.0f, false, 0.0, 200 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.product);
        editor.reset();
        // The processor built below uses the product's own engine, so the pass-through pointer
        // would dangle.
        engine = nullptr;
        processor = std::make_unique<Processor> (c.product);
        // Settings are applied before prepareToPlay and before any audio.
        for (const auto& [id, natural] : c.settings)
            setValue (id, natural);
        processor->prepareToPlay (48000.0, 512);
        editor = std::make_unique<Editor> (*processor);
        editor->setSize (GetParam().width, GetParam().width * editor->getDesignHeight() / 1100);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < c.blocks; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    // The sample index runs on across blocks, so the sine keeps its phase from
                    // block to block; both channels get the same sample.
                    const int n = block * 512 + i;
                    float x = c.level;
                    if (c.alternating)
                        x = (n % 2 == 0) ? c.level : -c.level;
                    else if (c.frequency > 0.0)
                        x = (float) (c.level * std::sin (2.0 * juce::MathConstants<double>::pi * c.frequency * n / 48000.0));
                    buffer.setSample (ch, i, x);
                }
            processor->processBlock (buffer, midi);
        }
        const float reported = processor->getGainReduction();
        // What the processor reports must be exactly the engine's own value.
        EXPECT_FLOAT_EQ (reported, processor->getEngine().reductionValue());
        // Between 3 and 33 dB keeps the bar's edge well inside its 230 units: 33 dB fills 210.8.
        ASSERT_GT (reported, 3.0f);
        ASSERT_LT (reported, 33.0f);

        // 150 ticks leave 0.8^150 of the gap, far under 1e-3 dB.
        for (int i = 0; i < 150; ++i)
            editor->timerCallback();
        EXPECT_NEAR (editor->getDisplayedReduction(), reported, 1e-3f);

        const auto image = render();
        // Filled units from x 550: for example, 9 dB gives floor(230 x 9 / 36) = 57, and the
        // pixels 3 units either side of that edge must differ.
        const int filled = (int) std::floor (230.0f * reported / 36.0f);
        EXPECT_TRUE (near (at (image, 550 + filled - 3, 212), juce::Colour (0xff835335))) << reported << " dB";
        EXPECT_TRUE (near (at (image, 550 + filled + 3, 212), juce::Colour (0xffada388))) << reported << " dB";
    }
}

TEST_P (EditorPixels, WaveformRunsOldestToNewestAndPinsOverloads)
{
    open (25);
    editor->setSize (GetParam().width, GetParam().height);

    // 1024 samples at +2, then 1024 at -2: the older half sits left, pinned to the top edge.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // 2048 samples in all, so the waveform ring is completely refilled by this run.
    for (const float level : { 2.0f, 2.0f, -2.0f, -2.0f })
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), level, 512);
        processor->processBlock (buffer, midi);
    }

    const auto image = render();
    const juce::Colour trace (0xffa9d9cd), window (0xff0e1c20);
    // A thin trace lands on different pixel rows at each scale, so the nearest pixel in a
    // three-unit band is compared: at x 600 it must be at the top and not the bottom, and at x 750
    // the other way round.
    EXPECT_TRUE (closerTo (nearestIn (image, 600, 150, 152, trace), trace, window));
    EXPECT_TRUE (near (nearestIn (image, 600, 217, 219, trace), window));
    EXPECT_TRUE (closerTo (nearestIn (image, 750, 217, 219, trace), trace, window));
    EXPECT_TRUE (near (nearestIn (image, 750, 150, 152, trace), window));
    // A level of 2 is about +6.02 dBFS, above full scale, and the bar must still read full.
    EXPECT_TRUE (near (at (image, 1028, 165), juce::Colour (0xfff18863))); // +6 dBFS: full and hot
}

TEST_P (EditorPixels, LightPanelsGetLighterPlatesAndDarkText)
{
    // Product 10's descriptor colour is light; the assertion guards that premise.
    open (10);
    editor->setSize (GetParam().width, GetParam().width * editor->getDesignHeight() / 1100);
    const juce::Colour panel (processor->getDescriptor().colour);
    ASSERT_GT (panel.getPerceivedBrightness(), 0.6f);
    // On a light panel the plate is blended 22% toward white, and the caption band overlays the
    // dark text colour at 12%.
    const auto plate = panel.interpolatedWith (juce::Colours::white, 0.22f);

    const auto image = render();
    EXPECT_TRUE (near (at (image, 60, 450), plate)); // CROSSOVERS, left of its first control
    EXPECT_TRUE (near (at (image, 52, 290), plate.overlaidWith (juce::Colour (0xff1c2524).withAlpha (0.12f))));
    // Labels use the same dark colour as their text.
    EXPECT_EQ (editor->getLabel (0)->findColour (juce::Label::textColourId), juce::Colour (0xff1c2524));
}

// Runs each pixel test at the design size and at 1.5 times; each instance is named after its
// width.
INSTANTIATE_TEST_SUITE_P (Scales, EditorPixels, ::testing::Values (Scale { 1100, 571 }, Scale { 1650, 856 }),
                          [] (const ::testing::TestParamInfo<Scale>& scale) { return std::to_string (scale.param.width); });

TEST (PanelTexture, SameSeedSameImageAndBrightPanelsGetWideSpeckles)
{
    const auto base = juce::Colour (0xff647889).brighter (0.2f);
    // The same size, colour and seed must give identical images, and a different seed must differ
    // in more than 1000 of the 20000 pixels.
    const auto a = qorhardware::makePanelTexture (200, 100, base, 25 * 1249);
    const auto b = qorhardware::makePanelTexture (200, 100, base, 25 * 1249);
    const auto c = qorhardware::makePanelTexture (200, 100, base, 26 * 1249);
    int differentFromC = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
        {
            ASSERT_EQ (a.getPixelAt (x, y), b.getPixelAt (x, y)) << x << ", " << y;
            differentFromC += a.getPixelAt (x, y) != c.getPixelAt (x, y);
        }
    EXPECT_GT (differentFromC, 1000);
    EXPECT_EQ (a.getFormat(), juce::Image::RGB);
}

TEST (PanelText, LevelsAndTextColour)
{
    // Zero, negative, tiny (1e-6 would be -120 dB) and NaN peaks all clamp to the -90 dB floor.
    EXPECT_EQ (qorhardware::peakToDecibels (0.0f), -90.0f);
    EXPECT_EQ (qorhardware::peakToDecibels (-1.0f), -90.0f);
    EXPECT_EQ (qorhardware::peakToDecibels (1e-6f), -90.0f);
    EXPECT_EQ (qorhardware::peakToDecibels (std::nanf ("")), -90.0f);
    EXPECT_FLOAT_EQ (qorhardware::peakToDecibels (1.0f), 0.0f);
    // 20 x log10(0.5) is about -6.0206 dB.
    EXPECT_NEAR (qorhardware::peakToDecibels (0.5f), -6.0206f, 1e-3f);

    auto light = qorsuite::describeProduct (25);
    // The text colour depends on the descriptor's colour: product 25's panel gets ivory, and
    // changing only the colour to a light one switches it to the dark colour.
    EXPECT_EQ (qorhardware::panelTextColour (light), juce::Colours::ivory);
    light.colour = 0xffd8d0b8;
    EXPECT_EQ (qorhardware::panelTextColour (light), juce::Colour (0xff1c2524));
}

TEST_F (EditorFixture, BypassLeverIsUpWhenBypassed)
{
    open (25);
    auto& lever = editor->getBypassButton();
    // The lever's bounds at the design size; the pixel coordinates below are in its own space.
    ASSERT_EQ (lever.getBounds(), juce::Rectangle<int> (905, 79, 130, 28));
    const auto snapshot = [&lever]
    {
        juce::Image image (juce::Image::ARGB, lever.getWidth(), lever.getHeight(), true);
        juce::Graphics g (image);
        // Paints the lever and any children into a fresh transparent image for each state.
        lever.paintEntireComponent (g, false);
        return image;
    };
    const juce::Colour hole (0xff111610);

    setValue ("bypass", 1.0f);
    const auto up = snapshot();
    setValue ("bypass", 0.0f);
    const auto down = snapshot();

    // The hole shows just above the lever: at the top when on, at the bottom when off.
    EXPECT_TRUE (near (up.getPixelAt (18, 6), hole, 6));
    EXPECT_FALSE (near (up.getPixelAt (18, 14), hole, 40));
    EXPECT_TRUE (near (down.getPixelAt (18, 14), hole, 6));
    EXPECT_FALSE (near (down.getPixelAt (18, 6), hole, 40));
}

// ---- Lifetime ----------------------------------------------------------------

namespace
{
juce::StringArray windowTitles()
{
    juce::StringArray titles;
    // Names of every top-level window currently open.
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        titles.add (juce::TopLevelWindow::getTopLevelWindow (i)->getName());
    return titles;
}
} // namespace

TEST_F (EditorFixture, DialogsOpenUnderTheirTitlesAndCloseWithTheEditor)
{
    open (53);
    // Output is moved off its default so the check after closing shows the dialogs changed no
    // parameter.
    setValue ("output", 5.0f);
    ASSERT_TRUE (windowTitles().isEmpty());

    // Without a desktop file-dialog helper the framework shows its own dialog window,
    // titled like the native one.
    const char* titles[] = { "Load Qor preset", "Save Qor preset", "Load cabinet impulse response" };
    for (int action = 0; action < 3; ++action)
    {
        // Actions 0 to 2 are cast to FileAction in the same order as the titles above; pumping
        // lets each dialog window appear.
        editor->dialog ((qorsuite::FileAction) action);
        qorhost::pumpMessages (100);
        ASSERT_NE (editor->getFileChooser(), nullptr);
        EXPECT_EQ (windowTitles(), juce::StringArray (titles[action])) << "each dialog replaces the one before";
    }

    // Destroying the editor must also close its open dialog once messages are pumped.
    editor.reset();
    qorhost::pumpMessages (200);
    EXPECT_TRUE (windowTitles().isEmpty());
    EXPECT_NEAR (value ("output"), 5.0f, 1e-3f);
}

TEST (EditorLifecycle, ManyEditorsInARow)
{
    // Each processor gets eight editors in a row, each created, painted in full and destroyed.
    for (const int productId : { 25, 5, 16, 53, 57 })
    {
        Processor processor (productId);
        processor.prepareToPlay (48000.0, 512);
        for (int i = 0; i < 8; ++i)
        {
            // The editor from the previous pass is already destroyed, so each call must yield a
            // new one.
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            juce::Image image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
            juce::Graphics g (image);
            editor->paintEntireComponent (g, false);
        }
        // Once the last editor is gone the processor must report no active editor.
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }
}

// ---- Illustrations -------------------------------------------------------------

namespace
{
juce::Image illustrationOf (int productId)
{
    // A transparent 1100 x 260 strip; only the drawing's ink has alpha.
    juce::Image image (juce::Image::ARGB, 1100, 260, true);
    juce::Graphics g (image);
    // The context's font is fixed first, so any text drawn with the current font has the same size
    // every run.
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    qorhardware::drawIllustration (g, qorsuite::describeProduct (productId));
    return image;
}

// Counts a pixel as ink only above alpha 100 of 255, ignoring faint anti-aliased edges.
bool inked (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha() > 100; }
} // namespace

TEST (Illustrations, EveryFigureStaysLeftOfTheMetersInsideTheStrip)
{
    for (int productId = 2; productId <= 62; ++productId)
    {
        // Products 11 to 18 are skipped.
        if (productId >= 11 && productId <= 18)
            continue;
        SCOPED_TRACE ("product " + std::to_string (productId));
        const auto image = illustrationOf (productId);
        int outside = 0, inside = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                {
                    // Anti-aliased edges may bleed one pixel.
                    const bool within = x >= 64 && x <= 506 && y >= 126 && y <= 233;
                    (within ? inside : outside) += 1;
                }
        EXPECT_EQ (outside, 0);
        EXPECT_GT (inside, 500);

        int captionInk = 0; // the caption, drawn last, over the figure
        // The caption area at rows 128 to 145 must carry more than 50 visible pixels.
        for (int y = 128; y < 146; ++y)
            for (int x = 66; x < 504; ++x)
                captionInk += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        EXPECT_GT (captionInk, 50);
    }
}

TEST (Illustrations, SpeakerCountsAndPlacesFollowTheProduct)
{
    struct Case
    {
        int productId;
        std::vector<float> centres;
    };
    // Five possible centres 105 units apart; each product lists which ones carry a speaker.
    const Case cases[] = { { 52, { 170.0f, 275.0f, 380.0f } }, { 53, { 222.5f, 327.5f } }, { 54, { 275.0f } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("product " + std::to_string (c.productId));
        const auto image = illustrationOf (c.productId);
        int rings = 0;
        // Count outer rings crossed along y 190 between the grille bars: each speaker's
        // 60-unit ring shows as ink 29 to 31 units either side of its centre.
        for (const float centre : { 170.0f, 222.5f, 275.0f, 327.5f, 380.0f })
        {
            const bool expected = std::find (c.centres.begin(), c.centres.end(), centre) != c.centres.end();
            // For a centre of 222.5 the two samples are x 192 and x 252, both truncated to whole
            // pixels.
            const bool left = inked (image, (int) (centre - 30.0f), 190), right = inked (image, (int) (centre + 29.5f), 190);
            EXPECT_EQ (left && right, expected) << centre;
            rings += left && right ? 1 : 0;
        }
        // The number of rings found must equal the number of expected centres.
        EXPECT_EQ (rings, (int) c.centres.size());
    }
}
