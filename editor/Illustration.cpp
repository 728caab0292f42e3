#include "editor/Panel.h"

#include <cmath>

namespace qorhardware
{
namespace
{
using juce::Colour;

const Colour lineColour (0xffb2c1b8);
const Colour reelColour (0xff9fada7);

void setHeight (juce::Graphics& g, float height) { g.setFont (g.getCurrentFont().withHeight (height)); }

void fitted (juce::Graphics& g, const juce::String& text, int x, int y, int w, int h)
{
    g.drawFittedText (text, x, y, w, h, juce::Justification::centred, 2);
}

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

struct BoxLabels
{
    int id;
    const char* text[3];
};

const char* const* threeBoxLabels (int id)
{
    static const BoxLabels labels[] = {
        { 19, { "DRIVE", "4-POLE LADDER", "ENVELOPE FOLLOW" } },
        { 20, { "VOWEL MORPH", "3 RESONATORS", "MOTION" } },
        { 24, { "DRIVE", "ASYMMETRY", "TONE" } },
        { 25, { "LOW EMPHASIS", "SATURATION", "DAMPING" } },
        { 26, { "PRE-EMPHASIS", "DRIVE", "OUTPUT" } },
        { 27, { "DRIVE", "DIODE SHAPING", "TONE" } },
        { 28, { "BIAS", "CASCADED FUZZ", "TONE" } },
        { 29, { "OFFSET", "FOLD / SYMMETRY", "OUTPUT" } },
        { 30, { "SAMPLE CLOCK", "QUANTIZATION", "FILTER" } },
        { 37, { "CLOCK", "BUCKET DELAY", "FEEDBACK" } },
        { 38, { "LEFT TIME", "CROSSFEED", "RIGHT TIME" } },
        { 39, { "4 TAP POSITIONS", "GAIN / PAN", "FEEDBACK" } },
        { 41, { "MODULATION", "6 DELAY VOICES", "STEREO SUM" } },
        { 42, { "OFFSET", "ZERO CROSSING", "WET POLARITY" } },
        { 43, { "SWEEP", "ALL-PASS STAGES", "REGENERATION" } },
        { 45, { "RATE / SHAPE", "AMPLITUDE", "STEREO PHASE" } },
        { 46, { "MID / SIDE", "BASS FOLD", "BALANCE" } },
        { 47, { "MICRO PITCH", "GRAIN WINDOW", "VOICE IMAGE" } },
        { 48, { "HILBERT PAIR", "SIDEBAND / RING", "STEREO OFFSET" } },
        { 49, { "FRONT", "CLARITY", "WEIGHT" } },
        { 50, { "KEY / SCALE", "RETUNE", "AMOUNT" } },
        { 51, { "KEY / SCALE", "DUAL HARMONY", "SPREAD" } },
        { 55, { "DUAL OSCILLATOR", "LADDER FILTER", "AMPLITUDE" } },
        { 56, { "OSCILLATOR / SUB", "FILTER / DRIVE", "LEGATO" } },
        { 57, { "4 FM OPERATORS", "CHAIN / PAIRS", "AMPLITUDE" } },
        { 58, { "SPECTRAL TABLE", "SCAN / WARP", "FILTER" } },
        { 59, { "STRUCK TINES", "PICKUP", "TREMOLO" } },
        { 60, { "9 TONEWHEELS", "PERCUSSION", "ROTARY" } },
        { 62, { "PITCH DROP", "DRIVE / CLICK", "AMPLITUDE" } },
    };
    static const char* const generic[3] = { "INPUT", "SHAPING", "RETURN" };

    for (const auto& entry : labels)
        if (entry.id == id)
            return entry.text;
    return generic;
}

void threeBoxDiagram (juce::Graphics& g, int id)
{
    const auto* labels = threeBoxLabels (id);
    setHeight (g, 11.0f);
    for (int k = 0; k < 3; ++k)
    {
        const int x = 72 + 145 * k;
        g.drawRoundedRectangle ((float) x, 166.0f, 130.0f, 48.0f, 3.0f, 1.0f);
        fitted (g, labels[k], x, 166, 130, 48);
        if (k < 2)
            g.drawLine ((float) x + 130.0f, 190.0f, (float) x + 145.0f, 190.0f, 1.0f);
    }
}

void detectorDiagram (juce::Graphics& g, int id)
{
    const char* second = "DETECTOR";
    const char* third = "GAIN";
    switch (id)
    {
        case 6: second = "FAST / SLOW"; third = "TRANSIENT"; break;
        case 7: second = "HYSTERESIS"; third = "GATE"; break;
        case 8: second = "SIBILANCE"; third = "BAND GAIN"; break;
        case 9: second = "LOOKAHEAD"; third = "LIMIT"; break;
        case 10: second = "3 BANDS"; third = "COMPRESSION"; break;
        default: break;
    }
    const char* labels[] = { "INPUT", second, third, "RETURN" };

    setHeight (g, 10.0f);
    for (int k = 0; k < 4; ++k)
    {
        const int x = 67 + 110 * k;
        g.drawRect (x, 174, 102, 35, 1);
        fitted (g, labels[k], x, 174, 102, 35);
        if (k < 3)
            g.drawLine ((float) x + 102.0f, 191.0f, (float) x + 110.0f, 191.0f, 1.0f);
    }

    if (id == 2) // feedback detection
    {
        g.drawLine (330.0f, 211.0f, 330.0f, 226.0f, 1.0f);
        g.drawLine (330.0f, 226.0f, 225.0f, 226.0f, 1.0f);
        g.drawLine (225.0f, 226.0f, 225.0f, 211.0f, 1.0f);
    }
    else if (id == 5) // parallel path
    {
        g.drawLine (115.0f, 211.0f, 115.0f, 226.0f, 1.0f);
        g.drawLine (115.0f, 226.0f, 448.0f, 226.0f, 1.0f);
        g.drawLine (448.0f, 226.0f, 448.0f, 211.0f, 1.0f);
    }
}

void tapeReels (juce::Graphics& g, float size)
{
    reel (g, 155.0f, 185.0f, size, 0.72f * size, 0.85f * size);
    reel (g, 385.0f, 185.0f, size, 0.72f * size, 0.85f * size);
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

void room (juce::Graphics& g, int id, float depth)
{
    const float e = depth;
    g.drawRect (88, 154, 370, 72, 2);
    g.drawRect ((int) (88.0f + e), 167, (int) (370.0f - 2.0f * e), 44, 1);
    g.drawLine (88.0f, 154.0f, 88.0f + e, 167.0f, 1.0f);
    g.drawLine (458.0f, 154.0f, 458.0f - e, 167.0f, 1.0f);
    g.drawLine (88.0f, 226.0f, 88.0f + e, 211.0f, 1.0f);
    g.drawLine (458.0f, 226.0f, 458.0f - e, 211.0f, 1.0f);

    if (id == 35)
        for (int x = 120; x <= 420; x += 60)
            g.drawLine ((float) x, 175.0f, (float) x, 204.0f, 1.0f);

    if (id == 40)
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
        const float y0 = 169.0f + 21.0f * (float) j;
        juce::Path zigzag;
        zigzag.startNewSubPath (108.0f, y0);
        for (int n = 1; n <= 60; ++n)
            zigzag.lineTo (108.0f + 5.5f * (float) n, n % 2 == 1 ? y0 + 5.0f : y0 - 5.0f);
        g.strokePath (zigzag, juce::PathStrokeType (1.2f));
    }
}

void grille (juce::Graphics& g, int id)
{
    g.drawRoundedRectangle (85.0f, 150.0f, 380.0f, 80.0f, 5.0f, 2.0f);
    for (int x = 93; x <= 453; x += 9)
        g.drawLine ((float) x, 155.0f, (float) x, 225.0f, 1.0f);

    if (id == 44)
    {
        g.drawLine (165.0f, 171.0f, 240.0f, 155.0f, 3.0f);
        g.drawLine (165.0f, 171.0f, 240.0f, 188.0f, 3.0f);
        reel (g, 350.0f, 191.0f, 29.0f, 20.88f, 24.65f);
        return;
    }

    const int speakers = id == 52 ? 3 : (id == 53 ? 2 : 1);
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
    setHeight (g, 11.0f);
    for (int j = 0; j < 6; ++j)
    {
        const int x = 78 + 138 * (j % 3), y = 151 + 40 * (j / 3);
        g.setColour (Colour (0xff344441));
        g.fillRoundedRectangle ((float) x, (float) y, 126.0f, 34.0f, 4.0f);
        g.setColour (Colour (0xffd3d6c5));
        fitted (g, labels[j], x, y, 126, 34);
    }
}
} // namespace

void drawIllustration (juce::Graphics& g, int id)
{
    g.setColour (lineColour);
    const char* caption = "SIGNAL ARCHITECTURE / ILLUSTRATION";

    if (id >= 2 && id <= 10)
    {
        detectorDiagram (g, id);
        caption = "DYNAMICS / DETECTOR ARCHITECTURE";
    }
    else if (id == 21 || id == 22 || id == 36)
    {
        tapeReels (g, id == 22 ? 36.0f : 30.0f);
        caption = "TAPE / DECORATIVE REELS";
    }
    else if (id == 23)
    {
        cassette (g);
        caption = "CASSETTE / DECORATIVE TRANSPORT";
    }
    else if (id == 31 || id == 34 || id == 35 || id == 40)
    {
        room (g, id, id == 34 ? 45.0f : (id == 35 ? 12.0f : 28.0f));
        caption = id == 31 ? "CHAMBER / SPACE ILLUSTRATION"
                : id == 34 ? "ROOM / SPACE ILLUSTRATION"
                : id == 35 ? "HALL / SPACE ILLUSTRATION"
                           : "SHIMMER / SPACE ILLUSTRATION";
    }
    else if (id == 32)
    {
        plate (g);
        caption = "PLATE / MECHANICAL ILLUSTRATION";
    }
    else if (id == 33)
    {
        springs (g);
        caption = "SPRINGS / MECHANICAL ILLUSTRATION";
    }
    else if (id == 44)
    {
        grille (g, id);
        caption = "HORN / ROTOR ILLUSTRATION";
    }
    else if (id >= 52 && id <= 54)
    {
        grille (g, id);
        caption = "CABINET / DECORATIVE GRILLE";
    }
    else if (id == 61)
    {
        drumPads (g);
        caption = "GM VOICE MAP / DECORATIVE PADS";
    }
    else
    {
        threeBoxDiagram (g, id);
    }

    g.setColour (Colour (0xffa9b5ae));
    setHeight (g, 10.0f);
    fitted (g, caption, 65, 127, 440, 20);
}

} // namespace qorhardware
