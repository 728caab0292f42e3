#pragma once

#include "engines/PlaceholderFamily.h"

namespace qorsuite
{

class InstrumentEngine : public PlaceholderFamily
{
public:
    using PlaceholderFamily::PlaceholderFamily;
};

} // namespace qorsuite
