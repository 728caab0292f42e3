/*
 * Maps product IDs to families and descriptors, and turns latency classes into sample counts.
 * describeProduct picks a family from the ID with familyOf and hands over to that family's
 * function. describe, boxes, figure and faders are the pieces those functions use to fill in a
 * descriptor's name, rows, illustration and fader bits.
 */
#include "core/Catalog.h"

#include <cmath>

namespace qorsuite
{

// Ranges: below 21 is Dynamics (including 0 and negatives), 21–30 is Colour, 31–48 is Time and
// above 54 is Instrument. So 50 gives Colour and 55 gives Instrument.
ProductFamily familyOf (int32_t productId) noexcept
{
    // 49..54 are colour products numbered past the time range; they must be
    // caught before the open-ended comparisons below.
    if (productId < 21)
        return ProductFamily::Dynamics;
    if (productId >= 49 && productId <= 54)
        return ProductFamily::Colour;
    if (productId < 31)
        return ProductFamily::Colour;
    if (productId > 48)
        return ProductFamily::Instrument;
    return ProductFamily::Time;
}

int32_t latencySamplesFor (LatencyClass latency, double sampleRate) noexcept
{
    switch (latency)
    {
        // Truncating casts round down and ceil rounds up. At 44100 Hz, TapeHead gives 176 from
        // 176.4, while ThroughZero gives 530 from 529.2.
        case LatencyClass::TapeHead: return static_cast<int32_t> (0.004 * sampleRate);
        case LatencyClass::PitchWindow: return static_cast<int32_t> (0.03 * sampleRate);
        case LatencyClass::Lookahead: return static_cast<int32_t> (std::ceil (0.01 * sampleRate));
        case LatencyClass::ThroughZero: return static_cast<int32_t> (std::ceil (0.012 * sampleRate));
        case LatencyClass::HilbertCentre: return 64;
        case LatencyClass::None: break;
    }
    return 0;
}

ProductDescriptor describeProduct (int32_t productId) noexcept
{
    switch (familyOf (productId))
    {
        case ProductFamily::Dynamics:   return describeDynamicsProduct (productId);
        case ProductFamily::Colour:     return describeColourProduct (productId);
        case ProductFamily::Time:       return describeTimeProduct (productId);
        case ProductFamily::Instrument: return describeInstrumentProduct (productId);
    }
    // familyOf only returns the four cases above, so this line is reached only for some other enum
    // value.
    return describeDynamicsProduct (productId);
}

void describe (ProductDescriptor& d, uint32_t colour, const char* name, const char* tagline,
               const ParameterSpec* rows, std::size_t rowCount) noexcept
{
    d.colour = colour;
    d.name = name;
    d.tagline = tagline;
    // count restarts at zero so that a second call replaces the rows instead of appending to them.
    d.count = 0;

    // The pointer overload stops at maxRows, 32, and drops the rest; the array template rejects
    // longer tables at compile time.
    const auto n = rowCount < static_cast<std::size_t> (ProductDescriptor::maxRows)
                       ? rowCount
                       : static_cast<std::size_t> (ProductDescriptor::maxRows);
    for (std::size_t i = 0; i < n; ++i)
        d.rows[d.count++] = rows[i];
}

void boxes (ProductDescriptor& d, const char* first, const char* second, const char* third) noexcept
{
    d.traits.illustration.labels[0] = first;
    d.traits.illustration.labels[1] = second;
    d.traits.illustration.labels[2] = third;
}

void figure (ProductDescriptor& d, Figure kind, const char* caption, float size, uint8_t variant) noexcept
{
    d.traits.illustration.figure = kind;
    d.traits.illustration.caption = caption;
    d.traits.illustration.size = size;
    d.traits.illustration.variant = variant;
}

void faders (ProductDescriptor& d, int first, int last) noexcept
{
    // Sets bit row for each row from first to last, keeping bits already set. For example, faders
    // (d, 2, 4) ORs in 0b11100, which is 28.
    for (int row = first; row <= last; ++row)
        d.traits.faderRows |= 1u << row;
}

} // namespace qorsuite
