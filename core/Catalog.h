#pragma once

#include <cstddef>
#include <cstdint>

namespace qorsuite
{

// One parameter row of a product. Text fields point to string literals.
struct ParameterSpec
{
    const char* id;
    const char* name;
    float min;
    float max;
    float defaultValue;
    const char* units; // never null for a used row; "" when unitless
};

enum class ProductFamily
{
    Dynamics,
    Colour,
    Time,
    Instrument
};

// What the strip beside the illustration shows (or the spectrum view in its place).
enum class Readout : uint8_t
{
    Waveform,
    ReductionMeter,
    Spectrum
};

// The line drawing in the strip.
enum class Figure : uint8_t
{
    SignalBoxes,
    Detector,
    TapeReels,
    Cassette,
    Room,
    Plate,
    Springs,
    HornRotor,
    Speakers,
    DrumPads
};

// How a product's latency follows from the sample rate.
enum class LatencyClass : uint8_t
{
    None,
    TapeHead,      // int (0.004 sr)
    PitchWindow,   // int (0.03 sr)
    Lookahead,     // ceil (0.01 sr)
    ThroughZero,   // ceil (0.012 sr)
    HilbertCentre  // 64 samples at every rate
};

enum class Cheeks : uint8_t
{
    Metal,
    Wood
};

struct Illustration
{
    Figure figure;
    const char* caption;   // null for the signal-flow caption
    const char* labels[3]; // box labels; a detector names its second and third box
    float size;            // reel radius, room depth or speaker count
    uint8_t variant;       // detector: 1 feedback loop, 2 parallel path; room: 1 pillars, 2 rising strokes
};

// Facts about a product that the processor, editor and build read instead of
// deciding again by product ID.
struct ProductTraits
{
    ProductFamily family;
    bool hasInputBus;
    bool instrument; // MIDI in, no input bus, on-screen keyboard
    double tailSeconds;
    Readout readout;
    bool showsAggregateReduction; // a spectrum product that prints its reduction
    Illustration illustration;
    bool loadsImpulseResponse;
    Cheeks cheeks;
    uint32_t faderRows; // bit i: row i is a vertical fader
    int32_t spinedPlates; // the first n plates get a spine (tap and operator columns)
    LatencyClass latency;
};

struct ProductDescriptor
{
    static constexpr int maxRows = 32;

    const char* name;
    const char* tagline;
    ParameterSpec rows[maxRows];
    int32_t count;
    uint32_t colour; // ARGB
    ProductTraits traits;
};

ProductFamily familyOf (int32_t productId) noexcept;

// The latency a product reports at a sample rate.
int32_t latencySamplesFor (LatencyClass latency, double sampleRate) noexcept;

ProductDescriptor describeProduct (int32_t productId) noexcept;
ProductDescriptor describeDynamicsProduct (int32_t productId) noexcept;
ProductDescriptor describeColourProduct (int32_t productId) noexcept;
ProductDescriptor describeTimeProduct (int32_t productId) noexcept;
ProductDescriptor describeInstrumentProduct (int32_t productId) noexcept;

// Building blocks of the family functions: colour and name the record and copy its rows.
void describe (ProductDescriptor& d, uint32_t colour, const char* name, const char* tagline,
               const ParameterSpec* rows, std::size_t rowCount) noexcept;

template <std::size_t N>
void describe (ProductDescriptor& d, uint32_t colour, const char* name, const char* tagline,
               const ParameterSpec (&rows)[N]) noexcept
{
    static_assert (N <= ProductDescriptor::maxRows, "a product has at most maxRows rows");
    describe (d, colour, name, tagline, rows, N);
}

// Illustration helpers for the catalog functions.
void boxes (ProductDescriptor& d, const char* first, const char* second, const char* third) noexcept;
void figure (ProductDescriptor& d, Figure kind, const char* caption, float size = 0.0f, uint8_t variant = 0) noexcept;
// Rows drawn as vertical faders, first to last inclusive.
void faders (ProductDescriptor& d, int first, int last) noexcept;

} // namespace qorsuite
