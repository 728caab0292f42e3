#pragma once

#include "engines/PlaceholderFamily.h"

namespace qorsuite
{

class TimeEngine : public PlaceholderFamily
{
public:
    using PlaceholderFamily::PlaceholderFamily;
};

} // namespace qorsuite
