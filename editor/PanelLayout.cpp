/*
 * Computes where each section plate, parameter label and control sits on a product's panel. A
 * fixed table lists, per product ID, up to six sections, each with an offset, width, column count
 * and parameter ids in placement order. Each id is matched to its row index in the catalog record
 * for that ID, and its label and control rectangles are stored at that index. Sections hang below
 * a base y that depends on whether the readout is a spectrum. Every row the table left unplaced
 * then gets its own full-width plate below them. contentHeight tracks the lowest plate bottom, and
 * designHeightFor adds a fixed margin under it.
 */
#include "editor/PanelLayout.h"

#include <algorithm>
#include <cstring>

namespace qorhardware
{
namespace
{
struct SectionSpec
{
    // This is the plate title; a null caption marks the end of a product's section list.
    const char* caption;
    // dx offsets the plate from the 50-unit left margin and dy from the base y. columns is how
    // many controls share one line.
    int dx, dy, width, columns;
    const char* rows[10]; // parameter ids in placement order, null-terminated
};

// Sections not written in an initializer are zero-initialised, which gives them the null caption
// that ends the list.
struct ProductSections
{
    int32_t id;
    SectionSpec sections[6]; // a null caption ends the list
};

// Each line's label starts 148 units below the previous line's label. That is 4 units past the
// bottom of the previous line's control, which ends 176 units below its line start.
constexpr int rowPitch = 148;

// Products with no entry here get every control on separate ADDITIONAL CONTROL plates. A large dy
// puts a section under its neighbours. For example, a one-line plate is 148 + 38 = 186 tall, so dy
// 200 clears it by 14, and a two-line plate is 334 tall, so dy 350 clears it by 16.
const ProductSections productSections[] = {
    { 2, { { "INPUT / IRON", 0, 0, 250, 2, { "input", "colour" } },
          { "FEEDBACK TIMING", 265, 0, 420, 3, { "attack", "release", "ratio" } },
          { "OUTPUT / PARALLEL", 700, 0, 300, 2, { "output", "mix" } } } }, // Falcon Grip
    { 3, { { "DETECTOR", 0, 0, 320, 2, { "threshold", "sc_hpf", "ratio", "knee" } },
          { "BUS TIMING", 335, 0, 320, 2, { "attack", "release" } },
          { "MAKEUP / BLEND", 670, 0, 330, 2, { "makeup", "mix" } } } }, // Harbor Bus
    { 4, { { "VALVE INPUT", 0, 0, 300, 2, { "drive", "balance", "threshold", "warmth" } },
          { "PROGRAM TIMING", 315, 80, 360, 2, { "attack", "recovery" } },
          { "RETURN", 690, 0, 310, 2, { "output", "mix" } } } }, // Ivory Arc
    { 5, { { "CRUSH ENGINE", 0, 0, 540, 3, { "crush", "attack", "sustain" } },
          { "PARALLEL RETURN", 555, 80, 445, 3, { "tone", "blend", "output" } } } }, // Twin Hammer
    { 6, { { "ATTACK / SUSTAIN", 0, 0, 370, 2, { "attack", "sustain" } },
          { "ENVELOPE DETECTION", 385, 50, 330, 2, { "sensitivity", "length" } },
          { "RETURN", 730, 100, 270, 2, { "output", "mix" } } } }, // Strike Carver
    { 7, { { "OPEN / CLOSE", 0, 0, 350, 2, { "threshold", "hysteresis", "range", "expansion" } },
          { "GATE TIMING", 365, 0, 450, 3, { "attack", "hold", "release" } },
          { "BLEND", 830, 0, 170, 1, { "mix" } } } }, // Latch Keeper
    { 8, { { "SIBILANCE BAND", 0, 0, 420, 3, { "frequency", "width", "listen" } },
          { "ATTENUATION", 435, 0, 365, 2, { "threshold", "range", "release", "mix" } } } }, // Hush Warden
    { 9, { { "INPUT / CEILING", 0, 0, 340, 2, { "input", "ceiling" } },
          { "LOOKAHEAD", 355, 0, 200, 1, { "lookahead" } },
          { "RECOVERY / MIX", 570, 70, 430, 2, { "release", "mix" } } } }, // Summit Bastion
    { 10, { { "CROSSOVERS", 0, 0, 280, 2, { "low_x", "high_x" } },
          { "LOW / MID / HIGH THRESHOLDS", 295, 0, 420, 3, { "low_threshold", "mid_threshold", "high_threshold" } },
          { "LINKED RESPONSE", 730, 0, 270, 2, { "ratio", "makeup", "mix" } } } }, // Delta Tiers
    { 11, { { "LOW BOOST / CUT", 0, 0, 360, 3, { "low_boost", "low_cut", "low_freq" } },
          { "HIGH BOOST / CUT", 375, 0, 450, 3, { "high_boost", "high_cut", "high_freq", "bandwidth" } },
          { "TRIM", 840, 0, 160, 1, { "output" } } } }, // Willow Curve
    { 12, { { "LOW END", 0, 0, 260, 2, { "hpf", "low" } },
          { "MID BELL", 275, 0, 420, 3, { "mid_freq", "mid_gain", "mid_q" } },
          { "HIGH / RETURN", 710, 0, 290, 2, { "high", "output", "mix" } } } }, // Birch Desk
    { 13, { { "SHELF TURNOVER", 0, 0, 420, 2, { "frequency", "slope" } },
          { "AIR GAIN", 435, 0, 220, 1, { "gain" } },
          { "OUTPUT / MIX", 670, 0, 330, 2, { "output", "mix" } } } }, // Breeze Ledge
    { 14, { { "SUBSONIC / RESONANCE", 0, 0, 330, 2, { "low_cut", "resonance" } },
          { "FOUNDATION", 345, 40, 330, 2, { "fundamental", "boost" } },
          { "RETURN", 690, 0, 310, 2, { "output", "mix" } } } }, // Bedrock Swell
    { 15, { { "SIX GAIN BANDS", 0, 0, 760, 6, { "gain1", "gain2", "gain3", "gain4", "gain5", "gain6" } },
          { "BAND GEOMETRY", 775, 0, 225, 1, { "frequency", "q" } } } }, // Lancet Band
    { 16, { { "LOW OCTAVES", 0, 0, 490, 6, { "gain1", "gain2", "gain3", "gain4", "gain5", "gain6" } },
          { "HIGH OCTAVES", 505, 0, 495, 6, { "gain7", "gain8", "gain9", "gain10", "gain11", "gain12" } },
          { "MASTER GAIN", 380, 200, 240, 1, { "master" } } } }, // Fader Row
    { 17, { { "FOUR DYNAMIC RANGES", 0, 0, 560, 4, { "range1", "range2", "range3", "range4" } },
          { "BELL DETECTION", 575, 0, 425, 2, { "frequency", "q", "threshold", "mix" } } } }, // Tidal Quartet
    { 18, { { "MID SHELVES", 0, 0, 240, 2, { "mid_low", "mid_high" } },
          { "SIDE SHELVES", 255, 0, 240, 2, { "side_low", "side_high" } },
          { "TURNOVERS", 510, 0, 240, 2, { "low_freq", "high_freq" } },
          { "RETURN", 765, 0, 235, 2, { "output", "mix" } } } }, // Prism Axis
    { 19, { { "LADDER CORE", 0, 0, 470, 3, { "drive", "cutoff", "resonance" } },
          { "ENVELOPE FOLLOWER", 485, 70, 270, 2, { "tracking", "response" } },
          { "RETURN", 770, 0, 230, 2, { "output", "mix" } } } }, // Vortex Howl
    { 20, { { "VOWEL / MORPH", 0, 0, 280, 2, { "vowel", "morph" } },
          { "MOTION", 295, 75, 280, 2, { "rate", "depth" } },
          { "RESONATORS / RETURN", 590, 0, 410, 2, { "resonance", "shift", "output", "mix" } } } }, // Mouth Drift
    { 21, { { "RECORD / TRANSPORT", 0, 0, 420, 3, { "drive", "speed", "bias" } },
          { "TAPE CHARACTER", 435, 65, 280, 2, { "wow", "tone" } },
          { "REPRO RETURN", 730, 0, 270, 2, { "output", "mix" } } } }, // Oxide Stack
    { 22, { { "MASTER RECORD", 0, 0, 290, 2, { "drive", "softness" } },
          { "HEAD / HIGH TRIM", 305, 0, 380, 2, { "bump", "air" } },
          { "MASTER RETURN", 700, 80, 300, 2, { "output", "mix" } } } }, // Final Spool
    { 23, { { "CASSETTE CONDITION", 0, 0, 440, 3, { "age", "noise", "flutter" } },
          { "RECORD / BANDWIDTH", 455, 60, 300, 2, { "drive", "bandwidth" } },
          { "PLAYBACK", 770, 0, 230, 2, { "output", "mix" } } } }, // Pocket Hiss
    { 24, { { "VALVE DRIVE", 0, 0, 250, 1, { "drive" } },
          { "BIAS / TONE", 265, 85, 400, 2, { "bias", "tone" } },
          { "RETURN", 680, 0, 320, 2, { "output", "mix" } } } }, // Glow Hearth
    { 25, { { "CORE EXCITATION", 0, 70, 330, 2, { "drive", "low" } },
          { "HF DAMPING", 345, 0, 260, 1, { "damp" } },
          { "OUTPUT / MIX", 620, 70, 380, 2, { "output", "mix" } } } }, // Coil Mantle
    { 26, { { "INPUT / EMPHASIS", 0, 0, 400, 2, { "input", "tone" } },
          { "MIXER PUSH", 415, 0, 180, 1, { "drive" } },
          { "BUS RETURN", 610, 0, 390, 2, { "output", "mix" } } } }, // Mixer Push
    { 27, { { "DIODE PAIR", 0, 0, 480, 2, { "drive", "symmetry" } },
          { "TONE", 495, 65, 200, 1, { "tone" } },
          { "CLIPPER RETURN", 710, 0, 290, 2, { "output", "mix" } } } }, // Junction Snap
    { 28, { { "FUZZ / BIAS", 0, 0, 360, 1, { "fuzz", "bias" } },
          { "TONE SHAPING", 375, 80, 260, 1, { "tone" } },
          { "RETURN", 650, 0, 350, 2, { "output", "mix" } } } }, // Buzz Loop
    { 29, { { "FOLD DEPTH", 0, 0, 300, 1, { "fold" } },
          { "SYMMETRY / OFFSET", 315, 0, 420, 2, { "symmetry", "offset" } },
          { "RETURN", 750, 100, 250, 2, { "output", "mix" } } } }, // Crease Furnace
    { 30, { { "QUANTIZATION", 0, 0, 250, 1, { "bits" } },
          { "SAMPLE CLOCK", 265, 0, 400, 2, { "rate", "jitter" } },
          { "FILTER / RETURN", 680, 0, 320, 2, { "filter", "output", "mix" } } } }, // Grit Mill
    { 31, { { "CHAMBER GEOMETRY", 0, 0, 320, 2, { "size", "diffusion" } },
          { "ARRIVAL / TAIL", 335, 0, 400, 3, { "predelay", "decay", "damping" } },
          { "STEREO RETURN", 750, 60, 250, 2, { "width", "mix" } } } }, // Vault Amber
    { 32, { { "PLATE EXCITATION", 0, 0, 300, 2, { "predelay", "diffusion" } },
          { "PLATE TAIL", 315, 80, 420, 3, { "decay", "damping", "modulation" } },
          { "RETURN", 750, 0, 250, 2, { "width", "mix" } } } }, // Sheet Pewter
    { 33, { { "SPRING ASSEMBLY", 0, 0, 490, 3, { "tension", "dispersion", "drive" } },
          { "DECAY / TONE", 505, 0, 250, 2, { "decay", "tone" } },
          { "RETURN", 770, 80, 230, 2, { "width", "mix" } } } }, // Helix Drip
    { 34, { { "ROOM ARRIVAL", 0, 0, 320, 2, { "size", "predelay" } },
          { "EARLY / LATE FIELD", 335, 0, 420, 3, { "earlylate", "decay", "damping" } },
          { "RETURN", 770, 0, 230, 2, { "width", "mix" } } } }, // Booth Glass
    { 35, { { "HALL SCALE", 0, 0, 250, 1, { "size" } },
          { "DIFFUSE TAIL", 265, 0, 470, 3, { "decay", "modulation", "damping", "predelay" } },
          { "STEREO RETURN", 750, 0, 250, 2, { "width", "mix" } } } }, // Nave Expanse
    { 36, { { "ECHO LOOP", 0, 0, 300, 2, { "time", "feedback" } },
          { "TAPE PATH", 315, 0, 430, 3, { "age", "wow", "tone" } },
          { "RETURN", 760, 100, 240, 2, { "width", "mix" } } } }, // Loop Comet
    { 37, { { "BUCKET CLOCK", 0, 0, 450, 3, { "time", "colour", "noise" } },
          { "REGENERATION", 465, 80, 290, 2, { "feedback", "tone" } },
          { "RETURN", 770, 0, 230, 2, { "width", "mix" } } } }, // Brigade Repeat
    { 38, { { "LEFT DELAY", 0, 0, 220, 1, { "timeL" } },
          { "CROSSED FEEDBACK", 235, 60, 310, 2, { "feedback", "crossfeed" } },
          { "RIGHT DELAY", 560, 0, 220, 1, { "timeR" } },
          { "TONE / RETURN", 795, 0, 205, 1, { "damping", "width", "mix" } } } }, // Crosswise Return
    { 39, { { "TAP 1", 0, 0, 190, 1, { "time1", "gain1", "pan1" } },
          { "TAP 2", 202, 0, 190, 1, { "time2", "gain2", "pan2" } },
          { "TAP 3", 404, 0, 190, 1, { "time3", "gain3", "pan3" } },
          { "TAP 4", 606, 0, 190, 1, { "time4", "gain4", "pan4" } },
          { "LOOP / RETURN", 808, 0, 192, 1, { "feedback", "damping", "mix" } } } }, // Quad Ripple
    { 40, { { "PITCH FEEDBACK", 0, 0, 360, 2, { "shift", "feedback" } },
          { "SCATTERING SPACE", 375, 0, 380, 3, { "size", "decay", "damping" } },
          { "RETURN", 770, 50, 230, 2, { "width", "mix" } } } }, // Halo Aurora
    { 41, { { "VOICE BANK", 0, 0, 370, 2, { "voices", "delay" } },
          { "MODULATION", 385, 60, 320, 2, { "rate", "depth" } },
          { "ENSEMBLE RETURN", 720, 0, 280, 2, { "width", "mix" } } } }, // Choir Weave
    { 42, { { "ZERO CROSSING", 0, 0, 390, 3, { "delay", "throughzero", "polarity" } },
          { "SWEEP / FEEDBACK", 405, 0, 400, 3, { "rate", "depth", "feedback" } },
          { "MIX", 820, 90, 180, 1, { "mix" } } } }, // Rocket Comb
    { 43, { { "ALL-PASS BANK", 0, 0, 330, 2, { "stages", "centre" } },
          { "SWEEP", 345, 0, 270, 2, { "rate", "depth" } },
          { "REGEN / STEREO", 630, 60, 370, 3, { "feedback", "spread", "mix" } } } }, // Spiral Notch
    { 44, { { "MOTOR", 0, 0, 280, 2, { "fast", "acceleration" } },
          { "HORN / BASS ROTOR", 295, 70, 430, 3, { "balance", "crossover", "mic" } },
          { "DRIVE / MIX", 740, 0, 260, 2, { "drive", "mix" } } } }, // Whirl Hutch
    { 45, { { "MOTION SHAPE", 0, 0, 450, 3, { "rate", "shape", "depth" } },
          { "STEREO MOTION", 465, 0, 300, 2, { "phase", "pan" } },
          { "RETURN", 780, 50, 220, 1, { "mix" } } } }, // Waver Sway
    { 46, { { "MID / SIDE", 0, 0, 340, 2, { "width", "rotation" } },
          { "BASS FOLD", 355, 90, 300, 2, { "bassmono", "frequency" } },
          { "OUTPUT / MIX", 670, 0, 330, 2, { "output", "mix" } } } }, // Span Meadow
    { 47, { { "MICRO PITCH", 0, 0, 330, 2, { "detune", "delay" } },
          { "GRAIN WINDOW", 345, 60, 230, 1, { "window" } },
          { "VOICE IMAGE", 590, 0, 410, 3, { "spread", "balance", "mix" } } } }, // Ghost Pair
    { 48, { { "SIDEBAND TUNING", 0, 0, 440, 3, { "shift", "fine", "stereo" } },
          { "RING BLEND", 455, 90, 230, 1, { "ring" } },
          { "RETURN", 700, 0, 300, 2, { "output", "mix" } } } }, // Hertz Slide
    { 49, { { "FRONT", 0, 0, 210, 1, { "front" } },
          { "CLARITY", 225, 45, 210, 1, { "clarity" } },
          { "WEIGHT / BODY", 450, 90, 280, 2, { "weight", "body" } },
          { "RETURN", 745, 0, 255, 2, { "output", "mix" } } } }, // Singer Lantern
    { 50, { { "TONAL TARGET", 0, 0, 460, 2, { "key", "scale" } },
          { "CORRECTION", 475, 75, 280, 2, { "retune", "amount" } },
          { "RETURN", 770, 0, 230, 2, { "output", "mix" } } } }, // Pitch Steward
    { 51, { { "TONAL TARGET", 0, 0, 340, 1, { "key", "scale" } },
          { "HARMONY VOICES", 355, 0, 400, 2, { "interval1", "interval2" } },
          { "IMAGE / RETURN", 770, 0, 230, 1, { "spread", "output", "mix" } } } }, // Chorale Tower
    { 52, { { "PREAMP GAIN", 0, 0, 180, 1, { "gain" } },
          { "TONE STACK", 195, 0, 420, 3, { "bass", "mid", "treble" } },
          { "POWER / RETURN", 630, 70, 370, 3, { "presence", "output", "mix" } } } }, // Riff Kiln
    { 53, { { "CABINET BAND LIMITS", 0, 0, 380, 2, { "lowcut", "highcut" } },
          { "ROOM REFLECTIONS", 395, 90, 260, 1, { "room" } },
          { "RETURN", 670, 0, 330, 2, { "output", "mix" } } } }, // Speaker Den
    { 54, { { "BASS DRIVE", 0, 60, 260, 1, { "drive" } },
          { "THREE-BAND TONE", 275, 0, 440, 3, { "low", "mid", "high" } },
          { "RETURN", 730, 60, 270, 2, { "output", "mix" } } } }, // Low Anvil
    { 55, { { "DUAL OSCILLATOR", 0, 0, 360, 3, { "shape", "detune", "pulse" } },
          { "LADDER / KEY", 375, 0, 360, 2, { "cutoff", "resonance", "filterenv", "tracking" } },
          { "VIBRATO / IMAGE", 750, 0, 250, 2, { "lforate", "lfodepth", "spread", "output" } },
          { "AMPLITUDE ENVELOPE", 0, 350, 735, 4, { "attack", "decay", "sustain", "release" } } } }, // Regent Poly
    { 56, { { "OSCILLATOR / SUB", 0, 0, 400, 3, { "shape", "pulse", "sub" } },
          { "FILTER", 415, 0, 400, 3, { "cutoff", "resonance", "filterenv" } },
          { "LEGATO", 830, 0, 170, 1, { "glide", "drive" } },
          { "AMPLITUDE / OUTPUT", 0, 350, 1000, 5, { "attack", "decay", "sustain", "release", "output" } } } }, // Solo Wire
    { 57, { { "OPERATOR 1", 0, 0, 180, 1, { "ratio1" } },
          { "OPERATOR 2", 195, 0, 180, 1, { "ratio2", "index2" } },
          { "OPERATOR 3", 390, 0, 180, 1, { "ratio3", "index3" } },
          { "OPERATOR 4", 585, 0, 180, 1, { "ratio4", "index4", "feedback" } },
          { "FM STRUCTURE", 780, 0, 220, 1, { "algorithm", "moddecay", "modsustain" } },
          { "AMPLITUDE / OUTPUT", 0, 500, 1000, 5, { "attack", "decay", "sustain", "release", "output" } } } }, // Carrier Quartz
    { 58, { { "SPECTRAL TABLE", 0, 0, 430, 3, { "table", "position", "warp" } },
          { "SCAN", 445, 0, 270, 2, { "scanrate", "scandepth" } },
          { "FILTER", 730, 0, 270, 2, { "cutoff", "resonance" } },
          { "AMPLITUDE / OUTPUT", 160, 200, 840, 5, { "attack", "decay", "sustain", "release", "output" } } } }, // Spectra Skyline
    { 59, { { "TINE MODES", 0, 0, 440, 3, { "tone", "tine", "inharmonic" } },
          { "PICKUP", 455, 65, 200, 1, { "drive" } },
          { "TREMOLO", 670, 0, 330, 2, { "tremrate", "tremdepth" } },
          { "AMPLITUDE / OUTPUT", 0, 270, 1000, 5, { "attack", "decay", "sustain", "release", "output" } } } }, // Satin Keys
    { 60, { { "NINE HARMONIC DRAWBARS", 0, 0, 1000, 9, { "draw16", "draw513", "draw8", "draw4", "draw223", "draw2", "draw135", "draw113", "draw1" } },
          { "PERCUSSION / LEAKAGE", 0, 200, 480, 2, { "percussion", "percharm", "percdecay", "leakage" } },
          { "ROTARY / OUTPUT", 495, 200, 505, 3, { "rotary", "depth", "output" } },
          { "AMPLITUDE ENVELOPE", 495, 400, 505, 4, { "attack", "decay", "sustain", "release" } } } }, // Gearwork Manor
    { 61, { { "KICK / SNARE / CLAP", 0, 0, 490, 3, { "kick", "snare", "clap" } },
          { "HAT / TOM / METAL", 505, 0, 495, 3, { "hat", "tom", "metal" } },
          { "KIT / OUTPUT", 0, 200, 400, 3, { "pitch", "tone", "output" } },
          { "ATTACK / BODY / TAIL", 415, 200, 585, 4, { "attack", "decay", "body", "tail" } } } }, // Beat Current
    { 62, { { "PITCH DROP", 0, 0, 430, 3, { "pitch", "drop", "dropdecay" } },
          { "GLIDE", 445, 70, 200, 1, { "glide" } },
          { "DRIVE / CLICK", 660, 0, 340, 2, { "drive", "click" } },
          { "AMPLITUDE / OUTPUT", 0, 270, 840, 5, { "attack", "decay", "sustain", "release", "output" } } } }, // Depth Charge
};

// This is a linear search in which the first matching ID wins. nullptr means the product has no
// sections.
const ProductSections* findSections (int32_t productId) noexcept
{
    for (const auto& entry : productSections)
        if (entry.id == productId)
            return &entry;
    return nullptr;
}

// The table names rows by id; the catalog record of the same ID gives their order.
int rowIndexOf (const qorsuite::ProductDescriptor& catalog, const char* id) noexcept
{
    // Only the first min(count, maxRows) catalog rows are searched, so a returned index stays
    // below PanelLayout::maxRows. Null ids are skipped, and -1 means the id is not in the catalog.
    for (int i = 0; i < std::min<int> (catalog.count, PanelLayout::maxRows); ++i)
        if (catalog.rows[i].id != nullptr && std::strcmp (catalog.rows[i].id, id) == 0)
            return i;
    return -1;
}

void addPlate (PanelLayout& layout, const Rect& bounds, const char* caption) noexcept
{
    // Room for 16: more is not placed on the panel, but its controls still are.
    if (layout.plateCount < PanelLayout::maxPlates)
        layout.plates[(size_t) layout.plateCount++] = { bounds, caption };
}

// The plate holds ceil(n / c) lines, so four ids in two columns give a height of 2 * 148 + 38 =
// 334. Cells split width - 16 with integer division so neighbours share edges. For example, width
// 420 with 3 columns gives cells starting at 0, 134 and 269, with widths 134, 135 and 135.
void addSection (PanelLayout& layout, const SectionSpec& spec, int baseY, const qorsuite::ProductDescriptor& catalog) noexcept
{
    int n = 0;
    // Stopping at ten keeps the scan inside rows even when no null follows.
    while (n < 10 && spec.rows[n] != nullptr)
        ++n;

    // Columns below 1 count as 1, so the divisions below never divide by zero.
    const int c = std::max (1, spec.columns);
    const Rect bounds { spec.dx + 50, baseY + spec.dy, spec.width, (n + c - 1) / c * rowPitch + 38 };

    for (int k = 0; k < n; ++k)
    {
        const int column = k % c, line = k / c;
        const int left = (spec.width - 16) * column / c;
        const int right = (spec.width - 16) * (column + 1) / c;
        const int cw = right - left;
        const int row = rowIndexOf (catalog, spec.rows[k]);
        // A table id with no catalog row is skipped, and its grid cell stays empty.
        if (row < 0)
            continue;

        // The label is inset 8 from the plate's left edge and 32 below its top, under the caption
        // band. The control sits 36 units lower, is inset 11 and is 6 narrower.
        layout.labelRects[(size_t) row] = { spec.dx + 58 + left, bounds.y + rowPitch * line + 32, cw, 34 };
        layout.controlRects[(size_t) row] = { spec.dx + 61 + left, bounds.y + rowPitch * line + 68, cw - 6, 108 };
    }

    // The plate is added even when none of its ids matched a catalog row.
    addPlate (layout, bounds, spec.caption);
    layout.contentHeight = std::max (layout.contentHeight, bounds.bottom());
}
} // namespace

PanelLayout computePanelLayout (int32_t productId, const qorsuite::ProductDescriptor& descriptor) noexcept
{
    PanelLayout layout;
    // Sections start below the illustration strip, or below the taller spectrum view.
    const int baseY = descriptor.traits.readout == qorsuite::Readout::Spectrum ? 400 : 270;
    bool anySection = false;

    if (const auto* entry = findSections (productId))
    {
        // describeProduct is called only for products in the table. Its count and row ids set the
        // row indexes, while the fallback pass below walks the passed descriptor's count.
        const auto catalog = qorsuite::describeProduct (productId);
        for (const auto& spec : entry->sections)
        {
            // Scanning stops at the first null caption, so entries after it are never read.
            if (spec.caption == nullptr)
                break;
            addSection (layout, spec, baseY, catalog);
            anySection = true;
        }
    }

    // Fallback plates start 16 below the content, or at 276 when the table placed nothing.
    int h = anySection ? layout.contentHeight + 16 : 276;
    // Clamping to [0, maxRows] keeps every index inside the rect arrays for any count, including a
    // negative one.
    const int rows = std::clamp<int> (descriptor.count, 0, PanelLayout::maxRows);
    for (int i = 0; i < rows; ++i)
    {
        const auto& control = layout.controlRects[(size_t) i];
        // A control rect with zero width or height counts as unplaced. Each unplaced row gets a
        // 186-high plate, and the next plate starts 16 below it. For example, from h = 600 the
        // plate spans 600 to 786 and the next starts at 802.
        if (control.w > 0 && control.h > 0)
            continue;

        addPlate (layout, { 50, h, 1000, 186 }, "ADDITIONAL CONTROL");
        // The rects use the same 8 and 11 insets as the sections, over the full 1000 width: 984 =
        // 1000 - 16 and 978 = 1000 - 22.
        layout.labelRects[(size_t) i] = { 58, h + 32, 984, 34 };
        layout.controlRects[(size_t) i] = { 61, h + 68, 978, 108 };
        layout.contentHeight = std::max (h + 186, layout.contentHeight);
        h = layout.contentHeight + 16;
    }

    return layout;
}

// For example, contentHeight 802 on an instrument gives 927. clipToPanel keeps 105 or 25 of this
// height out of the clip, which leaves 20 units below the content in both cases.
int32_t designHeightFor (const qorsuite::ProductDescriptor& descriptor, const PanelLayout& layout) noexcept
{
    // Every product with an on-screen keyboard gets the 80 units it needs below the content.
    return (descriptor.traits.instrument ? 125 : 45) + layout.contentHeight;
}

} // namespace qorhardware
