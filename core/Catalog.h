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

struct ProductDescriptor
{
    static constexpr int maxRows = 32;

    const char* name;
    const char* tagline;
    ParameterSpec rows[maxRows];
    int32_t count;
    uint32_t colour; // ARGB
};

enum class ProductFamily
{
    Dynamics,
    Colour,
    Time,
    Instrument
};

ProductFamily familyOf (int32_t productId) noexcept;

ProductDescriptor describeProduct (int32_t productId) noexcept;
ProductDescriptor describeDynamicsProduct (int32_t productId) noexcept;
ProductDescriptor describeColourProduct (int32_t productId) noexcept;
ProductDescriptor describeTimeProduct (int32_t productId) noexcept;
ProductDescriptor describeInstrumentProduct (int32_t productId) noexcept;

// Building blocks of the family functions: name the record and copy its rows.
void describe (ProductDescriptor& d, const char* name, const char* tagline,
               const ParameterSpec* rows, std::size_t rowCount) noexcept;

template <std::size_t N>
void describe (ProductDescriptor& d, const char* name, const char* tagline,
               const ParameterSpec (&rows)[N]) noexcept
{
    static_assert (N <= ProductDescriptor::maxRows, "a product has at most maxRows rows");
    describe (d, name, tagline, rows, N);
}

template <std::size_t N>
void describe (ProductDescriptor& d, uint32_t colour, const char* name, const char* tagline,
               const ParameterSpec (&rows)[N]) noexcept
{
    d.colour = colour;
    describe (d, name, tagline, rows);
}

} // namespace qorsuite
