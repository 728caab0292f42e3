/*
 * Checks the product catalog against a second, hand-written description of it. A local table gives
 * each product's id, family, name, tagline, row count and colour. The tests compare
 * describeProduct and familyOf with that table, then check traits, latency, illustrations and the
 * placeholder descriptors returned for ids outside the catalog. Helper functions turn the table or
 * a descriptor into id lists, and expectRow compares one ParameterSpec field by field. Further
 * tests check the shape every used row must have, the rows each family puts first or last, and
 * selected rows by index.
 */
#include "core/Catalog.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace qorsuite
{
namespace
{
// Short aliases so the table below fits one product per line.
constexpr auto Dynamics = ProductFamily::Dynamics;
constexpr auto Colour = ProductFamily::Colour;
constexpr auto Time = ProductFamily::Time;
constexpr auto Instrument = ProductFamily::Instrument;

// One table row holds the fields describeProduct must reproduce for that id. count is the number
// of parameter rows the descriptor uses.
struct ListedProduct
{
    int32_t id;
    ProductFamily family;
    const char* name;
    const char* tagline;
    int32_t count;
    uint32_t colour;
};

// A second, independent copy of the product list: a slip in either copy shows up here.
const ListedProduct productList[] {
    {  2, Dynamics,   "Falcon Grip",      "Fast feedback compressor",                         7, 0xFF404650 },
    {  3, Dynamics,   "Harbor Bus",       "Linked bus compressor",                            8, 0xFFB7BAC0 },
    {  4, Dynamics,   "Ivory Arc",        "Program-dependent variable mu",                    8, 0xFFC4AA78 },
    {  5, Dynamics,   "Twin Hammer",      "Aligned parallel destruction",                     6, 0xFFA73732 },
    {  6, Dynamics,   "Strike Carver",    "Dual-envelope transient shaping",                  6, 0xFFB7BAC0 },
    {  7, Dynamics,   "Latch Keeper",     "Hysteretic gate and expander",                     8, 0xFF414E45 },
    {  8, Dynamics,   "Hush Warden",      "Split-band sibilance control",                     7, 0xFFE7DDC8 },
    {  9, Dynamics,   "Summit Bastion",   "Lookahead sample-peak limiter",                    5, 0xFF30333A },
    { 10, Dynamics,   "Delta Tiers",      "Complementary three-band compression",             8, 0xFFB7BAC0 },
    { 11, Dynamics,   "Willow Curve",     "Interacting passive-style curves",                 8, 0xFFB8794B },
    { 12, Dynamics,   "Birch Desk",       "Console channel equalizer",                        8, 0xFFB7BAC0 },
    { 13, Dynamics,   "Breeze Ledge",     "Variable-turnover high shelf",                     5, 0xFFDBCCA0 },
    { 14, Dynamics,   "Bedrock Swell",    "Resonant bass foundation",                         6, 0xFF485C72 },
    { 15, Dynamics,   "Lancet Band",      "Six independent gain bands",                       8, 0xFFB7BAC0 },
    { 16, Dynamics,   "Fader Row",        "Twelve proportional-Q bands",                     13, 0xFF34373D },
    { 17, Dynamics,   "Tidal Quartet",    "Four independently detected dynamic bells",        8, 0xFFB7BAC0 },
    { 18, Dynamics,   "Prism Axis",       "Normalized mid/side shelves",                      8, 0xFFB7BAC0 },
    { 19, Dynamics,   "Vortex Howl",      "2x nonlinear four-pole ladder",                    7, 0xFF4B443C },
    { 20, Dynamics,   "Mouth Drift",      "Morphing parallel vowel resonators",               8, 0xFFD9C99D },
    { 21, Colour,     "Oxide Stack",      "MULTITRACK TAPE COLOUR",                           7, 0xFF626C51 },
    { 22, Colour,     "Final Spool",      "MASTER TAPE PROCESSOR",                            6, 0xFFADB2AE },
    { 23, Colour,     "Pocket Hiss",      "CASSETTE / WOW / FLUTTER",                         7, 0xFF383D42 },
    { 24, Colour,     "Glow Hearth",      "ASYMMETRIC TUBE-STYLE COLOUR",                     5, 0xFFBB9862 },
    { 25, Colour,     "Coil Mantle",      "FREQUENCY-DEPENDENT SATURATION",                   5, 0xFF647889 },
    { 26, Colour,     "Mixer Push",       "PRE-EMPHASIS CONSOLE COLOUR",                      5, 0xFF8B8F8B },
    { 27, Colour,     "Junction Snap",    "DIODE-STYLE CLIPPER",                              5, 0xFFA79752 },
    { 28, Colour,     "Buzz Loop",        "CASCADED BUZZ LOOP",                               5, 0xFF3C4140 },
    { 29, Colour,     "Crease Furnace",   "SYMMETRIC WAVEFOLD ENGINE",                        5, 0xFFA66B43 },
    { 30, Colour,     "Grit Mill",        "DIGITAL DEGRADATION",                              6, 0xFFC0B7A1 },
    { 31, Time,       "Vault Amber",      "Diffused eight-line chamber",                      7, 0xFFBBA06A },
    { 32, Time,       "Sheet Pewter",     "Cross-coupled all-pass plate",                     7, 0xFFB6BBBE },
    { 33, Time,       "Helix Drip",       "Three dispersive waveguides",                      7, 0xFFB8AB8A },
    { 34, Time,       "Booth Glass",      "Image taps and short scattering tank",             7, 0xFF727C7B },
    { 35, Time,       "Nave Expanse",     "Modulated comb bank and diffusion",                7, 0xFF4E695F },
    { 36, Time,       "Loop Comet",       "Saturating tape echo",                             7, 0xFF73734D },
    { 37, Time,       "Brigade Repeat",   "Clocked bucket approximation",                     7, 0xFFC6BDA3 },
    { 38, Time,       "Crosswise Return", "Free-time crossed stereo echo",                    7, 0xFF445C77 },
    { 39, Time,       "Quad Ripple",      "Four independently placed taps",                  15, 0xFF777D81 },
    { 40, Time,       "Halo Aurora",      "Pitch-fed scattering reverb",                      7, 0xFF9EB8C9 },
    { 41, Time,       "Choir Weave",      "Six fractional-delay voices",                      6, 0xFFB7A77F },
    { 42, Time,       "Rocket Comb",      "Latency-compensated through-zero flange",          7, 0xFF44494E },
    { 43, Time,       "Spiral Notch",     "Variable two-to-twelve-stage phaser",              7, 0xFF75637F },
    { 44, Time,       "Whirl Hutch",      "Accelerating split-band rotor",                    7, 0xFFA78D61 },
    { 45, Time,       "Waver Sway",       "Harmonic-shaped tremolo and pan",                  6, 0xFFB8AA8A },
    { 46, Time,       "Span Meadow",      "Mid-side width and bass fold",                     6, 0xFFA5AFB4 },
    { 47, Time,       "Ghost Pair",       "Opposed micro-pitch voices",                       6, 0xFF515B65 },
    { 48, Time,       "Hertz Slide",      "Hilbert sideband and ring modulation",             6, 0xFF6D7977 },
    { 49, Colour,     "Singer Lantern",   "PRESENCE / CLARITY / WEIGHT",                      6, 0xFFBBA579 },
    { 50, Colour,     "Pitch Steward",    "MONOPHONIC PITCH CORRECTION",                      6, 0xFF6B7885 },
    { 51, Colour,     "Chorale Tower",    "KEY-AWARE DUAL HARMONY",                           7, 0xFFC8BEA5 },
    { 52, Colour,     "Riff Kiln",        "THREE-STAGE GUITAR PREAMP",                        7, 0xFF685241 },
    { 53, Colour,     "Speaker Den",      "CABINET IR / EARLY REFLECTIONS",                   5, 0xFF7B603D },
    { 54, Colour,     "Low Anvil",        "BASS PREAMP AND DRIVE",                            6, 0xFF414748 },
    { 55, Instrument, "Regent Poly",      "Polyphonic dual oscillator subtractive",          15, 0xFFB48A51 },
    { 56, Instrument, "Solo Wire",        "Legato lead and bass circuit",                    13, 0xFFD9C99B },
    { 57, Instrument, "Carrier Quartz",   "Four operator, 2x sampled FM graph",              16, 0xFF718E9D },
    { 58, Instrument, "Spectra Skyline",  "Original spectral tables with mip interpolation", 12, 0xFF7DB7C7 },
    { 59, Instrument, "Satin Keys",       "Struck tine modes and velocity FM",               11, 0xFFC9B98E },
    { 60, Instrument, "Gearwork Manor",   "Coherent tonewheels and nine drawbars",           20, 0xFFA77C4D },
    { 61, Instrument, "Beat Current",     "GM kick, snare, clap, hats, toms and metal",      13, 0xFFC87843 },
    { 62, Instrument, "Depth Charge",     "Pitch-drop bass with legato glide",               11, 0xFFDC884A },
};

// Ids in table order, 2 to 62. Tests that need only catalogued products iterate this rather than a
// numeric range.
std::vector<int32_t> productIds()
{
    std::vector<int32_t> ids;
    for (const auto& p : productList)
        ids.push_back (p.id);
    return ids;
}

// Filters on the family column, so Colour yields 21 to 30 followed by 49 to 54.
std::vector<int32_t> productIdsOf (ProductFamily family)
{
    std::vector<int32_t> ids;
    for (const auto& p : productList)
        if (p.family == family)
            ids.push_back (p.id);
    return ids;
}

// Collects the ids of the first count rows as strings. A null id becomes "<null>", because
// building a std::string from a null pointer is undefined, and the placeholder then just fails the
// vector comparison.
std::vector<std::string> idsOf (const ProductDescriptor& d)
{
    std::vector<std::string> ids;
    for (int32_t i = 0; i < d.count; ++i)
        ids.emplace_back (d.rows[i].id != nullptr ? d.rows[i].id : "<null>");
    return ids;
}

// The null checks are fatal so the string comparisons never read a missing pointer. Because this
// is a void helper, a fatal failure returns from it alone and the caller's loop goes on. Floats
// are compared exactly, so the catalog must hold the very float values written in the expected
// rows.
void expectRow (const ParameterSpec& actual, const ParameterSpec& expected)
{
    ASSERT_NE (actual.id, nullptr);
    ASSERT_NE (actual.name, nullptr);
    ASSERT_NE (actual.units, nullptr);
    EXPECT_STREQ (actual.id, expected.id);
    EXPECT_STREQ (actual.name, expected.name);
    EXPECT_EQ (actual.min, expected.min) << expected.id;
    EXPECT_EQ (actual.max, expected.max) << expected.id;
    EXPECT_EQ (actual.defaultValue, expected.defaultValue) << expected.id;
    EXPECT_STREQ (actual.units, expected.units) << expected.id;
}

// Accepts a non-empty id made only of lowercase ASCII letters, digits and underscores. "low_x" and
// "draw513" pass, "timeL" fails on its capital, and null or empty fails at once.
bool isStateKey (const char* id)
{
    if (id == nullptr || *id == '\0')
        return false;
    for (const char* c = id; *c != '\0'; ++c)
        if (! ((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '_'))
            return false;
    return true;
}

// Crosswise Return's two delay times are the only ids with a capital letter. They are
// saved-state keys, so they are accepted as they are rather than normalised.
bool isKnownMixedCaseId (int32_t productId, const char* id)
{
    // Exempts exactly these two ids of product 38. A capital letter in any other id, or in any
    // other product, still fails the row check.
    return productId == 38 && (std::strcmp (id, "timeL") == 0 || std::strcmp (id, "timeR") == 0);
}

TEST (Catalog, ProductListIsCompleteAndUnique)
{
    // Sixty-one distinct ids whose smallest is 2 and largest is 62 can only be every integer from
    // 2 to 62, so a gap or a duplicate fails here.
    std::set<int32_t> ids;
    for (const auto& p : productList)
        ids.insert (p.id);
    EXPECT_EQ (ids.size(), 61u);
    EXPECT_EQ (*ids.begin(), 2);
    EXPECT_EQ (*ids.rbegin(), 62);
}

TEST (Catalog, EveryProductMatchesTheProductList)
{
    for (const auto& p : productList)
    {
        SCOPED_TRACE (p.id);
        EXPECT_EQ (familyOf (p.id), p.family);

        // familyOf is also held to the table's family column, so both the family ranges and the
        // descriptor contents answer to this one table.
        const auto d = describeProduct (p.id);
        ASSERT_NE (d.name, nullptr);
        ASSERT_NE (d.tagline, nullptr);
        EXPECT_STREQ (d.name, p.name);
        EXPECT_STREQ (d.tagline, p.tagline);
        EXPECT_EQ (d.count, p.count);
        EXPECT_EQ (d.colour, p.colour);
    }
}

TEST (Catalog, RowsPastTheCountStayZero)
{
    for (const auto id : productIds())
    {
        SCOPED_TRACE (id);
        const auto d = describeProduct (id);
        // count must lie within 0 to maxRows before the unused slots are indexed.
        ASSERT_GE (d.count, 0);
        ASSERT_LE (d.count, ProductDescriptor::maxRows);
        // Each slot from count up to maxRows must be fully zeroed: null strings and zero numbers.
        for (int32_t i = d.count; i < ProductDescriptor::maxRows; ++i)
        {
            EXPECT_EQ (d.rows[i].id, nullptr) << "row " << i;
            EXPECT_EQ (d.rows[i].name, nullptr) << "row " << i;
            EXPECT_EQ (d.rows[i].units, nullptr) << "row " << i;
            EXPECT_EQ (d.rows[i].min, 0.0f) << "row " << i;
            EXPECT_EQ (d.rows[i].max, 0.0f) << "row " << i;
            EXPECT_EQ (d.rows[i].defaultValue, 0.0f) << "row " << i;
        }
    }
}

TEST (Catalog, FamilyBoundaries)
{
    // Ids outside the catalog, down to INT32_MIN and up to INT32_MAX, still map to a family.
    // Everything up to 20 is Dynamics and everything from 55 up is Instrument. Colour covers two
    // separate ranges, 21 to 30 and 49 to 54, with Time between them.
    const struct
    {
        int32_t id;
        ProductFamily family;
    } cases[] {
        { INT32_MIN, Dynamics }, { -1, Dynamics }, { 0, Dynamics }, { 20, Dynamics },
        { 21, Colour }, { 30, Colour },
        { 31, Time }, { 48, Time },
        { 49, Colour }, { 54, Colour },
        { 55, Instrument }, { 62, Instrument }, { 63, Instrument }, { INT32_MAX, Instrument },
    };
    for (const auto& c : cases)
        EXPECT_EQ (familyOf (c.id), c.family) << "id " << c.id;
}

TEST (Catalog, TraitsFollowTheProductRules)
{
    // Written from the product rules, not from the catalog code, so a trait filled
    // wrongly in one family function shows here.
    const auto faderRows = [] (int32_t id) -> uint32_t
    {
        // span (first, last) sets bits first through last. span (2, 4) is 4 + 8 + 16 = 28, and
        // product 9's rows 0 and 3 give 1 + 8 = 9. Product 60's rows 5 to 13 are its nine drawbar
        // rows in the row order checked further down, and product 16's rows 0 to 12 include its
        // master row.
        const auto span = [] (int first, int last)
        {
            uint32_t bits = 0;
            for (int r = first; r <= last; ++r)
                bits |= 1u << r;
            return bits;
        };
        switch (id)
        {
            case 6: return span (0, 1);
            case 9: return span (0, 0) | span (3, 3);
            case 10: return span (2, 4);
            case 15: return span (0, 5);
            case 16: return span (0, 12);
            case 17: return span (0, 3);
            case 60: return span (5, 13);
            case 61: return span (7, 12);
            default: return 0;
        }
    };
    // Only these seven ids have latency. Every other id, unknown ones included, expects
    // LatencyClass::None.
    const auto latencyOf = [] (int32_t id)
    {
        switch (id)
        {
            case 9: return LatencyClass::Lookahead;
            case 21: case 23: return LatencyClass::TapeHead;
            case 42: return LatencyClass::ThroughZero;
            case 48: return LatencyClass::HilbertCentre;
            case 50: case 51: return LatencyClass::PitchWindow;
            default: return LatencyClass::None;
        }
    };

    // The range runs past both ends of the catalog, so fallback ids -3 to 1 and 63 to 70 must
    // follow the same rules. For example, id 65 has no input bus, a 10 s tail, wood cheeks and a
    // waveform readout.
    for (int32_t id = -3; id <= 70; ++id)
    {
        SCOPED_TRACE (id);
        const auto t = describeProduct (id).traits;
        EXPECT_EQ (t.family, familyOf (id));
        EXPECT_EQ (t.hasInputBus, id <= 54);
        EXPECT_EQ (t.instrument, id > 54);
        // 30 s for 31 to 40, 10 s for every id from 55 up, otherwise 0. So the Time products 41 to
        // 48 have no tail.
        EXPECT_EQ (t.tailSeconds, (id >= 31 && id <= 40) ? 30.0 : (id >= 55 ? 10.0 : 0.0));
        // 2 to 10 show a reduction meter and 11 to 18 a spectrum. Everything else, including 19,
        // 20 and every id below 2, draws a waveform.
        EXPECT_EQ (t.readout, (id >= 11 && id <= 18) ? Readout::Spectrum
                              : (id >= 2 && id <= 10) ? Readout::ReductionMeter : Readout::Waveform);
        EXPECT_EQ (t.showsAggregateReduction, id == 17);
        EXPECT_EQ (t.loadsImpulseResponse, id == 53);
        // Wood only for 44 and for every id from 55 up, unknown instruments included; metal for
        // the rest. Spined plates belong only to 39 and 57, four each.
        EXPECT_EQ (t.cheeks, (id == 44 || id >= 55) ? Cheeks::Wood : Cheeks::Metal);
        EXPECT_EQ (t.faderRows, faderRows (id));
        EXPECT_EQ (t.spinedPlates, (id == 39 || id == 57) ? 4 : 0);
        EXPECT_EQ (t.latency, latencyOf (id));
    }
}

TEST (Catalog, LatencyFollowsTheRate)
{
    // Expected counts scale with the rate, except HilbertCentre, which stays 64 from 8000 to
    // 384000 Hz. Lookahead is a hundredth of the rate: 441 at 44100 and 960 at 96000. At 22050.5
    // that gives 220.505, which must come out as 221. ThroughZero is 576 at 48000 and 530 at
    // 44100, where the same ratio gives 529.2.
    const struct
    {
        LatencyClass latency;
        double rate;
        int32_t samples;
    } cases[] {
        { LatencyClass::None, 48000.0, 0 },
        { LatencyClass::TapeHead, 44100.0, 176 },   { LatencyClass::TapeHead, 48000.0, 192 },
        { LatencyClass::PitchWindow, 44100.0, 1323 }, { LatencyClass::PitchWindow, 48000.0, 1440 },
        { LatencyClass::Lookahead, 44100.0, 441 },  { LatencyClass::Lookahead, 96000.0, 960 },
        { LatencyClass::Lookahead, 22050.5, 221 },  // rounded up
        { LatencyClass::ThroughZero, 44100.0, 530 }, { LatencyClass::ThroughZero, 48000.0, 576 },
        { LatencyClass::HilbertCentre, 8000.0, 64 }, { LatencyClass::HilbertCentre, 384000.0, 64 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (latencySamplesFor (c.latency, c.rate), c.samples) << (int) c.latency << " at " << c.rate;
}

TEST (Catalog, IllustrationsAreComplete)
{
    // Every product without the spectrum view draws a figure; boxes and detectors are labelled.
    for (int32_t id = 2; id <= 62; ++id)
    {
        SCOPED_TRACE (id);
        const auto t = describeProduct (id).traits;
        // Spectrum products are skipped; their figure is not checked.
        if (t.readout == Readout::Spectrum)
            continue;
        const auto& figure = t.illustration;
        // A SignalBoxes figure has no caption and a label in every slot. Any other figure must
        // have a caption. A Detector also needs its first two labels, and Speakers must keep size
        // within 1 to 3.
        if (figure.figure == Figure::SignalBoxes)
        {
            EXPECT_EQ (figure.caption, nullptr);
            for (const auto* label : figure.labels)
                EXPECT_NE (label, nullptr);
        }
        else
        {
            ASSERT_NE (figure.caption, nullptr);
        }
        if (figure.figure == Figure::Detector)
            EXPECT_TRUE (figure.labels[0] != nullptr && figure.labels[1] != nullptr);
        if (figure.figure == Figure::Speakers)
            EXPECT_TRUE (figure.size >= 1.0f && figure.size <= 3.0f);
    }
}

TEST (Catalog, UnknownIdsGetTheFamilyFallback)
{
    using Describe = ProductDescriptor (*) (int32_t);
    // Rows the placeholders keep: colour keeps output and mix at 1.0, time keeps only a mix at
    // 0.35. The dynamics and instrument placeholders have no rows.
    const ParameterSpec colourOutput { "output", "Output", -24.0f, 12.0f, 0.0f, "dB" };
    const ParameterSpec colourMix { "mix", "Mix", 0.0f, 1.0f, 1.0f, "" };
    const ParameterSpec timeMix { "mix", "Mix", 0.0f, 1.0f, 0.35f, "" };

    // describe is a function pointer, so each family-specific describer can be called directly
    // with an id from another family's range. Each must answer with its own placeholder name,
    // tagline, colour and rows.
    const struct
    {
        Describe describe;
        int32_t id;
        const char* name;
        const char* tagline;
        uint32_t colour;
        std::vector<ParameterSpec> rows;
    } cases[] {
        { describeProduct, 0, "Dynamics / EQ", "Unsupported catalog ID: bypass", 0xFFB7BAC0, {} },
        { describeProduct, 1, "Dynamics / EQ", "Unsupported catalog ID: bypass", 0xFFB7BAC0, {} },
        { describeProduct, -5, "Dynamics / EQ", "Unsupported catalog ID: bypass", 0xFFB7BAC0, {} },
        { describeProduct, INT32_MIN, "Dynamics / EQ", "Unsupported catalog ID: bypass", 0xFFB7BAC0, {} },
        { describeProduct, 63, "Unknown Instrument", "Unsupported instrument", 0xFF777777, {} },
        { describeProduct, 1000, "Unknown Instrument", "Unsupported instrument", 0xFF777777, {} },
        { describeProduct, INT32_MAX, "Unknown Instrument", "Unsupported instrument", 0xFF777777, {} },
        { describeDynamicsProduct, 21, "Dynamics / EQ", "Unsupported catalog ID: bypass", 0xFFB7BAC0, {} },
        { describeColourProduct, 31, "Unknown", "UNSUPPORTED", 0xFF414748, { colourOutput, colourMix } },
        { describeColourProduct, 20, "Unknown", "UNSUPPORTED", 0xFF414748, { colourOutput, colourMix } },
        { describeTimeProduct, 30, "Time / Space", "Unsupported ID", 0xFF9BADAF, { timeMix } },
        { describeTimeProduct, 49, "Time / Space", "Unsupported ID", 0xFF9BADAF, { timeMix } },
        { describeInstrumentProduct, 54, "Unknown Instrument", "Unsupported instrument", 0xFF777777, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto d = c.describe (c.id);
        ASSERT_NE (d.name, nullptr);
        ASSERT_NE (d.tagline, nullptr);
        EXPECT_STREQ (d.name, c.name);
        EXPECT_STREQ (d.tagline, c.tagline);
        EXPECT_EQ (d.colour, c.colour);
        // Fatal, so the loop below reads only rows the descriptor claims to use.
        ASSERT_EQ (d.count, static_cast<int32_t> (c.rows.size()));
        for (size_t i = 0; i < c.rows.size(); ++i)
            expectRow (d.rows[i], c.rows[i]);
    }
}

TEST (Catalog, EveryUsedRowIsWellFormed)
{
    // Every unit string a row may use. The empty string marks a unitless row such as mix.
    const std::set<std::string> units { "dB", "ms", "s", "Hz", "%", ":1", "st", "cent",
                                        "oct", "rad", "deg", "Q", "x", "ips", "" };
    for (const auto id : productIds())
    {
        const auto d = describeProduct (id);
        // Reset per product, so an id like "mix" may recur across products but not within one.
        // seen.insert reports false on a repeat.
        std::set<std::string> seen;
        for (int32_t i = 0; i < d.count; ++i)
        {
            const auto& r = d.rows[i];
            SCOPED_TRACE ("product " + std::to_string (id) + " row " + std::to_string (i));
            ASSERT_NE (r.id, nullptr);
            ASSERT_NE (r.name, nullptr);
            ASSERT_NE (r.units, nullptr);

            EXPECT_TRUE (isStateKey (r.id) || isKnownMixedCaseId (id, r.id)) << r.id;
            EXPECT_TRUE (seen.insert (r.id).second) << "duplicate id " << r.id;
            EXPECT_GT (std::strlen (r.name), 0u);
            EXPECT_EQ (units.count (r.units), 1u) << "units \"" << r.units << "\"";

            EXPECT_TRUE (std::isfinite (r.min) && std::isfinite (r.max) && std::isfinite (r.defaultValue));
            // min must be strictly below max and the default inside the closed range, as in Coil
            // Mantle's damp row: 1000 < 12000 < 18000.
            EXPECT_LT (r.min, r.max) << r.id;
            EXPECT_GE (r.defaultValue, r.min) << r.id;
            EXPECT_LE (r.defaultValue, r.max) << r.id;
        }
    }
}

TEST (Catalog, ColourProductsEndWithOutputAndMix)
{
    for (const auto id : productIdsOf (Colour))
    {
        SCOPED_TRACE (id);
        const auto d = describeProduct (id);
        // At least two rows, so count - 2 and count - 1 are the last two. Product 51 alone
        // defaults mix to 0.5.
        ASSERT_GE (d.count, 2);
        expectRow (d.rows[d.count - 2], { "output", "Output", -24.0f, 12.0f, 0.0f, "dB" });
        expectRow (d.rows[d.count - 1], { "mix", "Mix", 0.0f, 1.0f, id == 51 ? 0.5f : 1.0f, "" });
    }
}

TEST (Catalog, TimeProductsEndWithMix)
{
    for (const auto id : productIdsOf (Time))
    {
        SCOPED_TRACE (id);
        const auto d = describeProduct (id);
        // Every Time product ends with mix, 0.35 by default, except product 46 at 1.0.
        ASSERT_GE (d.count, 1);
        expectRow (d.rows[d.count - 1], { "mix", "Mix", 0.0f, 1.0f, id == 46 ? 1.0f : 0.35f, "" });
    }
}

TEST (Catalog, InstrumentsBeginWithOutputAndEnvelope)
{
    const struct
    {
        int32_t id;
        float attack, decay, third, fourth;
    } cases[] {
        { 55, 0.008f, 0.35f, 0.7f, 0.3f },  { 56, 0.008f, 0.35f, 0.7f, 0.3f },
        { 57, 0.008f, 0.35f, 0.7f, 0.3f },  { 58, 0.008f, 0.35f, 0.7f, 0.3f },
        { 59, 0.008f, 2.5f, 0.0f, 0.18f },  { 60, 0.003f, 0.35f, 1.0f, 0.025f },
        { 61, 0.001f, 0.6f, 0.7f, 0.5f },   { 62, 0.008f, 2.0f, 0.0f, 0.2f },
    };
    // One case per instrument in the table, so an instrument added without a case fails here.
    ASSERT_EQ (productIdsOf (Instrument).size(), std::size (cases));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto d = describeProduct (c.id);
        ASSERT_GE (d.count, 5);
        expectRow (d.rows[0], { "output", "Output", -48.0f, 6.0f, -9.0f, "dB" });
        expectRow (d.rows[1], { "attack", "Attack", 0.001f, 5.0f, c.attack, "s" });
        expectRow (d.rows[2], { "decay", "Decay", 0.01f, 12.0f, c.decay, "s" });
        // Product 61 puts body and tail where the others have sustain and release. Its tail row is
        // unitless and runs from 0.05 to 2.
        if (c.id == 61)
        {
            expectRow (d.rows[3], { "body", "Body", 0.0f, 1.0f, c.third, "" });
            expectRow (d.rows[4], { "tail", "Tail", 0.05f, 2.0f, c.fourth, "" });
        }
        else
        {
            expectRow (d.rows[3], { "sustain", "Sustain", 0.0f, 1.0f, c.third, "" });
            expectRow (d.rows[4], { "release", "Release", 0.005f, 8.0f, c.fourth, "s" });
        }
    }
}

TEST (Catalog, DynamicsMixRowsArePercent)
{
    // Counts rows whose id is mix across every dynamics product. Each one must run 0 to 100 % and
    // default to 100.
    int mixRows = 0;
    for (const auto id : productIdsOf (Dynamics))
    {
        const auto d = describeProduct (id);
        for (int32_t i = 0; i < d.count; ++i)
        {
            if (std::strcmp (d.rows[i].id, "mix") != 0)
                continue;
            SCOPED_TRACE (id);
            expectRow (d.rows[i], { "mix", "Mix", 0.0f, 100.0f, 100.0f, "%" });
            ++mixRows;
        }
    }
    // Every dynamics product but Twin Hammer (blend) and the three pure equalisers has one.
    EXPECT_EQ (mixRows, 15);
}

TEST (Catalog, CoilMantleRows)
{
    // The complete row list of one colour product, ending with the shared output and mix rows.
    const auto d = describeProduct (25);
    const ParameterSpec expected[] {
        { "drive", "Drive", 0.0f, 30.0f, 6.0f, "dB" },
        { "low", "Low emphasis", 0.0f, 12.0f, 3.0f, "dB" },
        { "damp", "Damping", 1000.0f, 18000.0f, 12000.0f, "Hz" },
        { "output", "Output", -24.0f, 12.0f, 0.0f, "dB" },
        { "mix", "Mix", 0.0f, 1.0f, 1.0f, "" },
    };
    ASSERT_EQ (d.count, 5);
    for (int32_t i = 0; i < 5; ++i)
        expectRow (d.rows[i], expected[i]);
}

TEST (Catalog, RowOrderOfMultiRowProducts)
{
    // Whole id vectors are compared, so a swapped, missing or extra row fails even where each row
    // alone looks valid. Product 39 repeats time, gain and pan for each tap, then adds feedback,
    // damping and mix.
    const struct
    {
        int32_t id;
        std::vector<std::string> ids;
    } cases[] {
        { 16, { "gain1", "gain2", "gain3", "gain4", "gain5", "gain6", "gain7",
                "gain8", "gain9", "gain10", "gain11", "gain12", "master" } },
        { 39, { "time1", "gain1", "pan1", "time2", "gain2", "pan2", "time3", "gain3",
                "pan3", "time4", "gain4", "pan4", "feedback", "damping", "mix" } },
        { 51, { "key", "scale", "interval1", "interval2", "spread", "output", "mix" } },
        { 60, { "output", "attack", "decay", "sustain", "release", "draw16", "draw513",
                "draw8", "draw4", "draw223", "draw2", "draw135", "draw113", "draw1",
                "percussion", "percharm", "percdecay", "leakage", "rotary", "depth" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (idsOf (describeProduct (c.id)), c.ids);
    }
}

TEST (Catalog, SpotRowsFromEachFamily)
{
    // One row by index from each family. The index is checked against count before the row is
    // read. Product 38's timeR is one of the mixed-case ids exempted above.
    const struct
    {
        int32_t id;
        int32_t index;
        ParameterSpec row;
    } cases[] {
        { 2, 1, { "attack", "Attack", 0.02f, 5.0f, 0.2f, "ms" } },
        { 5, 3, { "blend", "Blend", 0.0f, 100.0f, 50.0f, "%" } },
        { 8, 4, { "width", "Width", 0.4f, 4.0f, 1.0f, "Q" } },
        { 10, 0, { "low_x", "Low Crossover", 60.0f, 1000.0f, 180.0f, "Hz" } },
        { 14, 3, { "resonance", "Resonance", 0.5f, 3.0f, 0.707f, "Q" } },
        { 15, 6, { "frequency", "Frequency Scale", 0.5f, 1.5f, 1.0f, "x" } },
        { 16, 3, { "gain4", "250 Hz", -15.0f, 15.0f, 0.0f, "dB" } },
        { 16, 12, { "master", "Master", -24.0f, 12.0f, 0.0f, "dB" } },
        { 19, 3, { "tracking", "Envelope Tracking", -4.0f, 4.0f, 0.0f, "oct" } },
        { 21, 1, { "speed", "Speed", 7.5f, 30.0f, 15.0f, "ips" } },
        { 30, 1, { "rate", "Sample rate", 1000.0f, 48000.0f, 18000.0f, "Hz" } },
        { 50, 1, { "scale", "Chromatic/Major/Minor", 0.0f, 2.0f, 1.0f, "" } },
        { 31, 1, { "decay", "Decay", 0.15f, 12.0f, 2.5f, "s" } },
        { 38, 1, { "timeR", "Time R", 1.0f, 2000.0f, 450.0f, "ms" } },
        { 39, 2, { "pan1", "Tap 1 pan", -1.0f, 1.0f, -0.8f, "" } },
        { 42, 0, { "delay", "Offset", -5.0f, 5.0f, 0.0f, "ms" } },
        { 43, 5, { "spread", "Stereo phase", 0.0f, 180.0f, 90.0f, "deg" } },
        { 46, 4, { "output", "Output", -18.0f, 12.0f, 0.0f, "dB" } },
        { 47, 0, { "detune", "Detune", 0.0f, 30.0f, 9.0f, "cent" } },
        { 48, 0, { "shift", "Shift", -2000.0f, 2000.0f, 100.0f, "Hz" } },
        { 57, 12, { "feedback", "Operator 4 Feedback", 0.0f, 2.0f, 0.2f, "rad" } },
        { 60, 6, { "draw513", "5 1/3 ft", 0.0f, 8.0f, 5.0f, "" } },
        { 61, 12, { "metal", "Cymbal / Bell Level", 0.0f, 2.0f, 0.5f, "" } },
        { 62, 7, { "dropdecay", "Pitch Decay", 0.005f, 0.5f, 0.045f, "s" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("product " + std::to_string (c.id) + " row " + std::to_string (c.index));
        const auto d = describeProduct (c.id);
        ASSERT_LT (c.index, d.count);
        expectRow (d.rows[c.index], c.row);
    }
}

} // namespace
} // namespace qorsuite
