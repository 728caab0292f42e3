/*
 * Builds the descriptor for each Colour-family product from a fixed table of ParameterSpec rows
 * per product, picked by catalog ID in describeColourProduct. Each table lists its
 * product-specific controls first and ends with the shared output and mix rows, so those two
 * always sit at the last two indexes whatever the table length. The function starts from a
 * value-initialised ProductDescriptor and marks it as Colour with an input bus. It then calls
 * describe to attach colour, name, subtitle and table, and figure or boxes to add the panel art; a
 * few products also set latency or impulse-response flags. IDs outside 21–30 and 49–54 get the
 * table that holds only output and mix.
 */
#include "core/Catalog.h"

namespace qorsuite
{
namespace
{
// Panel colour used only by the default branch; Low Anvil passes the same literal value directly
// instead of this constant.
constexpr uint32_t familyColour = 0xFF414748;

// The engine applies the last two rows as wet gain and dry/wet, whatever the product.
constexpr ParameterSpec output { "output", "Output", -24.0f, 12.0f, 0.0f, "dB" };

// Builds the shared mix row with a fixed 0..1 range and only the default left to the caller. The
// usual default of 1 is the top of the range; Chorale Tower alone asks for 0.5.
constexpr ParameterSpec mix (float defaultValue = 1.0f) noexcept
{
    return { "mix", "Mix", 0.0f, 1.0f, defaultValue, "" };
}

// Fallback table with nothing but the two shared rows, so an unsupported ID still exposes output
// and mix at the same last two positions as every real product.
constexpr ParameterSpec unknown[] { output, mix () };

// Each row reads id, display name, minimum, maximum, default and unit. In this table every default
// lies inside its range, for example speed 15 within 7.5..30 ips and tone -1 within -12..6 dB.
constexpr ParameterSpec oxideStack[] {
    { "drive", "Drive",     0.0f, 24.0f,  6.0f, "dB" },
    { "speed", "Speed",     7.5f, 30.0f, 15.0f, "ips" },
    { "bias",  "Bias",     -1.0f,  1.0f,  0.0f, "" },
    { "wow",   "Wow",       0.0f,  1.0f,  0.1f, "" },
    { "tone",  "HF trim", -12.0f,  6.0f, -1.0f, "dB" },
    output, mix (),
};

constexpr ParameterSpec finalSpool[] {
    { "drive",    "Drive",      0.0f, 18.0f, 3.0f, "dB" },
    { "bump",     "Head bump",  0.0f,  8.0f, 2.0f, "dB" },
    { "air",      "High trim", -9.0f,  6.0f, 0.0f, "dB" },
    { "softness", "Softness",   0.5f,  2.0f, 1.0f, "" },
    output, mix (),
};

// Bandwidth is a frequency row from 2000 to 16000 Hz defaulting to 9000, unlike the dB tone trims
// of the two tape tables above.
constexpr ParameterSpec pocketHiss[] {
    { "drive",     "Drive",        0.0f,    24.0f,    4.0f, "dB" },
    { "age",       "Age",          0.0f,     1.0f,    0.3f, "" },
    { "noise",     "Noise",        0.0f,     1.0f,   0.05f, "" },
    { "flutter",   "Flutter",      0.0f,     1.0f,    0.2f, "" },
    { "bandwidth", "Bandwidth", 2000.0f, 16000.0f, 9000.0f, "Hz" },
    output, mix (),
};

constexpr ParameterSpec glowHearth[] {
    { "drive", "Drive",      0.0f, 30.0f,  6.0f, "dB" },
    { "bias",  "Asymmetry", -0.6f,  0.6f, 0.12f, "" },
    { "tone",  "Tone",      -1.0f,  1.0f,  0.0f, "" },
    output, mix (),
};

constexpr ParameterSpec coilMantle[] {
    { "drive", "Drive",           0.0f,    30.0f,     6.0f, "dB" },
    { "low",   "Low emphasis",    0.0f,    12.0f,     3.0f, "dB" },
    { "damp",  "Damping",      1000.0f, 18000.0f, 12000.0f, "Hz" },
    output, mix (),
};

constexpr ParameterSpec mixerPush[] {
    { "input", "Input", -18.0f, 18.0f, 0.0f, "dB" },
    { "tone",  "Tone",   -6.0f,  6.0f, 0.0f, "dB" },
    { "drive", "Drive",   0.0f, 24.0f, 3.0f, "dB" },
    output, mix (),
};

constexpr ParameterSpec junctionSnap[] {
    { "drive",    "Drive",       0.0f,    36.0f,     9.0f, "dB" },
    { "symmetry", "Symmetry",    0.1f,     1.0f,     0.6f, "" },
    { "tone",     "Tone",     1000.0f, 18000.0f, 10000.0f, "Hz" },
    output, mix (),
};

constexpr ParameterSpec buzzLoop[] {
    { "fuzz", "Fuzz",   0.0f,    36.0f,   12.0f, "dB" },
    { "bias", "Bias",  -0.5f,     0.5f,    0.0f, "" },
    { "tone", "Tone", 500.0f, 10000.0f, 4000.0f, "Hz" },
    output, mix (),
};

constexpr ParameterSpec creaseFurnace[] {
    { "fold",     "Fold",      1.0f, 12.0f, 2.0f, "" },
    { "symmetry", "Symmetry",  0.2f,  1.0f, 1.0f, "" },
    { "offset",   "Offset",   -0.5f,  0.5f, 0.0f, "" },
    output, mix (),
};

constexpr ParameterSpec gritMill[] {
    { "bits",   "Bits",            3.0f,    16.0f,    12.0f, "" },
    { "rate",   "Sample rate",  1000.0f, 48000.0f, 18000.0f, "Hz" },
    { "jitter", "Clock jitter",    0.0f,     0.8f,     0.1f, "" },
    { "filter", "Filter",        500.0f, 18000.0f, 10000.0f, "Hz" },
    output, mix (),
};

constexpr ParameterSpec singerLantern[] {
    { "front",   "Front",            0.0f,   1.0f,   0.3f, "" },
    { "clarity", "Clarity",          0.0f,  12.0f,   3.0f, "dB" },
    { "weight",  "Weight",           0.0f,   9.0f,   2.0f, "dB" },
    { "body",    "Body frequency", 100.0f, 400.0f, 180.0f, "Hz" },
    output, mix (),
};

// The key row covers twelve steps, 0 to 11, with C at 0 per its label. Scale 0..2 picks one of the
// three names in the order of its label, so the default of 1 is Major.
constexpr ParameterSpec pitchSteward[] {
    { "key",    "Key C=0",               0.0f,  11.0f,  0.0f, "" },
    { "scale",  "Chromatic/Major/Minor", 0.0f,   2.0f,  1.0f, "" },
    { "retune", "Retune",                1.0f, 400.0f, 40.0f, "ms" },
    { "amount", "Amount",                0.0f,   1.0f,  1.0f, "" },
    output, mix (),
};

// Key and scale sit at the same indexes 0 and 1 with the same ranges as in Pitch Steward. The two
// voice intervals span ±12 semitones and default to 4 and 7, and mix starts at 0.5 instead of 1.
constexpr ParameterSpec choraleTower[] {
    { "key",       "Key C=0",                 0.0f, 11.0f, 0.0f, "" },
    { "scale",     "Chromatic/Major/Minor",   0.0f,  2.0f, 1.0f, "" },
    { "interval1", "Voice 1",               -12.0f, 12.0f, 4.0f, "st" },
    { "interval2", "Voice 2",               -12.0f, 12.0f, 7.0f, "st" },
    { "spread",    "Spread",                  0.0f,  1.0f, 0.7f, "" },
    output, mix (0.5f),
};

constexpr ParameterSpec riffKiln[] {
    { "gain",     "Gain",       0.0f, 42.0f, 16.0f, "dB" },
    { "bass",     "Bass",     -12.0f, 12.0f,  0.0f, "dB" },
    { "mid",      "Mid",      -12.0f, 12.0f,  0.0f, "dB" },
    { "treble",   "Treble",   -12.0f, 12.0f,  0.0f, "dB" },
    { "presence", "Presence",   0.0f,  1.0f,  0.3f, "" },
    output, mix (),
};

constexpr ParameterSpec speakerDen[] {
    { "lowcut",  "Low cut",    20.0f,   500.0f,   70.0f, "Hz" },
    { "highcut", "High cut", 1000.0f, 18000.0f, 8000.0f, "Hz" },
    { "room",    "Room",        0.0f,     1.0f,   0.15f, "" },
    output, mix (),
};

constexpr ParameterSpec lowAnvil[] {
    { "drive", "Drive",   0.0f, 30.0f, 9.0f, "dB" },
    { "low",   "Low",   -12.0f, 12.0f, 2.0f, "dB" },
    { "mid",   "Mid",   -12.0f, 12.0f, 0.0f, "dB" },
    { "high",  "High",  -12.0f, 12.0f, 0.0f, "dB" },
    output, mix (),
};

} // namespace

// Returns the built descriptor by value with no failure path. An unknown ID yields the
// Unknown/UNSUPPORTED entry with the family flags still set, rather than an error.
ProductDescriptor describeColourProduct (int32_t productId) noexcept
{
    // Value-initialising leaves every trait at its default, so flags such as latency or
    // loadsImpulseResponse change only where a case below sets them.
    ProductDescriptor d{};
    d.traits.family = ProductFamily::Colour;
    // Set before the switch, so every Colour product, the unknown fallback included, is flagged as
    // taking an input signal.
    d.traits.hasInputBus = true;

    switch (productId)
    {
        // Each case calls describe first, then exactly one of figure or boxes, then any trait
        // override before break. Tape products 21 and 23 carry TapeHead latency, while 22 uses the
        // same reel figure and leaves latency at its default.
        case 21: describe (d, 0xFF626C51, "Oxide Stack", "MULTITRACK TAPE COLOUR", oxideStack);
                 figure (d, Figure::TapeReels, "TAPE / DECORATIVE REELS", 30.0f);
                 d.traits.latency = LatencyClass::TapeHead; break;
        case 22: describe (d, 0xFFADB2AE, "Final Spool", "MASTER TAPE PROCESSOR", finalSpool);
                 figure (d, Figure::TapeReels, "TAPE / DECORATIVE REELS", 36.0f); break;
        case 23: describe (d, 0xFF383D42, "Pocket Hiss", "CASSETTE / WOW / FLUTTER", pocketHiss);
                 figure (d, Figure::Cassette, "CASSETTE / DECORATIVE TRANSPORT");
                 d.traits.latency = LatencyClass::TapeHead; break;
        case 24: describe (d, 0xFFBB9862, "Glow Hearth", "ASYMMETRIC TUBE-STYLE COLOUR", glowHearth);
                 boxes (d, "DRIVE", "ASYMMETRY", "TONE"); break;
        case 25: describe (d, 0xFF647889, "Coil Mantle", "FREQUENCY-DEPENDENT SATURATION", coilMantle);
                 boxes (d, "LOW EMPHASIS", "SATURATION", "DAMPING"); break;
        case 26: describe (d, 0xFF8B8F8B, "Mixer Push", "PRE-EMPHASIS CONSOLE COLOUR", mixerPush);
                 boxes (d, "PRE-EMPHASIS", "DRIVE", "OUTPUT"); break;
        case 27: describe (d, 0xFFA79752, "Junction Snap", "DIODE-STYLE CLIPPER", junctionSnap);
                 boxes (d, "DRIVE", "DIODE SHAPING", "TONE"); break;
        case 28: describe (d, 0xFF3C4140, "Buzz Loop", "CASCADED BUZZ LOOP", buzzLoop);
                 boxes (d, "BIAS", "CASCADED FUZZ", "TONE"); break;
        case 29: describe (d, 0xFFA66B43, "Crease Furnace", "SYMMETRIC WAVEFOLD ENGINE", creaseFurnace);
                 boxes (d, "OFFSET", "FOLD / SYMMETRY", "OUTPUT"); break;
        case 30: describe (d, 0xFFC0B7A1, "Grit Mill", "DIGITAL DEGRADATION", gritMill);
                 boxes (d, "SAMPLE CLOCK", "QUANTIZATION", "FILTER"); break;
        case 49: describe (d, 0xFFBBA579, "Singer Lantern", "PRESENCE / CLARITY / WEIGHT", singerLantern);
                 boxes (d, "FRONT", "CLARITY", "WEIGHT"); break;
        // The two pitch products, 50 and 51, are the only Colour entries marked with PitchWindow
        // latency.
        case 50: describe (d, 0xFF6B7885, "Pitch Steward", "MONOPHONIC PITCH CORRECTION", pitchSteward);
                 boxes (d, "KEY / SCALE", "RETUNE", "AMOUNT");
                 d.traits.latency = LatencyClass::PitchWindow; break;
        case 51: describe (d, 0xFFC8BEA5, "Chorale Tower", "KEY-AWARE DUAL HARMONY", choraleTower);
                 boxes (d, "KEY / SCALE", "DUAL HARMONY", "SPREAD");
                 d.traits.latency = LatencyClass::PitchWindow; break;
        case 52: describe (d, 0xFF685241, "Riff Kiln", "THREE-STAGE GUITAR PREAMP", riffKiln);
                 figure (d, Figure::Speakers, "CABINET / DECORATIVE GRILLE", 3.0f); break;
        case 53: describe (d, 0xFF7B603D, "Speaker Den", "CABINET IR / EARLY REFLECTIONS", speakerDen);
                 figure (d, Figure::Speakers, "CABINET / DECORATIVE GRILLE", 2.0f);
                 // Speaker Den is the only product in this family that sets loadsImpulseResponse.
                 d.traits.loadsImpulseResponse = true; break;
        case 54: describe (d, 0xFF414748, "Low Anvil", "BASS PREAMP AND DRIVE", lowAnvil);
                 figure (d, Figure::Speakers, "CABINET / DECORATIVE GRILLE", 1.0f); break;
        // Uses the family colour and the output/mix-only table, and makes no figure or boxes call,
        // so no panel art is added.
        default: describe (d, familyColour, "Unknown", "UNSUPPORTED", unknown); break;
    }
    return d;
}

} // namespace qorsuite
