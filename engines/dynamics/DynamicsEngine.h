#pragma once

#include "engines/PlaceholderFamily.h"

namespace qorsuite
{

class DynamicsEngine : public PlaceholderFamily
{
public:
    using PlaceholderFamily::PlaceholderFamily;
};

} // namespace qorsuite
