#include "core/Catalog.h"

namespace qorsuite
{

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

ProductDescriptor describeProduct (int32_t productId) noexcept
{
    switch (familyOf (productId))
    {
        case ProductFamily::Dynamics:   return describeDynamicsProduct (productId);
        case ProductFamily::Colour:     return describeColourProduct (productId);
        case ProductFamily::Time:       return describeTimeProduct (productId);
        case ProductFamily::Instrument: return describeInstrumentProduct (productId);
    }
    return describeDynamicsProduct (productId);
}

void describe (ProductDescriptor& d, const char* name, const char* tagline,
               const ParameterSpec* rows, std::size_t rowCount) noexcept
{
    d.name = name;
    d.tagline = tagline;
    d.count = 0;

    const auto n = rowCount < static_cast<std::size_t> (ProductDescriptor::maxRows)
                       ? rowCount
                       : static_cast<std::size_t> (ProductDescriptor::maxRows);
    for (std::size_t i = 0; i < n; ++i)
        d.rows[d.count++] = rows[i];
}

} // namespace qorsuite
