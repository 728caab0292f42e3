/*
 * Draws hardware-style buttons, toggle levers, fader caps and knurled rotary knobs by overriding
 * four LookAndFeel_V4 drawing callbacks, and the constructor sets text-box, button-text and
 * combo-box colours. Each override works only from the bounds, state and position JUCE passes in.
 * Each one paints layered shapes back to front: shadow, body, highlight, then marker. Two local
 * helpers turn an angle, measured clockwise from twelve o'clock, into a point and stroke a line
 * between two radii. The knob uses them for its scale ticks, knurling and pointer.
 */
#include "editor/Look.h"

#include <cmath>

namespace qorhardware
{
namespace
{
using juce::Colour;
namespace Colours = juce::Colours;

// Angle 0 at twelve o'clock, clockwise.
juce::Point<float> polar (float cx, float cy, float radius, float angle) noexcept
{
    // Sine gives x and negated cosine gives y because screen y grows downward. For example, angle
    // pi/2 with radius 10 about (0,0) gives (10, 0), which is three o'clock.
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}

// The offset shifts both ends by the same amount in x and y. The knob uses it to lay the pointer's
// shadow one unit down and to the right.
void radialLine (juce::Graphics& g, float cx, float cy, float r0, float r1, float angle, float thickness,
                 float offset = 0.0f)
{
    const auto a = polar (cx, cy, r0, angle), b = polar (cx, cy, r1, angle);
    g.drawLine (a.x + offset, a.y + offset, b.x + offset, b.y + offset, thickness);
}
} // namespace

// These colour ids are registered on the look itself, so any component using it that has no colour
// of its own for an id takes these.
Look::Look()
{
    setColour (juce::Slider::textBoxTextColourId, Colour (0xffeee7d3));
    setColour (juce::Slider::textBoxBackgroundColourId, Colour (0xff242825));
    setColour (juce::Slider::textBoxOutlineColourId, Colour (0xff71716a));
    setColour (juce::TextButton::textColourOffId, Colour (0xffeee7d3));
    setColour (juce::ComboBox::backgroundColourId, Colour (0xff282c29));
    setColour (juce::ComboBox::outlineColourId, Colour (0xff73736c));
}

Look::~Look() = default;

// The passed background colour is ignored. The face sits 1 unit lower while pressed and 1 unit
// higher otherwise, so a press reads as travel. Highlight only lightens the gradient's top stop,
// and the top gloss line dims while the button is down.
void Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    const auto bounds = button.getLocalBounds().toFloat();
    const float bx = bounds.getX(), by = bounds.getY(), bw = bounds.getWidth(), bh = bounds.getHeight();

    g.setColour (Colour (0xff111512));
    // jmax keeps sizes non-negative for buttons smaller than the inset. For example, a 3-unit-high
    // button gives 3 - 4 = -1, which is clamped to 0.
    g.fillRoundedRectangle (bx + 2.0f, by + 2.0f, juce::jmax (bw - 4.0f, 0.0f), juce::jmax (bh - 4.0f, 0.0f), 3.0f);

    const juce::Rectangle<float> inner (bx + 4.0f, by + 4.0f + (down ? 1.0f : -1.0f),
                                        juce::jmax (bw - 8.0f, 0.0f), juce::jmax (bh - 8.0f, 0.0f));
    g.setGradientFill (juce::ColourGradient (Colour (highlighted ? 0xff54584f : 0xff454940), inner.getX(), inner.getY(),
                                             Colour (0xff1c201c), inner.getX(), inner.getBottom(), false));
    g.fillRoundedRectangle (inner, 2.0f);

    g.setColour (Colours::white.withAlpha (down ? 0.08f : 0.22f));
    g.drawLine (inner.getX() + 2.0f, inner.getY() + 1.0f, inner.getRight() - 2.0f, inner.getY() + 1.0f, 1.0f);
}

// The highlight and down flags are ignored. The lever slot is a fixed 30 units wide at the left,
// and the label takes everything from x = 40. The slot height b is the button height minus 10, so
// a 30-high toggle gives a 20-high slot from y = 5 to 25.
void Look::drawToggleButton (juce::Graphics& g, juce::ToggleButton& toggle, bool, bool)
{
    const float w = (float) toggle.getWidth(), h = (float) toggle.getHeight();
    const float b = h - 10.0f;

    g.setColour (Colours::black.withAlpha (0.65f));
    g.fillRoundedRectangle (1.0f, 3.0f, 33.0f, juce::jmax (b + 4.0f, 0.0f), 3.0f);

    g.setGradientFill (juce::ColourGradient (Colour (0xffa7a99c), 3.0f, 5.0f, Colour (0xff353d36), 33.0f, b + 5.0f, false));
    g.fillRoundedRectangle (3.0f, 5.0f, 30.0f, b, 2.0f);

    // The lever points up when bypass is engaged.
    const float e = toggle.getToggleState() ? 10.0f : b;
    // e is the lever's centre: y = 10 when on and y = b when off, so a 30-high toggle moves it
    // between 10 and 20. The dark ellipse is the hole and the rounded bar is the handle.
    g.setColour (Colour (0xff111610));
    g.fillEllipse (12.0f, e - 4.0f, 12.0f, 8.0f);

    g.setGradientFill (juce::ColourGradient (Colour (0xfff0f0dd), 13.0f, e - 3.0f, Colour (0xff616a60), 23.0f, e + 3.0f, false));
    g.fillRoundedRectangle (13.0f, e - 3.0f, 11.0f, 6.0f, 2.0f);

    // The constructor does not set textColourId, so the label uses whatever the component or the
    // V4 defaults give.
    g.setColour (toggle.findColour (juce::ToggleButton::textColourId));
    g.setFont (12.0f);
    g.drawText (toggle.getButtonText(), juce::Rectangle<float> (40.0f, 0.0f, juce::jmax (0.0f, w - 40.0f), h),
                juce::Justification::centredLeft, true);
}

// The same vertical fader is drawn for every style, and the min/max positions are ignored.
// sliderPos is the y of the cap's centre line, so the cap spans sliderPos - 9 to sliderPos + 9 and
// its shadow reaches 5 units below.
void Look::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float, float,
                             juce::Slider::SliderStyle, juce::Slider&)
{
    const float cx = (float) x + (float) width * 0.5f, p = sliderPos;
    const float top = (float) y, fh = (float) height;

    g.setColour (Colour (0xff151a16));
    g.fillRoundedRectangle (cx - 4.0f, top, 8.0f, fh, 3.0f);

    g.setColour (Colours::white.withAlpha (0.2f));
    g.drawLine (cx + 5.0f, top, cx + 5.0f, top + fh, 1.0f);

    g.setColour (Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (cx - 18.0f, p - 8.0f, 38.0f, 22.0f, 3.0f);

    g.setGradientFill (juce::ColourGradient (Colour (0xffd1d0c1), cx, p - 9.0f, Colour (0xff656c60), cx, p + 9.0f, false));
    g.fillRoundedRectangle (cx - 17.0f, p - 9.0f, 34.0f, 18.0f, 2.0f);

    g.setColour (Colour (0xff272e25));
    g.drawLine (cx - 14.0f, p, cx + 14.0f, p, 2.0f);
}

// The radius leaves 12 units around the knob for the ticks (drawn at r+5 to r+8) and the shadow.
// For example, a 100x80 area gives r = 40 - 12 = 28 and d = 56.
void Look::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                             float startAngle, float endAngle, juce::Slider&)
{
    const float r = (float) juce::jmin (width, height) * 0.5f - 12.0f;
    const float d = 2.0f * r;
    const float cx = (float) x + (float) width * 0.5f, cy = (float) y + (float) height * 0.5f;
    const float left = cx - r, top = cy - r;

    // Five shadow discs are drawn largest first, each grown by n on every side and shifted 2 right
    // and 4 down. Alpha rises from 0.037 at n = 5 to 0.073 at n = 1, so the overlaps darken toward
    // the middle.
    for (int n = 5; n >= 1; --n)
    {
        const float fn = (float) n;
        g.setColour (Colours::black.withAlpha ((float) (6 - n) * 0.009f + 0.028f));
        const float size = juce::jmax (d + 2.0f * fn, 0.0f);
        g.fillEllipse (left - fn + 2.0f, top - fn + 4.0f, size, size);
    }

    g.setColour (Colour (0xff817e70));
    // Eleven ticks split the sweep into ten equal steps, with both ends included.
    for (int i = 0; i <= 10; ++i)
        radialLine (g, cx, cy, r + 5.0f, r + 8.0f, startAngle + (float) i * (endAngle - startAngle) / 10.0f, 1.0f);

    // This happens when the smaller side is 24 or less. The shadow and ticks above are still
    // drawn.
    if (r <= 0.0f)
        return; // nothing but the scale fits

    g.setGradientFill (juce::ColourGradient (Colour (0xff676962), left, top, Colour (0xff070a09), left + d, top + d, false));
    g.fillEllipse (left, top, d, d);

    // Knurling is 64 evenly spaced rim strokes. q = cos a - sin a peaks at the upper left (a =
    // 7pi/4, q = sqrt 2), where alpha reaches about 0.40. Strokes where q <= 0 stay at 0.12.
    for (int k = 0; k < 64; ++k)
    {
        const float a = (float) k * juce::MathConstants<float>::twoPi / 64.0f;
        const float q = std::cos (a) - std::sin (a);
        g.setColour (Colours::white.withAlpha (q > 0.0f ? q * 0.2f + 0.12f : 0.12f));
        radialLine (g, cx, cy, r - 1.0f, r - 6.0f, a, 0.8f);
    }

    const float skirt = juce::jmax (d - 10.0f, 0.0f);
    juce::ColourGradient skirtFill (Colour (0xff41423d), left + 5.0f, top + 5.0f,
                                    Colour (0xff101411), left + 5.0f + skirt, top + 5.0f + skirt, false);
    skirtFill.addColour (0.4, Colour (0xff292c26));
    g.setGradientFill (skirtFill);
    g.fillEllipse (left + 5.0f, top + 5.0f, skirt, skirt);
    g.setColour (Colours::black.withAlpha (0.5f));
    g.drawEllipse (left + 5.0f, top + 5.0f, skirt, skirt, 1.0f);

    // The cap is inset k = 0.39r on each side. For example, r = 28 gives k ≈ 10.9 and a cap
    // diameter of about 34.2.
    const float k = 0.39f * r, c = juce::jmax (d - 2.0f * k, 0.0f);
    const juce::Rectangle<float> cap (left + k, top + k, c, c);
    juce::ColourGradient capFill (Colour (0xffd8d5c7), cap.getX(), cap.getY(), Colour (0xff5c6058), cap.getRight(), cap.getBottom(), false);
    capFill.addColour (0.34, Colour (0xffa3a69a));
    capFill.addColour (0.51, Colour (0xffc9c9ba));
    capFill.addColour (0.7, Colour (0xff858a7f));
    g.setGradientFill (capFill);
    g.fillEllipse (cap);

    // Thirteen faint rings step 0.65 inward each, alternating white and black, so the innermost
    // ring is inset 8.45.
    for (int i = 1; i <= 13; ++i)
    {
        g.setColour ((i % 2 == 1 ? Colours::white : Colours::black).withAlpha (0.045f));
        const float o = 0.65f * (float) i, size = juce::jmax (c - 2.0f * o, 0.0f);
        g.drawEllipse (cap.getX() + o, cap.getY() + o, size, size, 0.4f);
    }

    g.setColour (Colours::black.withAlpha (0.5f));
    g.drawEllipse (cap, 0.8f);

    // The pointer angle is linear in position, so 0.5 lands midway. The pointer runs from 48% to
    // 85% of the radius: a 3-wide shadow offset one unit first, then a 2-wide light line on top.
    const float a = startAngle + position * (endAngle - startAngle);
    g.setColour (Colours::black.withAlpha (0.6f));
    radialLine (g, cx, cy, 0.48f * r, 0.85f * r, a, 3.0f, 1.0f);
    g.setColour (Colour (0xffeee5cb));
    radialLine (g, cx, cy, 0.48f * r, 0.85f * r, a, 2.0f);
}

} // namespace qorhardware
