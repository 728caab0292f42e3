// Prints the host-visible identity of one product for the build configuration.
#include "core/Catalog.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// Four-character VST3 plug-in code: "Qv" and the two-digit ID.
std::string pluginCodeFor (int32_t id)
{
    const int clamped = id < 0 ? 0 : (id > 99 ? 99 : id);
    std::string code = "Qv";
    code += static_cast<char> ('0' + clamped / 10);
    code += static_cast<char> ('0' + clamped % 10);
    return code;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const auto id = static_cast<int32_t> (std::strtol (argv[1], nullptr, 10));
    const auto descriptor = qorsuite::describeProduct (id);
    static const char* const families[] { "dynamics", "colour", "time", "instrument" };
    std::printf ("name=%s\ncode=%s\ninstrument=%d\nfamily=%s\nimpulse=%d\n", descriptor.name,
                 pluginCodeFor (id).c_str(), descriptor.traits.instrument ? 1 : 0,
                 families[static_cast<int> (descriptor.traits.family)], descriptor.traits.loadsImpulseResponse ? 1 : 0);
    return 0;
}
