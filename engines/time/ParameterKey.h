#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qorsuite::space
{

// Remembers the bits of the parameters a derived value came from. update()
// answers whether the value must be derived again: when any bit changed, when
// nothing was derived yet, and always while caching is off.
template <size_t N>
class ParameterKey
{
public:
    template <typename... Values>
    bool update (bool cachingOn, Values... values) noexcept
    {
        static_assert (sizeof... (Values) == N, "one value per key slot");
        const float now[N] { static_cast<float> (values)... };
        if (cachingOn && valid && std::memcmp (now, last, sizeof (now)) == 0)
            return false;
        std::memcpy (last, now, sizeof (now));
        valid = true;
        return true;
    }

    void invalidate() noexcept { valid = false; }

private:
    float last[N] {};
    bool valid = false;
};

} // namespace qorsuite::space
