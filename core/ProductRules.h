#pragma once

#include <cstdint>
#include <string>

namespace qorsuite
{

// Decisions that follow from the product ID alone.
inline bool isInstrument (int32_t id) noexcept { return id > 54; }
inline bool hasInputBus (int32_t id) noexcept { return id <= 54; }
inline bool acceptsMidiInput (int32_t id) noexcept { return id > 54; }
inline bool fillsAnalysisTap (int32_t id) noexcept { return id >= 11 && id <= 18; }
inline bool usesCabinetResponse (int32_t id) noexcept { return id == 53; }

inline double tailSecondsFor (int32_t id) noexcept
{
    if (id >= 31 && id <= 40)
        return 30.0;
    if (id >= 55)
        return 10.0;
    return 0.0;
}

// Four-character VST3 plug-in code: "Qv" and the two-digit ID.
inline std::string pluginCodeFor (int32_t id)
{
    const int clamped = id < 0 ? 0 : (id > 99 ? 99 : id);
    std::string code = "Qv";
    code += static_cast<char> ('0' + clamped / 10);
    code += static_cast<char> ('0' + clamped % 10);
    return code;
}

} // namespace qorsuite
