/*
 * Draws a fixed line-art picture for a product, chosen by the figure in its descriptor's
 * illustration traits, then a caption above it. Every helper draws at absolute coordinates and
 * does not measure the graphics bounds. Some helpers read the illustration's size and variant to
 * change the drawing. The colour set by drawIllustration carries into the helpers unless they
 * change it; reel leaves the reel colour set, which later strokes by the same helper keep.
 */
#include "editor/Panel.h"

#include <cmath>

namespace qorhardware
{
namespace
{
using juce::Colour;

const Colour lineColour (0xffb2c1b8);
const Colour reelColour (0xff9fada7);

// Draws an outer ring, a thinner inner ring, a 12-pixel hub and three 6-pixel spokes 120 degrees
// apart, running from radius 10 out to spokeEnd.
void reel (juce::Graphics& g, float cx, float cy, float outer, float inner, float spokeEnd)
{
    g.setColour (reelColour);
    g.drawEllipse (cx - outer, cy - outer, 2.0f * outer, 2.0f * outer, 2.0f);
    g.drawEllipse (cx - inner, cy - inner, 2.0f * inner, 2.0f * inner, 1.0f);
    g.fillEllipse (cx - 6.0f, cy - 6.0f, 12.0f, 12.0f);
    for (int s = 0; s < 3; ++s)
    {
        const float a = (float) s * juce::MathConstants<float>::twoPi / 3.0f;
        g.drawLine (cx + 10.0f * std::cos (a), cy + 10.0f * std::sin (a),
                    cx + spokeEnd * std::cos (a), cy + spokeEnd * std::sin (a), 6.0f);
    }
}

void threeBoxDiagram (juce::Graphics& g, const qorsuite::Illustration& illustration)
{
    static const char* const generic[3] = { "INPUT", "SHAPING", "RETURN" };
    // The illustration's labels are used only when its first label is set; otherwise the three
    // generic names are drawn.
    const auto* labels = illustration.labels[0] != nullptr ? illustration.labels : generic;
    setFontHeight (g, 11.0f);
    for (int k = 0; k < 3; ++k)
    {
        // Boxes start at x 72, 217 and 362; each is 130 wide, leaving 15-pixel connector lines
        // between them.
        const int x = 72 + 145 * k;
        g.drawRoundedRectangle ((float) x, 166.0f, 130.0f, 48.0f, 3.0f, 1.0f);
        drawFitted (g, labels[k], x, 166, 130, 48);
        if (k < 2)
            g.drawLine ((float) x + 130.0f, 190.0f, (float) x + 145.0f, 190.0f, 1.0f);
    }
}

void detectorDiagram (juce::Graphics& g, const qorsuite::Illustration& illustration)
{
    // The outer boxes are always the same; the two inner labels come from the illustration.
    const char* labels[] = { "INPUT", illustration.labels[0], illustration.labels[1], "RETURN" };

    setFontHeight (g, 10.0f);
    for (int k = 0; k < 4; ++k)
    {
        // Four 102-wide boxes at x 67, 177, 287 and 397, joined by 8-pixel lines at y 191.
        const int x = 67 + 110 * k;
        g.drawRect (x, 174, 102, 35, 1);
        drawFitted (g, labels[k], x, 174, 102, 35);
        if (k < 3)
            g.drawLine ((float) x + 102.0f, 191.0f, (float) x + 110.0f, 191.0f, 1.0f);
    }

    if (illustration.variant == 1) // feedback detection
    {
        // Runs under the boxes from x 330 in the third box back to x 225 in the second.
        g.drawLine (330.0f, 211.0f, 330.0f, 226.0f, 1.0f);
        g.drawLine (330.0f, 226.0f, 225.0f, 226.0f, 1.0f);
        g.drawLine (225.0f, 226.0f, 225.0f, 211.0f, 1.0f);
    }
    else if (illustration.variant == 2) // parallel path
    {
        // Runs under the boxes from the first box at x 115 to the fourth at x 448, passing the
        // middle two.
        g.drawLine (115.0f, 211.0f, 115.0f, 226.0f, 1.0f);
        g.drawLine (115.0f, 226.0f, 448.0f, 226.0f, 1.0f);
        g.drawLine (448.0f, 226.0f, 448.0f, 211.0f, 1.0f);
    }
}

void tapeReels (juce::Graphics& g, float size)
{
    reel (g, 155.0f, 185.0f, size, 0.72f * size, 0.85f * size);
    reel (g, 385.0f, 185.0f, size, 0.72f * size, 0.85f * size);
    // The reels leave the reel colour set, so the tape path is switched back to the line colour.
    g.setColour (lineColour);
    g.drawLine (155.0f, 215.0f, 240.0f, 225.0f, 2.0f);
    g.drawLine (240.0f, 225.0f, 300.0f, 225.0f, 2.0f);
    g.drawLine (300.0f, 225.0f, 385.0f, 215.0f, 2.0f);
    g.drawRect (247, 210, 46, 20, 1);
}

void cassette (juce::Graphics& g)
{
    g.drawRoundedRectangle (77.0f, 153.0f, 395.0f, 69.0f, 10.0f, 2.0f);
    reel (g, 170.0f, 188.0f, 25.0f, 18.0f, 21.25f);
    reel (g, 380.0f, 188.0f, 25.0f, 18.0f, 21.25f);
    g.drawRect (218, 177, 112, 22, 1); // window, still in the reel colour
}

void room (juce::Graphics& g, const qorsuite::Illustration& illustration)
{
    const float e = illustration.size;
    g.drawRect (88, 154, 370, 72, 2);
    // The back wall is inset by size on each side: a size of 20 gives a rectangle from x 108, 330
    // wide. The four diagonals join its corners to the outer frame.
    g.drawRect ((int) (88.0f + e), 167, (int) (370.0f - 2.0f * e), 44, 1);
    g.drawLine (88.0f, 154.0f, 88.0f + e, 167.0f, 1.0f);
    g.drawLine (458.0f, 154.0f, 458.0f - e, 167.0f, 1.0f);
    g.drawLine (88.0f, 226.0f, 88.0f + e, 211.0f, 1.0f);
    g.drawLine (458.0f, 226.0f, 458.0f - e, 211.0f, 1.0f);

    if (illustration.variant == 1) // pillars
        for (int x = 120; x <= 420; x += 60)
            g.drawLine ((float) x, 175.0f, (float) x, 204.0f, 1.0f);

    if (illustration.variant == 2) // rising strokes
        for (int j = 0; j < 4; ++j)
            g.drawLine (180.0f + 55.0f * (float) j, 205.0f, 200.0f + 55.0f * (float) j, 177.0f, 2.0f);
}

void plate (juce::Graphics& g)
{
    g.drawRoundedRectangle (90.0f, 153.0f, 370.0f, 75.0f, 5.0f, 2.0f);
    g.drawRect (120, 166, 310, 48, 1);
    g.drawLine (105.0f, 162.0f, 120.0f, 166.0f, 2.0f);
    g.drawLine (105.0f, 218.0f, 120.0f, 214.0f, 2.0f);
    g.drawLine (445.0f, 162.0f, 430.0f, 166.0f, 2.0f);
    g.drawLine (445.0f, 218.0f, 430.0f, 214.0f, 2.0f);
}

void springs (juce::Graphics& g)
{
    g.drawRoundedRectangle (90.0f, 153.0f, 370.0f, 75.0f, 5.0f, 2.0f);
    for (int j = 0; j < 3; ++j)
    {
        // Three springs at y 169, 190 and 211, each with 60 segments 5.5 pixels wide, alternating
        // 5 pixels above and below, from x 108 to 438.
        const float y0 = 169.0f + 21.0f * (float) j;
        juce::Path zigzag;
        zigzag.startNewSubPath (108.0f, y0);
        for (int n = 1; n <= 60; ++n)
            zigzag.lineTo (108.0f + 5.5f * (float) n, n % 2 == 1 ? y0 + 5.0f : y0 - 5.0f);
        g.strokePath (zigzag, juce::PathStrokeType (1.2f));
    }
}

void grille (juce::Graphics& g, const qorsuite::Illustration& illustration)
{
    g.drawRoundedRectangle (85.0f, 150.0f, 380.0f, 80.0f, 5.0f, 2.0f);
    // Vertical slats every 9 pixels from x 93 to 453, 41 lines in all.
    for (int x = 93; x <= 453; x += 9)
        g.drawLine ((float) x, 155.0f, (float) x, 225.0f, 1.0f);

    if (illustration.figure == qorsuite::Figure::HornRotor)
    {
        g.drawLine (165.0f, 171.0f, 240.0f, 155.0f, 3.0f);
        g.drawLine (165.0f, 171.0f, 240.0f, 188.0f, 3.0f);
        // After this, the reel colour stays set for the rest of the drawing.
        reel (g, 350.0f, 191.0f, 29.0f, 20.88f, 24.65f);
        return;
    }

    const int speakers = (int) illustration.size;
    // Speakers are centred on x 275, 105 apart: a size of 2 puts them at 222.5 and 327.5, and a
    // size below 1 draws none.
    const float middle = 0.5f * (float) (speakers - 1);
    for (int j = 0; j < speakers; ++j)
    {
        const float sx = 275.0f + 105.0f * ((float) j - middle);
        g.drawEllipse (sx - 30.0f, 160.0f, 60.0f, 60.0f, 3.0f);
        g.drawEllipse (sx - 11.0f, 179.0f, 22.0f, 22.0f, 2.0f);
    }
}

void drumPads (juce::Graphics& g)
{
    const char* labels[] = { "KICK", "SNARE", "CLAP", "HAT", "TOM", "METAL" };
    setFontHeight (g, 11.0f);
    for (int j = 0; j < 6; ++j)
    {
        // Two rows of three pads, at x 78, 216 and 354 and y 151 and 191.
        const int x = 78 + 138 * (j % 3), y = 151 + 40 * (j / 3);
        g.setColour (Colour (0xff344441));
        g.fillRoundedRectangle ((float) x, (float) y, 126.0f, 34.0f, 4.0f);
        g.setColour (Colour (0xffd3d6c5));
        drawFitted (g, labels[j], x, y, 126, 34);
    }
}
} // namespace

void drawIllustration (juce::Graphics& g, const qorsuite::ProductDescriptor& descriptor)
{
    using qorsuite::Figure;
    const auto& illustration = descriptor.traits.illustration;
    g.setColour (lineColour);

    switch (illustration.figure)
    {
        case Figure::Detector: detectorDiagram (g, illustration); break;
        case Figure::TapeReels: tapeReels (g, illustration.size); break;
        case Figure::Cassette: cassette (g); break;
        case Figure::Room: room (g, illustration); break;
        case Figure::Plate: plate (g); break;
        case Figure::Springs: springs (g); break;
        // Both figures share the grille; grille itself tells the rotor from the speakers.
        case Figure::HornRotor:
        case Figure::Speakers: grille (g, illustration); break;
        case Figure::DrumPads: drumPads (g); break;
        case Figure::SignalBoxes: threeBoxDiagram (g, illustration); break;
    }

    g.setColour (Colour (0xffa9b5ae));
    setFontHeight (g, 10.0f);
    // A missing caption falls back to a generic heading.
    drawFitted (g, illustration.caption != nullptr ? illustration.caption : "SIGNAL ARCHITECTURE / ILLUSTRATION", 65, 127, 440, 20);
}

} // namespace qorhardware
