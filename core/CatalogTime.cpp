/*
 * Maps each time-family product ID from 31 to 48 to a ProductDescriptor. Each case passes describe
 * a colour constant, a name, a descriptive string and that product's table, then calls either
 * figure or boxes. A few cases also set trait fields that no other case sets. Each table is a
 * constexpr array of ParameterSpec rows ending in the mix row. Any other ID gets the family colour
 * and a table holding mix alone, and IDs 31 to 40 are also given a 30-second tail.
 */
#include "core/Catalog.h"

namespace qorsuite
{
namespace
{
// Read only by the default case, for IDs outside 31 to 48.
constexpr uint32_t familyColour = 0xFF9BADAF;

// The engine reads the last row of every time product as its dry/wet blend.
constexpr ParameterSpec mix (float defaultValue = 0.35f) noexcept
{
    // Range 0 to 1 with no unit. Tables take the 0.35 default except spanMeadow, which passes 1.0
    // so that product starts at the top of the range.
    return { "mix", "Mix", 0.0f, 1.0f, defaultValue, "" };
}

// Lets an unsupported ID still yield a descriptor whose last, and only, row is mix, so the
// engine's read of the last row still finds the blend.
constexpr ParameterSpec unknown[] { mix () };

// Each row reads id, display name, minimum, maximum, default, unit. createParameterLayout
// registers the id strings as parameter IDs in row order. Renaming an id therefore changes the
// parameter the host sees, and adding a row must keep mix last.
constexpr ParameterSpec vaultAmber[] {
    { "size",      "Size",        0.4f,     2.0f,    1.0f, "" },
    { "decay",     "Decay",      0.15f,    12.0f,    2.5f, "s" },
    { "predelay",  "Predelay",    0.0f,   200.0f,   15.0f, "ms" },
    { "damping",   "Damping",   500.0f, 18000.0f, 6500.0f, "Hz" },
    { "diffusion", "Diffusion",   0.0f,     0.8f,   0.65f, "" },
    { "width",     "Width",       0.0f,     2.0f,    1.0f, "" },
    mix (),
};

// Holds the same decay, predelay, damping and width rows as vaultAmber, at different positions.
// Row order is per table, so the same id can sit at a different index in each product.
constexpr ParameterSpec sheetPewter[] {
    { "decay",      "Decay",       0.15f,    12.0f,    2.5f, "s" },
    { "diffusion",  "Diffusion",    0.0f,     0.8f,    0.7f, "" },
    { "predelay",   "Predelay",     0.0f,   200.0f,   15.0f, "ms" },
    { "damping",    "Damping",    500.0f, 18000.0f, 6500.0f, "Hz" },
    { "modulation", "Modulation",   0.0f,     1.0f,    0.2f, "" },
    { "width",      "Width",        0.0f,     2.0f,    1.0f, "" },
    mix (),
};

// Tone is a Hz row, so createParameterLayout skews it. Decay is in s, and Drive has no unit, so
// both stay linear.
constexpr ParameterSpec helixDrip[] {
    { "tension",    "Tension",      0.0f,     1.0f,    0.5f, "" },
    { "decay",      "Decay",       0.15f,    12.0f,    2.5f, "s" },
    { "tone",       "Tone",       500.0f, 12000.0f, 4500.0f, "Hz" },
    { "dispersion", "Dispersion",   0.0f,    0.85f,   0.65f, "" },
    { "drive",      "Drive",        1.0f,     5.0f,    1.0f, "" },
    { "width",      "Width",        0.0f,     2.0f,    1.0f, "" },
    mix (),
};

constexpr ParameterSpec boothGlass[] {
    { "size",      "Size",           0.3f,     2.0f,    1.0f, "" },
    { "earlylate", "Early / Late",   0.0f,     1.0f,    0.5f, "" },
    { "damping",   "Damping",      500.0f, 18000.0f, 6500.0f, "Hz" },
    { "decay",     "Decay",         0.15f,    12.0f,    2.5f, "s" },
    { "predelay",  "Predelay",       0.0f,   200.0f,   15.0f, "ms" },
    { "width",     "Width",          0.0f,     2.0f,    1.0f, "" },
    mix (),
};

// Size here starts at 0.5, where vaultAmber's starts at 0.4 and boothGlass's at 0.3. Each table
// sets its own range even where ids match.
constexpr ParameterSpec naveExpanse[] {
    { "size",       "Size",         0.5f,     2.0f,    1.0f, "" },
    { "decay",      "Decay",       0.15f,    12.0f,    2.5f, "s" },
    { "modulation", "Modulation",   0.0f,     1.0f,    0.4f, "" },
    { "width",      "Width",        0.0f,     2.0f,    1.0f, "" },
    { "damping",    "Damping",    500.0f, 18000.0f, 6500.0f, "Hz" },
    { "predelay",   "Predelay",     0.0f,   200.0f,   15.0f, "ms" },
    mix (),
};

// Time runs 10 to 1800 ms with its default at 360. Being an ms row, it gets the skew in
// createParameterLayout, so the low milliseconds take more of the control's travel.
constexpr ParameterSpec loopComet[] {
    { "time",     "Time",      10.0f,  1800.0f,  360.0f, "ms" },
    { "feedback", "Feedback",   0.0f,    0.95f,    0.4f, "" },
    { "age",      "Age",        0.0f,     1.0f,    0.3f, "" },
    { "tone",     "Tone",     500.0f, 16000.0f, 6500.0f, "Hz" },
    { "wow",      "Wow",        0.0f,     1.0f,    0.3f, "" },
    { "width",    "Width",      0.0f,     2.0f,    1.0f, "" },
    mix (),
};

// Clock noise spans only 0 to 0.01 and starts at 0. The layout's 0.001 interval leaves it about
// ten steps across that range.
constexpr ParameterSpec brigadeRepeat[] {
    { "time",     "Time",          10.0f,  1500.0f,  280.0f, "ms" },
    { "feedback", "Feedback",       0.0f,    0.95f,    0.4f, "" },
    { "colour",   "Clock colour",   0.0f,     1.0f,    0.5f, "" },
    { "tone",     "Tone",         500.0f, 12000.0f, 4500.0f, "Hz" },
    { "noise",    "Clock noise",    0.0f,    0.01f,    0.0f, "" },
    { "width",    "Width",          0.0f,     2.0f,    1.0f, "" },
    mix (),
};

// Time L and Time R are separate ms rows with defaults of 300 and 450, so the two sides start
// unequal.
constexpr ParameterSpec crosswiseReturn[] {
    { "timeL",     "Time L",      1.0f,  2000.0f,  300.0f, "ms" },
    { "timeR",     "Time R",      1.0f,  2000.0f,  450.0f, "ms" },
    { "feedback",  "Feedback",    0.0f,    0.95f,    0.4f, "" },
    { "crossfeed", "Crossfeed",   0.0f,     1.0f,   0.65f, "" },
    { "damping",   "Damping",   500.0f, 18000.0f, 6500.0f, "Hz" },
    { "width",     "Width",       0.0f,     2.0f,    1.0f, "" },
    mix (),
};

// Fifteen rows: time, gain and pan for each of four taps, then feedback, damping and mix. Gains
// and pans both span -1 to 1.
constexpr ParameterSpec quadRipple[] {
    { "time1",    "Tap 1 time",   1.0f,  2000.0f,  150.0f, "ms" },
    { "gain1",    "Tap 1 gain",  -1.0f,     1.0f,    0.7f, "" },
    { "pan1",     "Tap 1 pan",   -1.0f,     1.0f,   -0.8f, "" },
    { "time2",    "Tap 2 time",   1.0f,  2000.0f,  300.0f, "ms" },
    { "gain2",    "Tap 2 gain",  -1.0f,     1.0f,    0.5f, "" },
    { "pan2",     "Tap 2 pan",   -1.0f,     1.0f,    0.8f, "" },
    { "time3",    "Tap 3 time",   1.0f,  2000.0f,  450.0f, "ms" },
    { "gain3",    "Tap 3 gain",  -1.0f,     1.0f,   0.35f, "" },
    { "pan3",     "Tap 3 pan",   -1.0f,     1.0f,   -0.3f, "" },
    { "time4",    "Tap 4 time",   1.0f,  2000.0f,  600.0f, "ms" },
    { "gain4",    "Tap 4 gain",  -1.0f,     1.0f,   0.25f, "" },
    { "pan4",     "Tap 4 pan",   -1.0f,     1.0f,    0.3f, "" },
    { "feedback", "Feedback",     0.0f,    0.95f,    0.4f, "" },
    { "damping",  "Damping",    500.0f, 18000.0f, 6500.0f, "Hz" },
    mix (),
};

// Shift is in st, which is neither Hz nor ms, so it stays linear from -12 to 12. Its default of 12
// sits at the maximum.
constexpr ParameterSpec haloAurora[] {
    { "shift",    "Shift",            -12.0f,    12.0f,   12.0f, "st" },
    { "decay",    "Decay",             0.15f,    12.0f,    2.5f, "s" },
    { "feedback", "Shimmer feedback",   0.0f,     0.8f,   0.45f, "" },
    { "damping",  "Damping",          500.0f, 18000.0f, 6500.0f, "Hz" },
    { "size",     "Size",               0.5f,     2.0f,    1.0f, "" },
    { "width",    "Width",              0.0f,     2.0f,    1.0f, "" },
    mix (),
};

// Voices is a float row like every other, so the layout gives it the 0.001 interval rather than
// whole steps from 1 to 6.
constexpr ParameterSpec choirWeave[] {
    { "rate",   "Rate",   0.02f, 10.0f,  0.4f, "Hz" },
    { "depth",  "Depth",   0.0f, 10.0f,  3.0f, "ms" },
    { "voices", "Voices",  1.0f,  6.0f,  6.0f, "" },
    { "width",  "Width",   0.0f,  2.0f,  1.0f, "" },
    { "delay",  "Delay",  12.0f, 40.0f, 20.0f, "ms" },
    mix (),
};

// The id "delay" is shown as "Offset". Its ms unit makes it a skewed row even though its range
// crosses zero, from -5 to 5.
constexpr ParameterSpec rocketComb[] {
    { "delay",       "Offset",       -5.0f,  5.0f, 0.0f, "ms" },
    { "depth",       "Depth",         0.0f,  5.0f, 3.0f, "ms" },
    { "feedback",    "Feedback",     -0.9f,  0.9f, 0.3f, "" },
    { "throughzero", "Through zero",  0.0f,  1.0f, 1.0f, "" },
    { "rate",        "Rate",         0.02f, 10.0f, 0.4f, "Hz" },
    { "polarity",    "Wet polarity", -1.0f,  1.0f, 1.0f, "" },
    mix (),
};

// Centre is the only Hz row here. Stages, like Voices in choirWeave, is a continuous float from 2
// to 12.
constexpr ParameterSpec spiralNotch[] {
    { "stages",   "Stages",         2.0f,   12.0f,  12.0f, "" },
    { "rate",     "Rate",          0.02f,   10.0f,   0.4f, "Hz" },
    { "depth",    "Depth",          0.0f,    1.0f,   0.7f, "" },
    { "feedback", "Feedback",     -0.85f,   0.85f,   0.4f, "" },
    { "centre",   "Centre",       100.0f, 3000.0f, 700.0f, "Hz" },
    { "spread",   "Stereo phase",   0.0f,  180.0f,  90.0f, "deg" },
    mix (),
};

// Fast is a 0 to 1 float starting at 0. Crossover is the only skewed row.
constexpr ParameterSpec whirlHutch[] {
    { "fast",         "Fast",           0.0f,    1.0f,   0.0f, "" },
    { "acceleration", "Acceleration",   0.1f,    5.0f,   1.0f, "s" },
    { "balance",      "Horn balance",   0.0f,    1.0f,   0.6f, "" },
    { "mic",          "Mic distance",   0.0f,    1.0f,   0.6f, "" },
    { "crossover",    "Crossover",    300.0f, 1800.0f, 800.0f, "Hz" },
    { "drive",        "Drive",          1.0f,    4.0f,   1.0f, "" },
    mix (),
};

// Only Rate is skewed. Phase is in deg and stays linear from 0 to 180.
constexpr ParameterSpec waverSway[] {
    { "rate",  "Rate",         0.02f,  10.0f, 0.4f, "Hz" },
    { "shape", "Shape",         0.0f,   1.0f, 0.0f, "" },
    { "depth", "Depth",         0.0f,   1.0f, 0.8f, "" },
    { "phase", "Stereo phase",  0.0f, 180.0f, 0.0f, "deg" },
    { "pan",   "Pan mode",      0.0f,   1.0f, 0.0f, "" },
    mix (),
};

// The id "rotation" is displayed as "Balance". Output is in dB and is linear.
constexpr ParameterSpec spanMeadow[] {
    { "width",     "Width",         0.0f,   2.0f,   1.0f, "" },
    { "bassmono",  "Bass mono",     0.0f,   1.0f,   1.0f, "" },
    { "frequency", "Bass cutoff",  40.0f, 500.0f, 150.0f, "Hz" },
    { "rotation",  "Balance",      -1.0f,   1.0f,   0.0f, "" },
    { "output",    "Output",      -18.0f,  12.0f,   0.0f, "dB" },
    mix (1.0f),
};

// Detune is in cent and stays linear. Delay and Grain window are ms rows and get the skew.
constexpr ParameterSpec ghostPair[] {
    { "detune",  "Detune",         0.0f, 30.0f,  9.0f, "cent" },
    { "delay",   "Delay",          1.0f, 80.0f, 18.0f, "ms" },
    { "spread",  "Spread",         0.0f,  1.0f,  1.0f, "" },
    { "window",  "Grain window",  10.0f, 80.0f, 35.0f, "ms" },
    { "balance", "Voice balance", -1.0f,  1.0f,  0.0f, "" },
    mix (),
};

// Shift and Fine are both Hz rows, so both are skewed across ranges that run from negative to
// positive.
constexpr ParameterSpec hertzSlide[] {
    { "shift",  "Shift",         -2000.0f, 2000.0f, 100.0f, "Hz" },
    { "fine",   "Fine",            -10.0f,   10.0f,   0.0f, "Hz" },
    { "ring",   "Ring blend",        0.0f,    1.0f,   0.0f, "" },
    { "stereo", "Stereo offset",  -100.0f,  100.0f,   0.0f, "Hz" },
    { "output", "Output",          -18.0f,   12.0f,   0.0f, "dB" },
    mix (),
};

} // namespace

// Starts every ID, the fallback included, in the Time family with an input bus, fills it by ID,
// then adds the tail for IDs 31 to 40.
ProductDescriptor describeTimeProduct (int32_t productId) noexcept
{
    // Any field a case leaves alone keeps the value this initialisation gives it.
    ProductDescriptor d{};
    d.traits.family = ProductFamily::Time;
    d.traits.hasInputBus = true;

    switch (productId)
    {
        // Cases 31, 34, 35 and 40 all use Figure::Room. They differ in their text and trailing
        // numeric arguments, and only 35 and 40 pass a fourth.
        case 31: describe (d, 0xFFBBA06A, "Vault Amber", "Diffused eight-line chamber", vaultAmber);
                 figure (d, Figure::Room, "CHAMBER / SPACE ILLUSTRATION", 28.0f); break;
        case 32: describe (d, 0xFFB6BBBE, "Sheet Pewter", "Cross-coupled all-pass plate", sheetPewter);
                 figure (d, Figure::Plate, "PLATE / MECHANICAL ILLUSTRATION"); break;
        case 33: describe (d, 0xFFB8AB8A, "Helix Drip", "Three dispersive waveguides", helixDrip);
                 figure (d, Figure::Springs, "SPRINGS / MECHANICAL ILLUSTRATION"); break;
        case 34: describe (d, 0xFF727C7B, "Booth Glass", "Image taps and short scattering tank", boothGlass);
                 figure (d, Figure::Room, "ROOM / SPACE ILLUSTRATION", 45.0f); break;
        case 35: describe (d, 0xFF4E695F, "Nave Expanse", "Modulated comb bank and diffusion", naveExpanse);
                 figure (d, Figure::Room, "HALL / SPACE ILLUSTRATION", 12.0f, 1); break;
        case 36: describe (d, 0xFF73734D, "Loop Comet", "Saturating tape echo", loopComet);
                 figure (d, Figure::TapeReels, "TAPE / DECORATIVE REELS", 30.0f); break;
        case 37: describe (d, 0xFFC6BDA3, "Brigade Repeat", "Clocked bucket approximation", brigadeRepeat);
                 boxes (d, "CLOCK", "BUCKET DELAY", "FEEDBACK"); break;
        case 38: describe (d, 0xFF445C77, "Crosswise Return", "Free-time crossed stereo echo", crosswiseReturn);
                 boxes (d, "LEFT TIME", "CROSSFEED", "RIGHT TIME"); break;
        case 39: describe (d, 0xFF777D81, "Quad Ripple", "Four independently placed taps", quadRipple);
                 boxes (d, "4 TAP POSITIONS", "GAIN / PAN", "FEEDBACK");
                 // Only Quad Ripple sets spinedPlates.
                 d.traits.spinedPlates = 4; break;
        case 40: describe (d, 0xFF9EB8C9, "Halo Aurora", "Pitch-fed scattering reverb", haloAurora);
                 figure (d, Figure::Room, "SHIMMER / SPACE ILLUSTRATION", 28.0f, 2); break;
        case 41: describe (d, 0xFFB7A77F, "Choir Weave", "Six fractional-delay voices", choirWeave);
                 boxes (d, "MODULATION", "6 DELAY VOICES", "STEREO SUM"); break;
        case 42: describe (d, 0xFF44494E, "Rocket Comb", "Latency-compensated through-zero flange", rocketComb);
                 boxes (d, "OFFSET", "ZERO CROSSING", "WET POLARITY");
                 // Only IDs 42 and 48 set a latency class. Every other ID returns whatever latency
                 // class d{} gave it.
                 d.traits.latency = LatencyClass::ThroughZero; break;
        case 43: describe (d, 0xFF75637F, "Spiral Notch", "Variable two-to-twelve-stage phaser", spiralNotch);
                 boxes (d, "SWEEP", "ALL-PASS STAGES", "REGENERATION"); break;
        case 44: describe (d, 0xFFA78D61, "Whirl Hutch", "Accelerating split-band rotor", whirlHutch);
                 figure (d, Figure::HornRotor, "HORN / ROTOR ILLUSTRATION");
                 // Only Whirl Hutch sets cheeks.
                 d.traits.cheeks = Cheeks::Wood; break;
        case 45: describe (d, 0xFFB8AA8A, "Waver Sway", "Harmonic-shaped tremolo and pan", waverSway);
                 boxes (d, "RATE / SHAPE", "AMPLITUDE", "STEREO PHASE"); break;
        case 46: describe (d, 0xFFA5AFB4, "Span Meadow", "Mid-side width and bass fold", spanMeadow);
                 boxes (d, "MID / SIDE", "BASS FOLD", "BALANCE"); break;
        case 47: describe (d, 0xFF515B65, "Ghost Pair", "Opposed micro-pitch voices", ghostPair);
                 boxes (d, "MICRO PITCH", "GRAIN WINDOW", "VOICE IMAGE"); break;
        case 48: describe (d, 0xFF6D7977, "Hertz Slide", "Hilbert sideband and ring modulation", hertzSlide);
                 boxes (d, "HILBERT PAIR", "SIDEBAND / RING", "STEREO OFFSET");
                 d.traits.latency = LatencyClass::HilbertCentre; break;
        // IDs 30 and 49, for example, land here with the one-row mix table.
        default: describe (d, familyColour, "Time / Space", "Unsupported ID", unknown); break;
    }

    // Reverbs and echoes ring on after their input stops; the hosts are told so.
    if (productId >= 31 && productId <= 40)
        d.traits.tailSeconds = 30.0;
    // Tracing the tail step: ID 36 returns with tailSeconds 30, while ID 41, or a fallback ID such
    // as 49, returns the tailSeconds that d{} set, unchanged.
    return d;
}

} // namespace qorsuite
