/*
 * Paints a product's panel face: the section plates from the computed layout, the illustration
 * strip, and either a spectrum text line, a gain-reduction meter or an output waveform, plus IN
 * and OUT bar meters. paintPanelPlates draws what depends only on the product, and
 * paintPanelLevels draws what follows the audio values passed in. paintPanel runs them in that
 * order so the levels sit on top. Both save the graphics state and clip to the panel area above
 * the keyboard space before drawing. Text colour, fitted text, font height, peak-to-dBFS
 * conversion and a seeded metal texture are provided here for callers elsewhere.
 */
#include "editor/Panel.h"

#include "editor/PanelLayout.h"

#include <cmath>

namespace qorhardware
{
namespace
{
using juce::Colour;
namespace Colours = juce::Colours;

using qorsuite::Readout;

// Keeps one digit after the point, so -12.345 gives "-12.3".
juce::String oneDecimal (float value) { return juce::String (value, 1); }

// The reduction meter's full scale.
constexpr float reductionScaleDb = 36.0f;

// The layout is recomputed on every call. Plates are lightened toward white on light panels and
// darkened on dark ones. The light/dark choice follows panelTextColour, so plate tone and text
// flip together at brightness 0.6.
void drawSections (juce::Graphics& g, int productId, const qorsuite::ProductDescriptor& descriptor)
{
    const auto layout = computePanelLayout (productId, descriptor);
    const Colour panel (descriptor.colour);
    const Colour text = panelTextColour (descriptor);
    // Any text colour other than ivory means panelTextColour judged the panel light.
    const bool light = text != Colours::ivory;
    const Colour plate = light ? panel.interpolatedWith (Colours::white, 0.22f)
                               : panel.interpolatedWith (Colour (0xff111c20), 0.35f);

    setFontHeight (g, 11.0f);
    for (int i = 0; i < layout.plateCount; ++i)
    {
        const auto& r = layout.plates[(size_t) i].bounds;
        const float x = (float) r.x, y = (float) r.y, w = (float) r.w, h = (float) r.h;

        g.setColour (Colours::black.withAlpha (0.2f));
        g.fillRoundedRectangle (x, y + 3.0f, w, h, 6.0f);
        g.setColour (plate);
        g.fillRoundedRectangle (x, y, w, h, 6.0f);
        g.setColour (text.withAlpha (0.32f));
        g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 6.0f, 1.0f);
        g.setColour (text.withAlpha (0.12f));
        // The caption band is a 27-unit strip inset 1 unit at the plate's top, with the caption
        // fitted into 23 units starting at y + 3.
        g.fillRect (r.x + 1, r.y + 1, r.w - 2, 27);
        g.setColour (text);
        drawFitted (g, layout.plates[(size_t) i].caption, r.x + 7, r.y + 3, r.w - 14, 23);

        // The tap and operator columns get a spine down their left edge.
        if (i < descriptor.traits.spinedPlates)
        {
            // Only the first spinedPlates plates in layout order get the bar. It runs from 32
            // below the plate's top to 8 above its bottom.
            g.setColour (text.withAlpha (0.22f));
            g.fillRect (r.x + 3, r.y + 32, 3, r.h - 40);
        }
    }
}

// Non-finite levels print as -90, matching the floor of peakToDecibels. Aggregate reduction is
// shown only when the traits ask for it, and negative or non-finite reduction prints as 0.0.
void drawEqualiserLevels (juce::Graphics& g, const qorsuite::ProductDescriptor& descriptor,
                          float inputDb, float outputDb, float reductionDb)
{
    g.setColour (panelTextColour (descriptor));
    setFontHeight (g, 11.0f);
    const auto level = [] (float db) { return oneDecimal (std::isfinite (db) ? db : -90.0f); };
    drawFitted (g, "INPUT " + level (inputDb) + " dBFS    /    OUTPUT " + level (outputDb) + " dBFS", 55, 370, 650, 22);

    if (descriptor.traits.showsAggregateReduction)
    {
        const float r = (std::isfinite (reductionDb) && reductionDb > 0.0f) ? reductionDb : 0.0f;
        drawFitted (g, "AGGREGATE REDUCTION " + oneDecimal (r) + " dB", 705, 370, 340, 22);
    }
}

// The bar is 230 units for 36 dB, so 9 dB gives floor(230 * 0.25) = 57 units. Anything past 36 dB
// fills it, and since r is never negative the bar never shrinks below zero.
void drawReductionMeter (juce::Graphics& g, float reductionDb)
{
    const float r = (std::isfinite (reductionDb) && reductionDb > 0.0f) ? reductionDb : 0.0f;

    g.setColour (Colour (0xffe3d2a8));
    g.fillRoundedRectangle (readoutX, readoutY, readoutWidth, readoutHeight, 5.0f);
    g.setColour (Colour (0xff29322f));
    setFontHeight (g, 11.0f);
    drawFitted (g, "AGGREGATE REDUCTION", 545, 138, 240, 20);
    setFontHeight (g, 24.0f);
    drawFitted (g, oneDecimal (r) + " dB", 545, 160, 240, 34);

    g.setColour (Colour (0xffada388));
    g.fillRect (550, 209, 230, 8);
    const float fraction = r / reductionScaleDb;
    const int b = fraction < 0.0f ? 0 : (fraction > 1.0f ? 230 : (int) std::floor (230.0f * r / reductionScaleDb));
    g.setColour (Colour (0xff835335));
    g.fillRect (550, 209, b, 8);

    setFontHeight (g, 9.0f);
    // The scale marks are spaced by hand inside one centred string and are not placed from
    // reductionScaleDb.
    drawFitted (g, "0                 18                 36 dB", 545, 220, 240, 14);
}

void drawWaveform (juce::Graphics& g, const std::array<float, waveformPoints>& waveform)
{
    g.setColour (Colour (0xff0e1c20));
    g.fillRoundedRectangle (readoutX, readoutY, readoutWidth, readoutHeight, 5.0f);
    g.setColour (Colour (0xff34464a));
    g.drawHorizontalLine (185, 543.0f, 787.0f);

    juce::Path path;
    for (int i = 0; i < waveformPoints; ++i)
    {
        const float v = waveform[(size_t) i];
        // 255 equals waveformPoints - 1, so the first and last samples land on x = 543 and x =
        // 787. Changing waveformPoints alone would stretch or cut the trace.
        const float x = 543.0f + 244.0f * (float) i / 255.0f;
        float y = 185.0f;
        if (std::isfinite (v))
            y = v > 1.0f ? 151.08f : (v < -1.0f ? 218.92f : 185.0f - 33.92f * v);

        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
    g.setColour (Colour (0xffa9d9cd));
    g.strokePath (path, juce::PathStrokeType (1.3f));

    setFontHeight (g, 10.0f);
    drawFitted (g, "OUTPUT WAVEFORM", 543, 218, 244, 16);
}

// The label shows the value, or "--" when it is not finite. The bar covers -60 to 0 dBFS over 210
// units, so -30 gives 105 and anything at or below -60 gives 0. At 0 dBFS or above, the whole bar
// is filled in the second colour.
void drawLevelMeter (juce::Graphics& g, const char* label, float db, int textY, int barY)
{
    const bool finite = std::isfinite (db);
    const float level = finite ? db : -90.0f;

    g.setColour (Colour (0xffdce9df));
    setFontHeight (g, 12.0f);
    drawFitted (g, juce::String (label) + "  " + (finite ? oneDecimal (db) + " dBFS" : juce::String ("--")), 820, textY, 210, 20);

    g.setColour (Colour (0xff35433e));
    g.fillRect (820, barY, 210, 8);

    if (level >= 0.0f)
    {
        g.setColour (Colour (0xfff18863));
        g.fillRect (820, barY, 210, 8);
    }
    else
    {
        g.setColour (Colour (0xff9bcdb0));
        g.fillRect (820, barY, juce::jmax (0, (int) std::floor (210.0f * (level + 60.0f) / 60.0f)), 8);
    }
}
} // namespace

juce::Colour panelTextColour (const qorsuite::ProductDescriptor& descriptor)
{
    // A perceived brightness above 0.6 selects the fixed dark text. drawSections relies on ivory
    // being the result for every other panel.
    return Colour (descriptor.colour).getPerceivedBrightness() > 0.6f ? Colour (0xff1c2524) : Colours::ivory;
}

void drawFitted (juce::Graphics& g, const juce::String& text, int x, int y, int w, int h)
{
    g.drawFittedText (text, x, y, w, h, juce::Justification::centred, 2);
}

// Only the height changes; the current typeface and style are kept.
void setFontHeight (juce::Graphics& g, float height) { g.setFont (g.getCurrentFont().withHeight (height)); }

float peakToDecibels (float peak) noexcept
{
    // The negated comparison also catches NaN, zero and negative peaks. For example, 0.5 gives
    // about -6.0, while 1e-5 gives -100, which the floor below raises to -90.
    if (! (peak > 0.0f))
        return -90.0f;
    const float db = 20.0f * std::log10 (peak);
    return db > -90.0f ? db : -90.0f;
}

juce::Image makePanelTexture (int width, int height, juce::Colour base, juce::uint32 seed)
{
    // The image is clamped to at least 1x1 so it is valid, while the drawing below still uses the
    // unclamped width and height.
    juce::Image image (juce::Image::RGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (image);
    const float w = (float) width, h = (float) height;

    juce::ColourGradient fill (base.brighter (0.24f), 0.0f, 0.0f, base.darker (0.26f), w, h, false);
    fill.addColour (0.4, base.brighter (0.07f));
    fill.addColour (0.65, base);
    g.setGradientFill (fill);
    g.fillAll();

    juce::Random random ((juce::int64) seed);
    const bool bright = base.getPerceivedBrightness() > 0.48f;

    for (int y = 0; y < height; ++y)
    {
        g.setColour ((y % 2 == 1 ? Colours::white : Colours::black).withAlpha (random.nextFloat() * (bright ? 0.035f : 0.018f)));
        g.fillRect (0, y, width, 1);
    }

    // The 64-bit product avoids int overflow on large images. For example, a 100x50 image gets
    // 1000 speckles, 1 to 9 wide on bright bases and 1 wide on dark ones.
    if ((juce::int64) width * height > 4)
    {
        const int speckles = (int) ((juce::int64) width * height / 5);
        for (int i = 0; i < speckles; ++i)
        {
            const int x = random.nextInt (width);
            const int y = random.nextInt (height);
            g.setColour ((i % 2 == 1 ? Colours::white : Colours::black).withAlpha (random.nextFloat() * 0.035f));
            const int speckleWidth = bright ? random.nextInt (9) + 1 : 1;
            g.fillRect (x, y, speckleWidth, 1);
        }
    }

    for (int i = 0; i < 65; ++i)
    {
        // jmax keeps nextInt's argument at 1 or more when width or height is zero or negative.
        const float x = (float) random.nextInt (juce::jmax (1, width));
        const float y = (float) random.nextInt (juce::jmax (1, height));
        g.setColour (Colours::white.withAlpha (0.045f));
        const float f = random.nextFloat();
        g.drawLine (x, y, x + 4.0f + 24.0f * f, y + 0.3f, 0.45f);
    }

    g.setColour (Colours::white.withAlpha (0.32f));
    g.drawLine (31.0f, 2.0f, w - 31.0f, 2.0f, 1.0f);
    g.setColour (Colours::black.withAlpha (0.45f));
    g.drawLine (31.0f, h - 3.0f, w - 31.0f, h - 3.0f, 2.0f);
    return image;
}

namespace
{
// The clip spans the strip's x range, from stripY down to designHeight less the keyboard space.
// For example, designHeight 700 on a non-instrument gives 700 - 120 - 25 = 555. A negative height
// is clamped to 0.
void clipToPanel (juce::Graphics& g, const qorsuite::ProductDescriptor& descriptor, int designHeight)
{
    const int keyboardSpace = descriptor.traits.instrument ? 105 : 25;
    g.reduceClipRegion (stripX, stripY, stripWidth, juce::jmax (designHeight - stripY - keyboardSpace, 0));
}
} // namespace

void paintPanelPlates (juce::Graphics& g, int productId, const qorsuite::ProductDescriptor& descriptor, int designHeight)
{
    // ScopedSaveState restores the caller's clip and colour when the function returns.
    juce::Graphics::ScopedSaveState saved (g);
    clipToPanel (g, descriptor, designHeight);

    drawSections (g, productId, descriptor);
    // Spectrum products get only the plates, with no strip or illustration.
    if (descriptor.traits.readout == Readout::Spectrum)
        return;

    g.setColour (Colour (0xff182326));
    g.fillRoundedRectangle ((float) stripX, (float) stripY, (float) stripWidth, (float) stripHeight, 7.0f);
    drawIllustration (g, descriptor);
}

void paintPanelLevels (juce::Graphics& g, const qorsuite::ProductDescriptor& descriptor, int designHeight,
                       float inputDb, float outputDb, float reductionDb, const std::array<float, waveformPoints>& waveform)
{
    juce::Graphics::ScopedSaveState saved (g);
    clipToPanel (g, descriptor, designHeight);

    // Spectrum products show a text line in place of the readout box, and skip the IN/OUT bars.
    if (descriptor.traits.readout == Readout::Spectrum)
    {
        drawEqualiserLevels (g, descriptor, inputDb, outputDb, reductionDb);
        return;
    }

    if (descriptor.traits.readout == Readout::ReductionMeter)
        drawReductionMeter (g, reductionDb);
    else
        drawWaveform (g, waveform);

    // Each bar sits 24 units below its label.
    drawLevelMeter (g, "IN", inputDb, 139, 163);
    drawLevelMeter (g, "OUT", outputDb, 192, 216);
}

// Painting the levels first would let the strip and plates cover them.
void paintPanel (juce::Graphics& g, int productId, const qorsuite::ProductDescriptor& descriptor, int designHeight,
                 float inputDb, float outputDb, float reductionDb, const std::array<float, waveformPoints>& waveform)
{
    paintPanelPlates (g, productId, descriptor, designHeight);
    paintPanelLevels (g, descriptor, designHeight, inputDb, outputDb, reductionDb, waveform);
}

} // namespace qorhardware
