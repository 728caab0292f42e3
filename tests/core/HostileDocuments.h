#pragma once

// Crafted state documents, as a hostile preset or project file would carry them.
#include "core/Catalog.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace qortest
{

struct HostileDocument
{
    std::string name;
    juce::MemoryBlock bytes; // a whole state wrapper, as a host or a preset file hands it over
};

inline std::string repeated (const std::string& piece, size_t times)
{
    std::string out;
    out.reserve (piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The framework's state wrapper around a document's bytes; without the closing
// zero when `terminated` is false, so the text runs to the very end of the data.
inline juce::MemoryBlock wrapState (const std::string& text, bool terminated = true)
{
    juce::MemoryBlock block;
    const uint32_t magic = juce::ByteOrder::swapIfBigEndian ((uint32_t) 0x21324356);
    const uint32_t size = juce::ByteOrder::swapIfBigEndian ((uint32_t) text.size());
    block.append (&magic, 4);
    block.append (&size, 4);
    block.append (text.data(), text.size());
    if (terminated)
        block.append ("", 1);
    return block;
}

inline std::string utf16 (const std::string& ascii, bool bigEndian)
{
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : ascii)
    {
        out += bigEndian ? '\0' : c;
        out += bigEndian ? c : '\0';
    }
    return out;
}

// A plain document of the product that moves its first control to the far end
// of its range: what every hostile document below would do if it were read.
struct DocumentParts
{
    explicit DocumentParts (int productId)
    {
        const auto d = qorsuite::describeProduct (productId);
        const auto& row = d.rows[0];
        const float target = row.defaultValue == row.max ? row.min : row.max;
        open = "<QorState product=\"" + std::to_string (productId) + "\"";
        change = "<PARAM id=\"" + std::string (row.id) + "\" value=\"" + juce::String (target).toStdString() + "\"/>";
    }

    std::string document (const std::string& rootAttributes = {}, const std::string& content = {}) const
    {
        return declaration + open + rootAttributes + ">" + change + content + close;
    }

    std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    std::string open, change, close = "</QorState>";
};

// Every document here names the product, is small enough to pass a size check
// where the point lies elsewhere, and would change the first control if its
// content were taken.
inline std::vector<HostileDocument> hostileDocuments (int productId)
{
    const DocumentParts parts (productId);
    std::vector<HostileDocument> out;
    const auto add = [&out] (std::string name, const std::string& text, bool terminated = true)
    { out.push_back ({ std::move (name), wrapState (text, terminated) }); };

    // Nesting well past any stack, with every level closed again, so that only
    // the depth is wrong. Each disguise hides the depth from a reader that
    // counts '<' and '/>' without knowing where markup really is.
    constexpr size_t levels = 80000;
    const auto nest = repeated ("<a>", levels) + repeated ("</a>", levels);
    const auto ends = repeated ("</a>", levels);
    add ("plain nesting", parts.document ({}, nest));
    add ("nesting behind '/>' in a quoted value", parts.document (" note=\"" + repeated ("/>", levels) + "\"", nest));
    add ("nesting behind end tags in a single-quoted value", parts.document (" note='" + ends + "'", nest));
    add ("every level quotes its own '/>'", parts.document ({}, repeated ("<a note='/>'>", levels / 2) + repeated ("</a>", levels / 2)));
    add ("nesting behind a comment", parts.document ({}, "<!--" + ends + "-->" + nest));
    add ("nesting behind a CDATA section", parts.document ({}, "<![CDATA[" + ends + "]]>" + nest));
    add ("nesting behind a processing instruction", parts.document ({}, "<?note " + ends + "?>" + nest));
    add ("nesting behind the XML declaration",
         "<?xml version=\"1.0\" note=\"" + ends + "\"?>" + parts.open + ">" + parts.change + nest + parts.close);
    add ("nesting behind a DTD", "<!DOCTYPE QorState [<!-- " + ends + " -->]>" + parts.open + ">" + parts.change + nest + parts.close);
    // The framework's decoder reads the overlong form C0 BC as '<'.
    add ("nesting spelled with an overlong '<'",
         parts.document ({}, repeated ("\xC0\xBC" "a>", levels) + repeated ("\xC0\xBC/a>", levels)));

    // Entities. The framework expands a reference inside an entity's value by a
    // position it miscounts, so "&&self;" is what actually refers to itself there.
    const auto withDtd = [&parts] (const std::string& dtd, const std::string& rootAttributes, const std::string& content = {})
    { return "<!DOCTYPE QorState [" + dtd + "]>" + parts.open + rootAttributes + ">" + parts.change + content + parts.close; };
    add ("entity that names itself", withDtd ("<!ENTITY self \"&self;\">", " note=\"&self;\""));
    add ("entity that names itself as the framework reads it", withDtd ("<!ENTITY self \"&&self;\">", " note=\"&self;\""));
    add ("entities that name each other", withDtd ("<!ENTITY x \"&&y;\"> <!ENTITY y \"&0000x;\">", " note=\"&x;\"", "&y;"));
    {
        std::string laughs = "<!ENTITY l0 \"lol\">";
        for (int k = 1; k <= 9; ++k)
            laughs += " <!ENTITY l" + std::to_string (k) + " \"" + repeated ("&l" + std::to_string (k - 1) + ";", 10) + "\">";
        add ("entity expansion bomb", withDtd (laughs, " note=\"&l9;\""));
    }
    add ("one large entity referenced many times",
         withDtd ("<!ENTITY big \"" + repeated ("x", 65536) + "\">", " note=\"" + repeated ("&big;", 12000) + "\""));
    add ("entity that expands to deep nesting", withDtd ("<!ENTITY deep \"" + repeated ("<a>", levels) + "\">", {}, "&deep;"));
    add ("DTD naming an external file", "<!DOCTYPE QorState SYSTEM \"/dev/zero\">" + parts.document().substr (parts.declaration.size()));

    // Size.
    {
        std::string many;
        for (int i = 0; i < 1000000; ++i)
            many += " a" + std::to_string (i) + "=\"0\"";
        add ("a million attributes", parts.document (many));
        many.clear();
        for (int i = 0; i < 90000; ++i)
            many += " a" + std::to_string (i) + "=\"\"";
        add ("ninety thousand attributes in under a megabyte", parts.document (many));
    }
    add ("a hundred thousand sibling elements", parts.document ({}, repeated ("<b/>", 100000)));
    add ("a 16 MB attribute value", parts.document (" note=\"" + repeated ("x", 16 << 20) + "\""));
    add ("a 900 KB attribute value", parts.document (" note=\"" + repeated ("x", 900000) + "\""));
    add ("an attribute value of 180000 entities", parts.document (" note=\"" + repeated ("&amp;", 180000) + "\""));
    add ("binary attribute stating 2 GB", parts.document (" base64:note=\"2000000000.ABCD\""));
    add ("binary attribute stating a negative size", parts.document (" base64:note=\"-1.ABCD\""));

    // Encoding.
    add ("invalid UTF-8 byte in a value", parts.document (" note=\"\xFF\xFE\""));
    add ("UTF-8 encoded surrogate", parts.document (" note=\"\xED\xA0\x80\""));
    add ("sequence cut off at the end of the data", parts.document() + "\xF0\x9F\x98", false);
    add ("UTF-16 little-endian with byte-order mark", utf16 (parts.document().substr (parts.declaration.size()), false));
    add ("UTF-16 big-endian with byte-order mark", utf16 (parts.document().substr (parts.declaration.size()), true));
    return out;
}

} // namespace qortest
