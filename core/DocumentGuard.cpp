#include "core/DocumentGuard.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace qorsuite
{

namespace
{
// The framework's decoder reads an overlong form as the plain character, so
// "\xC0\xBC" would be a '<' that no byte-level reading sees. Only shortest
// forms of real code points pass.
bool isStrictUtf8 (const unsigned char* s, size_t n) noexcept
{
    for (size_t i = 0; i < n;)
    {
        const unsigned lead = s[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        size_t extra;
        uint32_t code, least;
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1, code = lead & 0x1f, least = 0x80;
        else if (lead >= 0xe0 && lead <= 0xef)
            extra = 2, code = lead & 0x0f, least = 0x800;
        else if (lead >= 0xf0 && lead <= 0xf4)
            extra = 3, code = lead & 0x07, least = 0x10000;
        else
            return false;
        if (n - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            const unsigned next = s[i + k];
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3f);
        }
        if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

bool isSpace (unsigned char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The characters the framework's parser takes into a tag or attribute name,
// restricted to ASCII: a name running on into anything else is refused.
bool isNameChar (unsigned char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' || c == '.';
}

int hexValue (unsigned char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads the document exactly as the framework's parser would, for the subset
// of XML our documents use; anything outside that subset is refused rather
// than guessed at.
class Scanner
{
public:
    Scanner (const unsigned char* textToRead, size_t length) noexcept : s (textToRead), n (length) {}

    bool accepts() noexcept
    {
        skipSpace();
        if (startsWith ("<?xml"))
        {
            const auto end = find ("?>", i + 5);
            if (end == n)
                return false;
            i = end + 2;
            skipSpace();
        }
        if (! atStartTag())
            return false;

        // Iterative, so the guard itself cannot be driven deep.
        int depth = 0, elements = 0;
        for (;;)
        {
            ++i; // '<'
            skipName();
            if (++depth > DocumentLimits::deepestElement || ++elements > DocumentLimits::mostElements)
                return false;

            for (int attributes = 0;; ++attributes)
            {
                skipSpace();
                if (startsWith ("/>"))
                {
                    i += 2;
                    --depth;
                    break;
                }
                if (i < n && s[i] == '>')
                {
                    ++i;
                    break;
                }
                if (attributes == DocumentLimits::mostAttributes || ! readAttribute())
                    return false;
            }

            // Content of the innermost open element, up to its next child or its end.
            for (;;)
            {
                if (depth == 0)
                    return true; // the root is complete; the parser reads no further
                if (! skipCharacterData())
                    return false;
                if (startsWith ("</"))
                {
                    i += 2;
                    if (! skipName())
                        return false;
                    skipSpace();
                    if (! (i < n && s[i] == '>'))
                        return false;
                    ++i;
                    --depth;
                    continue;
                }
                if (atStartTag())
                    break;
                return false; // comments, CDATA, processing instructions, DTDs, stray '<'
            }
        }
    }

private:
    bool startsWith (const char* literal) const noexcept
    {
        const auto length = std::strlen (literal);
        return n - i >= length && std::memcmp (s + i, literal, length) == 0;
    }

    size_t find (const char* literal, size_t from) const noexcept
    {
        const auto length = std::strlen (literal);
        for (size_t at = from; at + length <= n; ++at)
            if (std::memcmp (s + at, literal, length) == 0)
                return at;
        return n;
    }

    bool atStartTag() const noexcept { return i + 1 < n && s[i] == '<' && isNameChar (s[i + 1]); }

    void skipSpace() noexcept
    {
        while (i < n && isSpace (s[i]))
            ++i;
    }

    bool skipName() noexcept
    {
        const auto start = i;
        while (i < n && isNameChar (s[i]))
            ++i;
        return i > start;
    }

    bool readAttribute() noexcept
    {
        const auto nameStart = i;
        if (! skipName())
            return false;
        // The framework decodes such an attribute into a block of whatever size its text states.
        if (i - nameStart >= 7 && std::memcmp (s + nameStart, "base64:", 7) == 0)
            return false;
        skipSpace();
        if (! (i < n && s[i] == '='))
            return false;
        ++i;
        skipSpace();
        if (! (i < n && (s[i] == '"' || s[i] == '\'')))
            return false;
        const auto quote = s[i++];
        const auto valueStart = i;
        while (i < n && s[i] != quote)
        {
            if (s[i] == '&')
            {
                if (! skipEntity())
                    return false;
            }
            else
                ++i;
        }
        if (i == n || i - valueStart > DocumentLimits::longestValue)
            return false;
        ++i;
        return true;
    }

    // Text between tags, up to the next '<'.
    bool skipCharacterData() noexcept
    {
        while (i < n && s[i] != '<')
        {
            if (s[i] == '&')
            {
                if (! skipEntity())
                    return false;
            }
            else
                ++i;
        }
        return i < n;
    }

    // The predefined entities (in any letter case, as the framework reads them)
    // and numeric references to real characters. Anything else would send the
    // framework searching the rest of the document for a ';' or into a DTD.
    bool skipEntity() noexcept
    {
        for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const auto length = std::strlen (name);
            if (n - i - 1 >= length)
            {
                bool same = true;
                for (size_t k = 0; k < length && same; ++k)
                {
                    auto c = s[i + 1 + k];
                    if (c >= 'A' && c <= 'Z')
                        c = (unsigned char) (c - 'A' + 'a');
                    same = c == (unsigned char) name[k];
                }
                if (same)
                {
                    i += 1 + length;
                    return true;
                }
            }
        }

        size_t at = i + 1;
        if (! (at < n && s[at] == '#'))
            return false;
        ++at;
        const bool hex = at < n && (s[at] == 'x' || s[at] == 'X');
        if (hex)
            ++at;
        uint64_t code = 0;
        size_t digits = 0;
        for (; at < n && s[at] != ';'; ++at, ++digits)
        {
            const int digit = hex ? hexValue (s[at]) : (s[at] >= '0' && s[at] <= '9' ? s[at] - '0' : -1);
            if (digit < 0 || digits == (hex ? 8u : 12u))
                return false;
            code = code * (hex ? 16u : 10u) + (uint64_t) digit;
        }
        if (at == n || digits == 0 || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i = at + 1;
        return true;
    }

    const unsigned char* s;
    size_t n;
    size_t i = 0;
};
} // namespace

size_t screenStateDocument (const char* text, size_t length) noexcept
{
    if (text == nullptr || length == 0)
        return 0;
    if (const void* end = std::memchr (text, 0, length))
        length = (size_t) (static_cast<const char*> (end) - text);
    if (length == 0 || length > DocumentLimits::largestText)
        return 0;

    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    if (! isStrictUtf8 (bytes, length))
        return 0;
    return Scanner (bytes, length).accepts() ? length : 0;
}

} // namespace qorsuite
