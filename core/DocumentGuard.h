#pragma once

#include <cstddef>

namespace qorsuite
{

// Bounds of a state or preset document. Our own documents are two levels deep,
// hold at most 34 elements with a handful of attributes each, and stay below
// 20 KB even with a full cabinet response; these leave ample room for
// hand-edited files while keeping every parse small and shallow (the
// framework appends each entity of an attribute value by copying the whole
// value, so a long value costs the square of its length).
struct DocumentLimits
{
    static constexpr size_t largestText = size_t { 1 } << 20;
    static constexpr int deepestElement = 16;
    static constexpr int mostElements = 4096;
    static constexpr int mostAttributes = 256;
    static constexpr size_t longestValue = 65536; // bytes as written, entities unexpanded
};

// Decides, before the framework's XML parser sees a byte, whether a document is
// safe to parse: strict UTF-8, no DTD, comments, CDATA sections or processing
// instructions (beyond a leading XML declaration), only the predefined and
// numeric entities, no attribute the framework would decode as binary, and an
// element structure, read the way the framework's parser reads it, within
// DocumentLimits. The text ends at its first NUL byte, as the framework's
// strings do. Returns the number of bytes to parse, or 0 to refuse.
size_t screenStateDocument (const char* text, size_t length) noexcept;

} // namespace qorsuite
