// Prints the host-visible identity of one product for the build configuration.
#include "core/Catalog.h"
#include "core/ProductRules.h"

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const auto id = static_cast<int32_t> (std::strtol (argv[1], nullptr, 10));
    const auto descriptor = qorsuite::describeProduct (id);
    std::printf ("name=%s\ncode=%s\ninstrument=%d\n", descriptor.name, qorsuite::pluginCodeFor (id).c_str(),
                 qorsuite::isInstrument (id) ? 1 : 0);
    return 0;
}
