#pragma once

#include <cstring>

namespace qorsuite::instrument
{

// A value derived from inputs that rarely change (parameters, a note's pitch):
// derived again only when an input changes by even one bit, or on every call
// when caching is off, so a cached run gives the same bits as an uncached one.
template <typename Key, typename Value>
struct Cached
{
    Key key {};
    Value value {};
    bool valid = false;

    template <typename Derive>
    const Value& get (const Key& newKey, bool enabled, Derive&& derive) noexcept
    {
        if (! enabled || ! valid || std::memcmp (&newKey, &key, sizeof (Key)) != 0)
        {
            key = newKey;
            value = derive (newKey);
            valid = true;
        }
        return value;
    }

    void invalidate() noexcept { valid = false; }
};

} // namespace qorsuite::instrument
