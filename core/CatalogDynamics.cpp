/*
 * Builds descriptors for the dynamics and equaliser products, IDs 2 to 20, from per-product
 * ParameterSpec tables. describeDynamicsProduct works in three passes on one value-initialised
 * descriptor. First, a switch picks colour, name, subtitle and table. Next, a range check sets the
 * readout and, for 2..10, adds the detector figure with generic DETECTOR/GAIN labels. Last, a
 * second switch adds product-specific labels, fader runs, illustration variants and latency; it
 * must stay after the range block so its labels are applied after the generic ones. Unknown IDs
 * get no table and bypass wording.
 */
#include "core/Catalog.h"

namespace qorsuite
{
namespace
{
// Panel colour for the default branch, also passed by products 3, 6, 10, 12, 15, 17 and 18 in
// place of their own literal.
constexpr uint32_t familyColour = 0xFFB7BAC0;

// Dynamics mixes run in percent; the engine scales them by 0.01 where it blends.
constexpr ParameterSpec mix { "mix", "Mix", 0.0f, 100.0f, 100.0f, "%" };

// Most tables end with the percent mix row, but Twin Hammer, Willow Curve, Lancet Band and Fader
// Row leave it out, so the last row is not mix in every table. Here the ratio starts at 2:1, and
// the row labelled Iron has the id colour with a 0..1 range.
constexpr ParameterSpec falconGrip[] {
    { "input",   "Input",   -12.0f,   36.0f,  12.0f, "dB" },
    { "attack",  "Attack",   0.02f,    5.0f,   0.2f, "ms" },
    { "release", "Release",  20.0f, 1200.0f, 100.0f, "ms" },
    { "ratio",   "Ratio",     2.0f,   20.0f,   4.0f, ":1" },
    { "output",  "Output",  -30.0f,   18.0f,  -6.0f, "dB" },
    { "colour",  "Iron",      0.0f,    1.0f,  0.25f, "" },
    mix,
};

// Ratio can go down to 1:1, where output level follows input level. The knee row widens the
// transition by up to 18 dB, defaulting to 6.
constexpr ParameterSpec harborBus[] {
    { "threshold", "Threshold", -48.0f,    0.0f, -18.0f, "dB" },
    { "ratio",     "Ratio",       1.0f,   10.0f,   4.0f, ":1" },
    { "attack",    "Attack",      0.1f,  100.0f,  10.0f, "ms" },
    { "release",   "Release",    30.0f, 1500.0f, 200.0f, "ms" },
    { "sc_hpf",    "SC HPF",     20.0f,  500.0f,  80.0f, "Hz" },
    { "knee",      "Knee",        0.0f,   18.0f,   6.0f, "dB" },
    { "makeup",    "Makeup",    -12.0f,   24.0f,   0.0f, "dB" },
    mix,
};

// Defaults are drive 6 dB and threshold -12 dB, with output at -3 dB. Recovery spans 60..2000 ms,
// a longer upper limit than the separate attack row's 100 ms.
constexpr ParameterSpec ivoryArc[] {
    { "drive",     "Drive",       0.0f,   24.0f,   6.0f, "dB" },
    { "threshold", "Threshold", -36.0f,    0.0f, -12.0f, "dB" },
    { "recovery",  "Recovery",   60.0f, 2000.0f, 400.0f, "ms" },
    { "balance",   "Balance",    -6.0f,    6.0f,   0.0f, "dB" },
    { "attack",    "Attack",      1.0f,  100.0f,  20.0f, "ms" },
    { "warmth",    "Warmth",      0.0f,    1.0f,   0.3f, "" },
    { "output",    "Output",    -24.0f,   18.0f,  -3.0f, "dB" },
    mix,
};

// Has no mix row, so the last row is output. Blend uses the same 0..100 % scale as the shared mix
// row, defaulting to 50.
constexpr ParameterSpec twinHammer[] {
    { "crush",   "Crush",     0.0f,   100.0f,   60.0f, "%" },
    { "attack",  "Attack",    0.1f,    50.0f,    3.0f, "ms" },
    { "sustain", "Sustain",  30.0f,  1500.0f,  250.0f, "ms" },
    { "blend",   "Blend",     0.0f,   100.0f,   50.0f, "%" },
    { "tone",    "Tone",    500.0f, 18000.0f, 8000.0f, "Hz" },
    { "output",  "Output",  -24.0f,    12.0f,    0.0f, "dB" },
};

// Attack and sustain here are signed dB amounts of ±18, not times; the only time row is length,
// 20..500 ms.
constexpr ParameterSpec strikeCarver[] {
    { "attack",      "Attack",      -18.0f,  18.0f,   3.0f, "dB" },
    { "sustain",     "Sustain",     -18.0f,  18.0f,   0.0f, "dB" },
    { "sensitivity", "Sensitivity",   0.0f, 100.0f,  50.0f, "%" },
    { "length",      "Length",       20.0f, 500.0f, 100.0f, "ms" },
    { "output",      "Output",      -24.0f,  12.0f,   0.0f, "dB" },
    mix,
};

// Seven product rows come before mix. Case 7 below changes only this product's box labels and
// assigns no fader run.
constexpr ParameterSpec latchKeeper[] {
    { "threshold",  "Threshold",  -80.0f,    0.0f, -40.0f, "dB" },
    { "range",      "Range",        0.0f,   90.0f,  60.0f, "dB" },
    { "hold",       "Hold",         0.0f,  500.0f,  50.0f, "ms" },
    { "release",    "Release",      5.0f, 1500.0f, 100.0f, "ms" },
    { "attack",     "Attack",      0.05f,   50.0f,   1.0f, "ms" },
    { "hysteresis", "Hysteresis",   0.0f,   18.0f,   6.0f, "dB" },
    { "expansion",  "Expansion",    1.0f,   20.0f,   8.0f, ":1" },
    mix,
};

// Listen is a 0..1 row defaulting to 0; width is given as a Q from 0.4 to 4.
constexpr ParameterSpec hushWarden[] {
    { "frequency", "Frequency", 2000.0f, 12000.0f, 6500.0f, "Hz" },
    { "threshold", "Threshold",  -60.0f,     0.0f,  -24.0f, "dB" },
    { "range",     "Range",        0.0f,    24.0f,    9.0f, "dB" },
    { "listen",    "Listen",       0.0f,     1.0f,    0.0f, "" },
    { "width",     "Width",        0.4f,     4.0f,    1.0f, "Q" },
    { "release",   "Release",     10.0f,   300.0f,   70.0f, "ms" },
    mix,
};

// Row indexes are ceiling 0, lookahead 1, release 2 and input 3; case 9 uses 0 and 3 as two
// separate single-row fader runs.
constexpr ParameterSpec summitBastion[] {
    { "ceiling",   "Ceiling",   -18.0f,    0.0f,  -1.0f, "dB" },
    { "lookahead", "Lookahead",   0.1f,   10.0f,   5.0f, "ms" },
    { "release",   "Release",     5.0f, 1000.0f, 100.0f, "ms" },
    { "input",     "Input",     -12.0f,   36.0f,   0.0f, "dB" },
    mix,
};

// The crossover ranges, 60..1000 Hz and 1200..12000 Hz, cannot overlap, so low_x stays below
// high_x for any in-range values. The three thresholds at indexes 2..4 are the run case 10 passes
// to faders.
constexpr ParameterSpec deltaTiers[] {
    { "low_x",          "Low Crossover",    60.0f,  1000.0f,  180.0f, "Hz" },
    { "high_x",         "High Crossover", 1200.0f, 12000.0f, 3500.0f, "Hz" },
    { "low_threshold",  "Low Threshold",   -48.0f,     0.0f,  -18.0f, "dB" },
    { "mid_threshold",  "Mid Threshold",   -48.0f,     0.0f,  -18.0f, "dB" },
    { "high_threshold", "High Threshold",  -48.0f,     0.0f,  -18.0f, "dB" },
    { "ratio",          "Ratio",             1.0f,    12.0f,    3.0f, ":1" },
    { "makeup",         "Makeup",          -12.0f,    24.0f,    0.0f, "dB" },
    mix,
};

// Boost and cut come as separate non-negative pairs of 0..18 dB for each shelf. There is no mix
// row, and output is last.
constexpr ParameterSpec willowCurve[] {
    { "low_boost",  "Low Boost",         0.0f,    18.0f,    0.0f, "dB" },
    { "low_cut",    "Low Cut",           0.0f,    18.0f,    0.0f, "dB" },
    { "low_freq",   "Low Frequency",    30.0f,   300.0f,   80.0f, "Hz" },
    { "high_boost", "High Boost",        0.0f,    18.0f,    0.0f, "dB" },
    { "high_cut",   "High Cut",          0.0f,    18.0f,    0.0f, "dB" },
    { "high_freq",  "High Frequency", 2000.0f, 16000.0f, 8000.0f, "Hz" },
    { "bandwidth",  "Bandwidth",         0.3f,     3.0f,    0.7f, "Q" },
    { "output",     "Output",          -18.0f,    12.0f,    0.0f, "dB" },
};

constexpr ParameterSpec birchDesk[] {
    { "hpf",      "HPF",            20.0f,  400.0f,   20.0f, "Hz" },
    { "low",      "Low",           -18.0f,   18.0f,    0.0f, "dB" },
    { "mid_freq", "Mid Frequency", 150.0f, 8000.0f, 1000.0f, "Hz" },
    { "mid_gain", "Mid Gain",      -18.0f,   18.0f,    0.0f, "dB" },
    { "mid_q",    "Mid Q",           0.3f,    5.0f,    0.8f, "Q" },
    { "high",     "High",          -18.0f,   18.0f,    0.0f, "dB" },
    { "output",   "Output",        -18.0f,   18.0f,    0.0f, "dB" },
    mix,
};

constexpr ParameterSpec breezeLedge[] {
    { "frequency", "Frequency", 2000.0f, 20000.0f, 10000.0f, "Hz" },
    { "gain",      "Gain",       -18.0f,    18.0f,     0.0f, "dB" },
    { "slope",     "Slope",       0.25f,     1.0f,     0.7f, "" },
    { "output",    "Output",     -18.0f,    18.0f,     0.0f, "dB" },
    mix,
};

constexpr ParameterSpec bedrockSwell[] {
    { "low_cut",     "Low Cut",      15.0f, 150.0f,  25.0f, "Hz" },
    { "fundamental", "Fundamental",  30.0f, 350.0f,  80.0f, "Hz" },
    { "boost",       "Boost",       -18.0f,  18.0f,   3.0f, "dB" },
    { "resonance",   "Resonance",     0.5f,   3.0f, 0.707f, "Q" },
    { "output",      "Output",      -18.0f,  18.0f,   0.0f, "dB" },
    mix,
};

// Six gains at indexes 0..5, labelled 60 Hz to 12 kHz, are case 15's fader run. The frequency
// scale of 0.5..1.5 and the global Q follow, and there is neither a mix nor an output row.
constexpr ParameterSpec lancetBand[] {
    { "gain1",     "60 Hz",           -18.0f, 18.0f, 0.0f, "dB" },
    { "gain2",     "180 Hz",          -18.0f, 18.0f, 0.0f, "dB" },
    { "gain3",     "540 Hz",          -18.0f, 18.0f, 0.0f, "dB" },
    { "gain4",     "1.6 kHz",         -18.0f, 18.0f, 0.0f, "dB" },
    { "gain5",     "4.8 kHz",         -18.0f, 18.0f, 0.0f, "dB" },
    { "gain6",     "12 kHz",          -18.0f, 18.0f, 0.0f, "dB" },
    { "frequency", "Frequency Scale",   0.5f,  1.5f, 1.0f, "x" },
    { "q",         "Global Q",         0.25f, 10.0f, 1.0f, "Q" },
};

// Thirteen rows: twelve band gains at indexes 0..11 and master at 12. Case 16's faders (0, 12)
// therefore spans all thirteen, master included.
constexpr ParameterSpec faderRow[] {
    { "gain1",  "31 Hz",  -15.0f, 15.0f, 0.0f, "dB" },
    { "gain2",  "63 Hz",  -15.0f, 15.0f, 0.0f, "dB" },
    { "gain3",  "125 Hz", -15.0f, 15.0f, 0.0f, "dB" },
    { "gain4",  "250 Hz", -15.0f, 15.0f, 0.0f, "dB" },
    { "gain5",  "500 Hz", -15.0f, 15.0f, 0.0f, "dB" },
    { "gain6",  "1 kHz",  -15.0f, 15.0f, 0.0f, "dB" },
    { "gain7",  "2 kHz",  -15.0f, 15.0f, 0.0f, "dB" },
    { "gain8",  "3 kHz",  -15.0f, 15.0f, 0.0f, "dB" },
    { "gain9",  "4 kHz",  -15.0f, 15.0f, 0.0f, "dB" },
    { "gain10", "6 kHz",  -15.0f, 15.0f, 0.0f, "dB" },
    { "gain11", "8 kHz",  -15.0f, 15.0f, 0.0f, "dB" },
    { "gain12", "16 kHz", -15.0f, 15.0f, 0.0f, "dB" },
    { "master", "Master", -24.0f, 12.0f, 0.0f, "dB" },
};

// The four range rows at indexes 0..3 each default to -6 dB and form case 17's fader run; the
// threshold row follows at index 6.
constexpr ParameterSpec tidalQuartet[] {
    { "range1",    "Low Range",       -18.0f, 18.0f,  -6.0f, "dB" },
    { "range2",    "Low Mid Range",   -18.0f, 18.0f,  -6.0f, "dB" },
    { "range3",    "High Mid Range",  -18.0f, 18.0f,  -6.0f, "dB" },
    { "range4",    "High Range",      -18.0f, 18.0f,  -6.0f, "dB" },
    { "frequency", "Frequency Scale",   0.5f,  2.0f,   1.0f, "x" },
    { "q",         "Q",                 0.4f,  5.0f,   1.0f, "Q" },
    { "threshold", "Threshold",       -60.0f,  0.0f, -24.0f, "dB" },
    mix,
};

// low_freq tops out at 1000 Hz and high_freq starts at 1500 Hz, so the two corner frequencies
// cannot cross within their ranges.
constexpr ParameterSpec prismAxis[] {
    { "mid_low",   "Mid Low",         -18.0f,    18.0f,    0.0f, "dB" },
    { "mid_high",  "Mid High",        -18.0f,    18.0f,    0.0f, "dB" },
    { "side_low",  "Side Low",        -18.0f,    18.0f,    0.0f, "dB" },
    { "side_high", "Side High",       -18.0f,    18.0f,    0.0f, "dB" },
    { "low_freq",  "Low Frequency",    40.0f,  1000.0f,  180.0f, "Hz" },
    { "high_freq", "High Frequency", 1500.0f, 16000.0f, 6000.0f, "Hz" },
    { "output",    "Output",          -18.0f,    18.0f,    0.0f, "dB" },
    mix,
};

// Tracking is signed in octaves, ±4 with 0 as default, and response spans 1..500 ms.
constexpr ParameterSpec vortexHowl[] {
    { "cutoff",    "Cutoff",             20.0f, 20000.0f, 3000.0f, "Hz" },
    { "resonance", "Resonance",           0.0f,     1.0f,    0.2f, "" },
    { "drive",     "Drive",               0.0f,    30.0f,    6.0f, "dB" },
    { "tracking",  "Envelope Tracking",  -4.0f,     4.0f,    0.0f, "oct" },
    { "response",  "Response",            1.0f,   500.0f,   50.0f, "ms" },
    { "output",    "Output",            -24.0f,    12.0f,    0.0f, "dB" },
    mix,
};

// Vowel runs 0..4 and morph is signed -1..1; shift moves by up to ±12 semitones.
constexpr ParameterSpec mouthDrift[] {
    { "vowel",     "Vowel",       0.0f,  4.0f, 0.0f, "" },
    { "morph",     "Morph",      -1.0f,  1.0f, 0.0f, "" },
    { "rate",      "Rate",        0.0f,  8.0f, 0.4f, "Hz" },
    { "depth",     "Depth",       0.0f,  2.0f, 0.4f, "" },
    { "resonance", "Resonance",   1.0f, 15.0f, 5.0f, "Q" },
    { "shift",     "Shift",     -12.0f, 12.0f, 0.0f, "st" },
    { "output",    "Output",    -18.0f, 18.0f, 0.0f, "dB" },
    mix,
};

} // namespace

// Returns the built descriptor by value. Every ID, known or not, leaves through the same return
// with the Dynamics family and input-bus flag set.
ProductDescriptor describeDynamicsProduct (int32_t productId) noexcept
{
    ProductDescriptor d{};
    d.traits.family = ProductFamily::Dynamics;
    d.traits.hasInputBus = true;

    switch (productId)
    {
        case 2:  describe (d, 0xFF404650, "Falcon Grip", "Fast feedback compressor", falconGrip); break;
        case 3:  describe (d, familyColour, "Harbor Bus", "Linked bus compressor", harborBus); break;
        case 4:  describe (d, 0xFFC4AA78, "Ivory Arc", "Program-dependent variable mu", ivoryArc); break;
        case 5:  describe (d, 0xFFA73732, "Twin Hammer", "Aligned parallel destruction", twinHammer); break;
        case 6:  describe (d, familyColour, "Strike Carver", "Dual-envelope transient shaping", strikeCarver); break;
        case 7:  describe (d, 0xFF414E45, "Latch Keeper", "Hysteretic gate and expander", latchKeeper); break;
        case 8:  describe (d, 0xFFE7DDC8, "Hush Warden", "Split-band sibilance control", hushWarden); break;
        case 9:  describe (d, 0xFF30333A, "Summit Bastion", "Lookahead sample-peak limiter", summitBastion); break;
        case 10: describe (d, familyColour, "Delta Tiers", "Complementary three-band compression", deltaTiers); break;
        case 11: describe (d, 0xFFB8794B, "Willow Curve", "Interacting passive-style curves", willowCurve); break;
        case 12: describe (d, familyColour, "Birch Desk", "Console channel equalizer", birchDesk); break;
        case 13: describe (d, 0xFFDBCCA0, "Breeze Ledge", "Variable-turnover high shelf", breezeLedge); break;
        case 14: describe (d, 0xFF485C72, "Bedrock Swell", "Resonant bass foundation", bedrockSwell); break;
        case 15: describe (d, familyColour, "Lancet Band", "Six independent gain bands", lancetBand); break;
        case 16: describe (d, 0xFF34373D, "Fader Row", "Twelve proportional-Q bands", faderRow); break;
        case 17: describe (d, familyColour, "Tidal Quartet", "Four independently detected dynamic bells", tidalQuartet); break;
        case 18: describe (d, familyColour, "Prism Axis", "Normalized mid/side shelves", prismAxis); break;
        case 19: describe (d, 0xFF4B443C, "Vortex Howl", "2x nonlinear four-pole ladder", vortexHowl); break;
        case 20: describe (d, 0xFFD9C99D, "Mouth Drift", "Morphing parallel vowel resonators", mouthDrift); break;
        // Uses the pointer-and-count form with nullptr and 0, so the descriptor carries no
        // parameter rows at all, unlike the Colour family's output/mix fallback.
        default: describe (d, familyColour, "Dynamics / EQ", "Unsupported catalog ID: bypass", nullptr, 0); break;
    }

    // The compressors, gate, transient shaper, de-esser and limiter show their reduction
    // beside a detector diagram; the equalisers show the spectrum view instead.
    if (productId >= 2 && productId <= 10)
    {
        d.traits.readout = Readout::ReductionMeter;
        figure (d, Figure::Detector, "DYNAMICS / DETECTOR ARCHITECTURE");
        // The null third label leaves two boxes. Cases 6..10 in the switch below supply their own
        // two labels afterwards, while 2, 3, 4 and 5 keep DETECTOR and GAIN.
        boxes (d, "DETECTOR", "GAIN", nullptr);
    }
    else if (productId >= 11 && productId <= 18)
    {
        // IDs 11..18 get the spectrum readout but no figure or boxes here; 19 and 20 fall outside
        // both ranges and get only the labels from the second switch.
        d.traits.readout = Readout::Spectrum;
    }

    // In each faders call, the two numbers match the first and last index of a run of table rows.
    // For example, case 10's 2 and 4 pick the low, mid and high thresholds, and case 6's 0 and 1
    // pick attack and sustain.
    switch (productId)
    {
        case 2:  d.traits.illustration.variant = 1; break; // feedback loop
        case 5:  d.traits.illustration.variant = 2; break; // parallel path
        case 6:  boxes (d, "FAST / SLOW", "TRANSIENT", nullptr); faders (d, 0, 1); break;
        case 7:  boxes (d, "HYSTERESIS", "GATE", nullptr); break;
        case 8:  boxes (d, "SIBILANCE", "BAND GAIN", nullptr); break;
        // Summit Bastion gets two single-row runs, ceiling (0) and input (3), which skip lookahead
        // and release. It is also the only product here given Lookahead latency.
        case 9:  boxes (d, "LOOKAHEAD", "LIMIT", nullptr); faders (d, 0, 0); faders (d, 3, 3); d.traits.latency = LatencyClass::Lookahead; break;
        case 10: boxes (d, "3 BANDS", "COMPRESSION", nullptr); faders (d, 2, 4); break;
        case 15: faders (d, 0, 5); break;
        // Fader Row's run of 0 to 12 covers all twelve band gains plus master.
        case 16: faders (d, 0, 12); break;
        // Tidal Quartet is the only product flagged showsAggregateReduction, yet it gets the
        // spectrum readout from the range block rather than the reduction meter.
        case 17: faders (d, 0, 3); d.traits.showsAggregateReduction = true; break;
        case 19: boxes (d, "DRIVE", "4-POLE LADDER", "ENVELOPE FOLLOW"); break;
        case 20: boxes (d, "VOWEL MORPH", "3 RESONATORS", "MOTION"); break;
        default: break;
    }
    return d;
}

} // namespace qorsuite
