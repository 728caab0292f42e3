/*
 * Builds descriptors for the instrument products, IDs 55 to 62, each from a ParameterSpec table
 * whose first five rows are the shared output and envelope rows. describeInstrumentProduct fills
 * one value-initialised descriptor, marking it as an instrument with a 10-second tail and wood
 * cheeks. A switch then attaches colour, name, subtitle and table, and adds box labels or a figure
 * plus any fader runs. The input-bus flag is never set here, unlike in the two effect families.
 * Unknown IDs get a null table with a zero count.
 */
#include "core/Catalog.h"

namespace qorsuite
{
namespace
{
// Panel colour used only by the default branch.
constexpr uint32_t familyColour = 0xFF777777;

// Every instrument opens with the same five rows so the voice code can read them by index;
// only the envelope defaults differ per product.
constexpr ParameterSpec output { "output", "Output", -48.0f, 6.0f, -9.0f, "dB" };

constexpr ParameterSpec attack (float defaultValue) noexcept { return { "attack", "Attack", 0.001f, 5.0f, defaultValue, "s" }; }
constexpr ParameterSpec decay (float defaultValue) noexcept { return { "decay", "Decay", 0.01f, 12.0f, defaultValue, "s" }; }
constexpr ParameterSpec sustain (float defaultValue) noexcept { return { "sustain", "Sustain", 0.0f, 1.0f, defaultValue, "" }; }
constexpr ParameterSpec release (float defaultValue) noexcept { return { "release", "Release", 0.005f, 8.0f, defaultValue, "s" }; }

// Drum voices are one-shots: no sustain stage, so those two slots shape the hit instead.
constexpr ParameterSpec body { "body", "Body", 0.0f, 1.0f, 0.7f, "" };
// Beat Current puts body (0..1, default 0.7) in the sustain slot at index 3 and tail (0.05..2,
// default 0.5) in the release slot at index 4.
constexpr ParameterSpec tail { "tail", "Tail", 0.05f, 2.0f, 0.5f, "" };

// The four synth tables 55..58 share attack 0.008, decay 0.35, sustain 0.7 and release 0.3 as
// envelope defaults; product-specific rows start at index 5.
constexpr ParameterSpec regentPoly[] {
    output, attack (0.008f), decay (0.35f), sustain (0.7f), release (0.3f),
    { "shape",     "Saw / Pulse",        0.0f,     1.0f,   0.25f, "" },
    { "detune",    "Oscillator Detune",  0.0f,    35.0f,    8.0f, "cent" },
    { "pulse",     "Pulse Width",        0.1f,     0.9f,    0.5f, "" },
    { "cutoff",    "Cutoff",            30.0f, 18000.0f, 4500.0f, "Hz" },
    { "resonance", "Resonance",          0.0f,     1.0f,   0.18f, "" },
    { "filterenv", "Filter Envelope",    0.0f,     5.0f,    1.8f, "oct" },
    { "tracking",  "Key Tracking",       0.0f,     1.0f,    0.5f, "" },
    { "lforate",   "Vibrato Rate",      0.05f,    15.0f,    5.0f, "Hz" },
    { "lfodepth",  "Vibrato Depth",      0.0f,     1.0f,   0.02f, "st" },
    { "spread",    "Stereo Spread",      0.0f,     1.0f,    0.6f, "" },
};

// Glide, 0..2 s, sits at index 11 here; Depth Charge has its own glide row with the same range at
// index 8.
constexpr ParameterSpec soloWire[] {
    output, attack (0.008f), decay (0.35f), sustain (0.7f), release (0.3f),
    { "shape",     "Saw / Pulse",      0.0f,     1.0f,    0.7f, "" },
    { "pulse",     "Pulse Width",      0.1f,     0.9f,   0.45f, "" },
    { "sub",       "Sub Oscillator",   0.0f,     1.0f,    0.3f, "" },
    { "cutoff",    "Cutoff",          30.0f, 18000.0f, 1800.0f, "Hz" },
    { "resonance", "Resonance",        0.0f,     1.0f,    0.3f, "" },
    { "filterenv", "Filter Envelope",  0.0f,     6.0f,    2.5f, "oct" },
    { "glide",     "Glide",            0.0f,     2.0f,   0.08f, "s" },
    { "drive",     "Drive",            0.0f,     6.0f,    1.0f, "" },
};

// The ratios have a floor of 0.25 and a per-operator ceiling of 8 to 16. The algorithm row is a
// 0..1 choice between the two modes named in its label, with chain as the default of 0.
constexpr ParameterSpec carrierQuartz[] {
    output, attack (0.008f), decay (0.35f), sustain (0.7f), release (0.3f),
    { "ratio1",     "Operator 1 Ratio",       0.25f,  8.0f,  1.0f, "" },
    { "ratio2",     "Operator 2 Ratio",       0.25f, 12.0f,  2.0f, "" },
    { "ratio3",     "Operator 3 Ratio",       0.25f, 12.0f,  3.0f, "" },
    { "ratio4",     "Operator 4 Ratio",       0.25f, 16.0f,  1.0f, "" },
    { "index2",     "Operator 2 Index",        0.0f,  8.0f,  2.0f, "rad" },
    { "index3",     "Operator 3 Index",        0.0f,  8.0f,  1.0f, "rad" },
    { "index4",     "Operator 4 Index",        0.0f,  8.0f,  0.5f, "rad" },
    { "feedback",   "Operator 4 Feedback",     0.0f,  2.0f,  0.2f, "rad" },
    { "algorithm",  "Chain / Parallel Pairs",  0.0f,  1.0f,  0.0f, "" },
    { "moddecay",   "Modulator Decay",        0.02f,  8.0f,  1.2f, "s" },
    { "modsustain", "Modulator Sustain",       0.0f,  1.0f, 0.25f, "" },
};

constexpr ParameterSpec spectraSkyline[] {
    output, attack (0.008f), decay (0.35f), sustain (0.7f), release (0.3f),
    { "table",     "Table Family",       0.0f,     2.0f,    0.0f, "" },
    { "position",  "Spectral Position",  0.0f,     1.0f,    0.3f, "" },
    { "warp",      "Spectral Warp",      0.0f,     1.0f,   0.15f, "" },
    { "cutoff",    "Cutoff",            30.0f, 18000.0f, 9000.0f, "Hz" },
    { "resonance", "Resonance",          0.0f,     1.0f,    0.1f, "" },
    { "scanrate",  "Scan Rate",         0.01f,    12.0f,    0.3f, "Hz" },
    { "scandepth", "Scan Depth",         0.0f,     0.5f,   0.15f, "" },
};

// Sustain defaults to 0 with a 2.5 s decay, the same pairing Depth Charge uses with 2 s, whereas
// the synth tables default sustain to 0.7.
constexpr ParameterSpec satinKeys[] {
    output, attack (0.008f), decay (2.5f), sustain (0.0f), release (0.18f),
    { "tone",       "Tone",          0.0f,  1.0f,   0.6f, "" },
    { "tine",       "Tine",          0.0f,  1.0f,  0.45f, "" },
    { "inharmonic", "Inharmonicity", 0.0f, 0.04f, 0.008f, "" },
    { "tremrate",   "Tremolo Rate",  0.1f, 12.0f,   4.0f, "Hz" },
    { "tremdepth",  "Tremolo Depth", 0.0f,  1.0f,  0.25f, "" },
    { "drive",      "Pickup Drive",  0.0f,  5.0f,   0.5f, "" },
};

// Envelope defaults are attack 3 ms, sustain 1.0 and release 25 ms. The nine drawbars at indexes
// 5..13, draw16 through draw1, each run 0..8 and form case 60's fader run.
constexpr ParameterSpec gearworkManor[] {
    output, attack (0.003f), decay (0.35f), sustain (1.0f), release (0.025f),
    { "draw16",     "16 ft",                0.0f, 8.0f,  8.0f, "" },
    { "draw513",    "5 1/3 ft",             0.0f, 8.0f,  5.0f, "" },
    { "draw8",      "8 ft",                 0.0f, 8.0f,  8.0f, "" },
    { "draw4",      "4 ft",                 0.0f, 8.0f,  5.0f, "" },
    { "draw223",    "2 2/3 ft",             0.0f, 8.0f,  3.0f, "" },
    { "draw2",      "2 ft",                 0.0f, 8.0f,  2.0f, "" },
    { "draw135",    "1 3/5 ft",             0.0f, 8.0f,  0.0f, "" },
    { "draw113",    "1 1/3 ft",             0.0f, 8.0f,  0.0f, "" },
    { "draw1",      "1 ft",                 0.0f, 8.0f,  0.0f, "" },
    { "percussion", "Percussion",           0.0f, 1.0f, 0.35f, "" },
    { "percharm",   "Percussion Harmonic",  2.0f, 3.0f,  3.0f, "" },
    { "percdecay",  "Percussion Decay",    0.03f, 2.0f,  0.3f, "s" },
    { "leakage",    "Leakage",              0.0f, 0.1f, 0.01f, "" },
    { "rotary",     "Rotary Rate",          0.0f, 8.0f,  0.8f, "Hz" },
    { "depth",      "Rotary Depth",         0.0f, 1.0f, 0.35f, "" },
};

// Index 5 is pitch, index 6 is tone, and indexes 7..12 are the six level rows from kick to metal,
// each 0..2, which case 61 passes to faders.
constexpr ParameterSpec beatCurrent[] {
    output, attack (0.001f), decay (0.6f), body, tail,
    { "pitch", "Kit Pitch",           -12.0f, 12.0f, 0.0f, "st" },
    { "tone",  "Tone",                  0.0f,  1.0f, 0.6f, "" },
    { "kick",  "Kick Level",            0.0f,  2.0f, 1.0f, "" },
    { "snare", "Snare Level",           0.0f,  2.0f, 1.0f, "" },
    { "hat",   "Hat Level",             0.0f,  2.0f, 0.6f, "" },
    { "clap",  "Clap Level",            0.0f,  2.0f, 0.8f, "" },
    { "tom",   "Tom Level",             0.0f,  2.0f, 0.8f, "" },
    { "metal", "Cymbal / Bell Level",   0.0f,  2.0f, 0.5f, "" },
};

// Drop spans 0..36 semitones and falls back over dropdecay, which defaults to 0.045 s within its
// 0.005..0.5 s range.
constexpr ParameterSpec depthCharge[] {
    output, attack (0.008f), decay (2.0f), sustain (0.0f), release (0.2f),
    { "pitch",     "Tune",        -24.0f, 24.0f,   0.0f, "st" },
    { "drop",      "Pitch Drop",    0.0f, 36.0f,  12.0f, "st" },
    { "dropdecay", "Pitch Decay", 0.005f,  0.5f, 0.045f, "s" },
    { "glide",     "Glide",         0.0f,  2.0f,   0.1f, "s" },
    { "drive",     "Drive",         0.0f, 12.0f,   2.0f, "" },
    { "click",     "Click",         0.0f,  1.0f,   0.1f, "" },
};

} // namespace

// Returns by value; the family flags set before the switch apply to the unknown fallback as well.
ProductDescriptor describeInstrumentProduct (int32_t productId) noexcept
{
    ProductDescriptor d{};
    d.traits.family = ProductFamily::Instrument;
    d.traits.instrument = true;
    // The tail length, wood cheeks and instrument flag are set once for every ID, and no case
    // below changes them.
    d.traits.tailSeconds = 10.0;
    d.traits.cheeks = Cheeks::Wood;

    switch (productId)
    {
        case 55: describe (d, 0xFFB48A51, "Regent Poly", "Polyphonic dual oscillator subtractive", regentPoly);
                 boxes (d, "DUAL OSCILLATOR", "LADDER FILTER", "AMPLITUDE"); break;
        case 56: describe (d, 0xFFD9C99B, "Solo Wire", "Legato lead and bass circuit", soloWire);
                 boxes (d, "OSCILLATOR / SUB", "FILTER / DRIVE", "LEGATO"); break;
        case 57: describe (d, 0xFF718E9D, "Carrier Quartz", "Four operator, 2x sampled FM graph", carrierQuartz);
                 boxes (d, "4 FM OPERATORS", "CHAIN / PAIRS", "AMPLITUDE");
                 // Carrier Quartz is the only instrument that sets spinedPlates.
                 d.traits.spinedPlates = 4; break;
        case 58: describe (d, 0xFF7DB7C7, "Spectra Skyline", "Original spectral tables with mip interpolation", spectraSkyline);
                 boxes (d, "SPECTRAL TABLE", "SCAN / WARP", "FILTER"); break;
        case 59: describe (d, 0xFFC9B98E, "Satin Keys", "Struck tine modes and velocity FM", satinKeys);
                 boxes (d, "STRUCK TINES", "PICKUP", "TREMOLO"); break;
        case 60: describe (d, 0xFFA77C4D, "Gearwork Manor", "Coherent tonewheels and nine drawbars", gearworkManor);
                 boxes (d, "9 TONEWHEELS", "PERCUSSION", "ROTARY");
                 // The run 5..13 skips the shared five rows and covers exactly the nine drawbars,
                 // stopping before percussion at index 14.
                 faders (d, 5, 13); break;
        case 61: describe (d, 0xFFC87843, "Beat Current", "GM kick, snare, clap, hats, toms and metal", beatCurrent);
                 figure (d, Figure::DrumPads, "GM VOICE MAP / DECORATIVE PADS");
                 // Beat Current is the only instrument given a figure instead of boxes. Its fader
                 // run of 7..12 leaves pitch and tone off the faders.
                 faders (d, 7, 12); break;
        case 62: describe (d, 0xFFDC884A, "Depth Charge", "Pitch-drop bass with legato glide", depthCharge);
                 boxes (d, "PITCH DROP", "DRIVE / CLICK", "AMPLITUDE"); break;
        // Null table and zero count, so this entry has no rows, not even the shared five.
        default: describe (d, familyColour, "Unknown Instrument", "Unsupported instrument", nullptr, 0); break;
    }
    return d;
}

} // namespace qorsuite
