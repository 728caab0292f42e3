/*
 * Tests screenStateDocument, which reads a state document's bytes before the framework's XML
 * parser does and returns how many leading bytes it accepts, or 0 to refuse. One test feeds
 * documents the processor itself saves, plus hand-written ones at each DocumentLimits boundary.
 * Another feeds markup outside the accepted subset and cases one past each limit. A seeded random
 * test checks that whatever is accepted parses through juce::parseXML within the depth limit. The
 * last test restores crafted documents through setStateInformation and loadPreset and requires the
 * saved state to stay unchanged.
 */
#include "core/DocumentGuard.h"
#include "core/PresetFiles.h"
#include "core/Processor.h"
#include "tests/core/HostileDocuments.h"

#include <gtest/gtest.h>

#include <random>

using qorsuite::DocumentLimits;
using qorsuite::Processor;
using qorsuite::screenStateDocument;

namespace
{
// Returns the accepted length: the whole size when accepted, 0 when refused.
size_t screen (const std::string& text) { return screenStateDocument (text.data(), text.size()); }

// Drops the first 8 bytes and the last byte of the saved state block, leaving the document text
// that screen must accept whole.
std::string savedDocument (Processor& p)
{
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return std::string (static_cast<const char*> (state.getData()) + 8, state.getSize() - 9);
}

// Builds depth - 1 nested a elements, so inside the QorState root the document is exactly depth
// levels deep. nested (3) gives <a><a></a></a> under the root.
std::string nested (int depth) { return qortest::repeated ("<a>", (size_t) depth - 1) + qortest::repeated ("</a>", (size_t) depth - 1); }

// Appends count empty attributes named a0, a1 and so on, each with a leading space.
std::string attributes (int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += " a" + std::to_string (i) + "=\"\"";
    return out;
}

// Counts element levels from e down, ignoring text nodes. A root with no child elements gives 1.
int depthOf (const juce::XmlElement& e)
{
    int deepest = 0;
    for (auto* child : e.getChildIterator())
        if (! child->isTextElement())
            deepest = std::max (deepest, depthOf (*child));
    return deepest + 1;
}

int elementsIn (const juce::XmlElement& e)
{
    int count = 1;
    for (auto* child : e.getChildIterator())
        if (! child->isTextElement())
            count += elementsIn (*child);
    return count;
}
} // namespace

TEST (DocumentGuard, AcceptsOurDocumentsAndHandWrittenOnes)
{
    Processor coil (25), cabinet (53);
    // The cabinet response's name holds quotes, angle brackets, an ampersand, an apostrophe and a
    // newline. Its saved document must carry that text escaped and still be accepted.
    cabinet.prepareToPlay (48000.0, 256);
    std::vector<float> response (2048);
    for (size_t i = 0; i < response.size(); ++i)
        response[i] = std::sin (0.01f * (float) i) * 3.9f;
    cabinet.replaceCabinetResponse (response, 48000.0, "Tom's \"best\" <cab> & room\n.wav");

    // "<r>" and "</r>" add 7 bytes, so this text is exactly largestText long. The refused case
    // below uses largestText - 6, one byte more.
    const std::string limitText = "<r>" + std::string (DocumentLimits::largestText - 7, ' ') + "</r>";
    const std::pair<const char*, std::string> cases[] {
        { "saved state", savedDocument (coil) },
        { "saved state with a cabinet response and an awkward name", savedDocument (cabinet) },
        { "indented, single quotes, spaces around '='", "<?xml version='1.0'?>\n<QorState product = '25'>\n  <PARAM id='drive'\tvalue='3'/>\r\n</QorState>\n" },
        { "predefined entities in any case", "<QorState note=\"&amp;&LT;&Gt;&quot;&apos;\"/>" },
        { "numeric references", "<QorState note=\"&#10;&#x1F600;&#X41;&#000000000065;\">&#x10FFFF;</QorState>" },
        { "text and entities between elements", "<QorState>a &amp; b<PARAM/>c</QorState>" },
        { "anything after the root", "<QorState/><!-- the parser stops at the root --><<<" },
        { "raw markup characters inside a value", "<QorState note=\"<a><b> </c> />\"/>" },
        { "non-ASCII text", "<QorState note=\"K\xC3\xB6ln \xE2\x82\xAC \xF0\x9F\x8E\xB8\"/>" },
        { "exactly the deepest nesting", "<QorState>" + nested (DocumentLimits::deepestElement) + "</QorState>" },
        { "exactly the most attributes", "<QorState" + attributes (DocumentLimits::mostAttributes) + "/>" },
        { "exactly the most elements", "<QorState>" + qortest::repeated ("<b/>", DocumentLimits::mostElements - 1) + "</QorState>" },
        { "exactly the longest value", "<QorState note=\"" + std::string (DocumentLimits::longestValue, 'x') + "\"/>" },
        { "exactly the largest text", limitText },
    };
    for (const auto& [name, text] : cases)
        EXPECT_EQ (screen (text), text.size()) << name;

    // The text ends at a NUL, as the framework's strings do.
    const std::string withNul = std::string ("<QorState/>") + '\0' + "<!DOCTYPE x>";
    // 11 is the length of "<QorState/>". The DOCTYPE after the NUL would be refused on its own but
    // is never reached.
    EXPECT_EQ (screen (withNul), 11u);
}

TEST (DocumentGuard, RefusesEverythingOutsideOurSubset)
{
    const std::pair<const char*, std::string> cases[] {
        { "empty", "" },
        { "only a declaration", "<?xml version=\"1.0\"?>" },
        { "unterminated declaration", "<?xml version=\"1.0\" <QorState/>" },
        { "one level too deep", "<QorState>" + nested (DocumentLimits::deepestElement + 1) + "</QorState>" },
        { "one attribute too many", "<QorState" + attributes (DocumentLimits::mostAttributes + 1) + "/>" },
        { "one element too many", "<QorState>" + qortest::repeated ("<b/>", DocumentLimits::mostElements) + "</QorState>" },
        { "one byte too long a value", "<QorState note=\"" + std::string (DocumentLimits::longestValue + 1, 'x') + "\"/>" },
        { "one byte too large a text", "<r>" + std::string (DocumentLimits::largestText - 6, ' ') + "</r>" },
        { "comment", "<QorState><!-- hello --></QorState>" },
        { "comment inside a tag", "<QorState <!-- x --> a=\"1\"/>" },
        { "CDATA", "<QorState><![CDATA[x]]></QorState>" },
        { "processing instruction", "<QorState><?pi x?></QorState>" },
        { "processing instruction before the root", "<?pi x?><QorState/>" },
        { "DTD", "<!DOCTYPE QorState><QorState/>" },
        { "DTD after the declaration", "<?xml version=\"1.0\"?><!DOCTYPE QorState []><QorState/>" },
        { "space after '<'", "< QorState/>" },
        { "unknown entity", "<QorState note=\"&nbsp;\"/>" },
        { "entity without ';'", "<QorState note=\"&amp\"/>" },
        { "entity in text without ';'", "<QorState>&lt</QorState>" },
        { "reference to NUL", "<QorState note=\"&#0;\"/>" },
        { "reference to a surrogate", "<QorState note=\"&#xD800;\"/>" },
        { "reference beyond Unicode", "<QorState note=\"&#x110000;\"/>" },
        { "reference with no digits", "<QorState note=\"&#x;\"/>" },
        { "reference with a stray character", "<QorState note=\"&#1\"2;\"/>" },
        { "thirteen decimal digits", "<QorState note=\"&#0000000000065;\"/>" },
        { "nine hexadecimal digits", "<QorState note=\"&#x000000041;\"/>" },
        { "unterminated value", "<QorState note=\"abc/>" },
        { "unquoted value", "<QorState note=abc/>" },
        { "missing '='", "<QorState note \"abc\"/>" },
        { "binary attribute", "<QorState base64:x=\"4.AAAA\"/>" },
        { "stray '/' in a tag", "<QorState / >" },
        { "end tag without '>'", "<QorState><a></a</QorState>" },
        { "end tag without a name", "<QorState></>" },
        { "root never closed", "<QorState><PARAM/>" },
        { "text instead of a root", "QorState" },
        { "UTF-8 byte-order mark", "\xEF\xBB\xBF<QorState/>" },
        { "overlong '<'", "<QorState>\xC0\xBC" "a/></QorState>" },
        { "three-byte overlong", "<QorState note=\"\xE0\x80\xBC\"/>" },
        { "lone continuation byte", "<QorState note=\"\x80\"/>" },
        { "truncated sequence", "<QorState note=\"\xE2\x82\"/>" },
        { "encoded surrogate", "<QorState note=\"\xED\xB0\x80\"/>" },
        { "beyond Unicode", "<QorState note=\"\xF4\x90\x80\x80\"/>" },
        { "non-ASCII letter in a name", "<QorState n\xC3\xA4me=\"1\"/>" },
        { "form feed as space", "<QorState\fnote=\"1\"/>" },
    };
    for (const auto& [name, text] : cases)
        EXPECT_EQ (screen (text), 0u) << name;
    // A null pointer is refused even with a nonzero length.
    EXPECT_EQ (screenStateDocument (nullptr, 5), 0u);
}

// Random documents mixing our subset with markup the guard must see through.
// Whatever it lets pass must be, in the framework parser's own reading, within
// the limits; and a document built only from our subset must pass exactly when
// its depth is within them, so the guard is neither fooled nor merely strict.
TEST (DocumentGuard, AgreesWithTheFrameworkParserOnRandomDocuments)
{
    // Fixed seed, so every run builds the same 3000 documents.
    std::mt19937 random (77);
    // Each tricky piece either hides a closing tag inside a comment, CDATA, a processing
    // instruction or quotes, or is markup or a byte sequence outside the subset.
    const std::vector<std::string> tricky { "<!-- </a> -->", "<![CDATA[</a>]]>", "<?x </a>?>", "<!DOCTYPE a>", "&nbsp;", "&#0;",
                                            "\xC0\xBC/a>", "\xC0\xBC" "a>", "< a>", "</a", "&amp", "'", "\"" };
    int acceptedClean = 0, refusedClean = 0, acceptedTricky = 0;
    for (int round = 0; round < 3000; ++round)
    {
        // Even rounds use only subset pieces, so deepest is the true nesting depth and the guard's
        // verdict can be predicted.
        const bool clean = round % 2 == 0;
        std::string text = random() % 2 ? "<?xml version=\"1.0\"?>" : "";
        int depth = 0, deepest = 0;
        // A self-closing element sits one level below the current depth.
        const auto leaf = [&] (const char* element)
        {
            deepest = std::max (deepest, depth + 1);
            return std::string (element);
        };
        const auto piece = [&]
        {
            switch (random() % 8)
            {
                case 0: case 1: case 2:
                    // Opening tags whose quoted values contain '/>' and '</a>', which must not be
                    // read as markup.
                    deepest = std::max (deepest, ++depth);
                    return std::string (random() % 2 ? "<a note='/>'>" : "<a x=\"</a>\" y='&amp;&#60;'>");
                case 3: case 4:
                    // Closing at depth 1 would end the root early, so a leaf is added there
                    // instead.
                    if (depth == 1)
                        return leaf ("<b/>");
                    --depth;
                    return std::string ("</a>");
                case 5: return leaf ("<b q=\"&lt;b&gt;\" />");
                case 6: return std::string (" \ntext &amp; more");
                default: return clean ? leaf ("<c/>") : tricky[random() % tricky.size()];
            }
        };
        text += "<a>";
        depth = deepest = 1;
        const int length = 5 + (int) (random() % 160);
        for (int k = 0; k < length; ++k)
            text += piece();
        // Closes every level still open, root included, so each clean document is complete.
        while (depth-- > 0)
            text += "</a>";

        const auto accepted = screen (text);
        if (clean)
        {
            // A clean document must be accepted exactly when its deepest level is within the
            // limit.
            EXPECT_EQ (accepted != 0, deepest <= DocumentLimits::deepestElement) << text;
            ++(accepted != 0 ? acceptedClean : refusedClean);
        }
        if (accepted == 0)
            continue;
        acceptedTricky += clean ? 0 : 1;
        // Within the limits, so parsing here is safe even if the guard misjudged.
        const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) accepted));
        ASSERT_NE (xml, nullptr) << text;
        ASSERT_LE (depthOf (*xml), DocumentLimits::deepestElement) << text;
        if (clean)
        {
            // For clean documents, the parser's depth must equal the depth the builder tracked.
            EXPECT_EQ (depthOf (*xml), deepest) << text;
        }
    }
    // The rounds reached both sides of the depth limit and let some tricky text through.
    EXPECT_GT (acceptedClean, 100);
    EXPECT_GT (refusedClean, 100);
    EXPECT_GT (acceptedTricky, 20);
}

// Each crafted document, restored as host state or loaded as a preset, changes
// nothing; the plain document they are built on does change the control.
TEST (HostileDocuments, ChangeNothingThroughStateOrPresetLoading)
{
    // Product 53 is the one whose traits load an impulse response.
    for (const int productId : { 25, 53 })
    {
        const auto corpus = qortest::hostileDocuments (productId);
        // A unique temporary path, turned into a folder for the preset file written for each
        // document.
        const juce::File folder = juce::File::createTempFile ("qor-hostile");
        ASSERT_TRUE (folder.createDirectory());

        Processor p (productId);
        p.prepareToPlay (48000.0, 256);
        auto* first = p.getParameters()[0];
        // Moves the first parameter off its default before the snapshot, so any restore that reset
        // it would differ from before.
        first->setValueNotifyingHost (0.37f);
        juce::MemoryBlock before;
        p.getStateInformation (before);

        for (const auto& document : corpus)
        {
            SCOPED_TRACE (document.name);
            p.setStateInformation (document.bytes.getData(), (int) document.bytes.getSize());
            juce::MemoryBlock after;
            p.getStateInformation (after);
            EXPECT_EQ (after, before);

            const auto preset = folder.getChildFile ("hostile.qorpreset");
            ASSERT_TRUE (preset.replaceWithData (document.bytes.getData(), document.bytes.getSize()));
            // Written as a preset file, each document must be refused as WrongPreset and must also
            // leave the state unchanged.
            EXPECT_EQ (qorsuite::loadPreset (p, preset), qorsuite::LoadResult::WrongPreset);
            p.getStateInformation (after);
            EXPECT_EQ (after, before);
        }

        // The plain document built from the same parts does move the control. So the unchanged
        // states above come from refusal, not from a restore that changes nothing.
        const qortest::DocumentParts parts (productId);
        const auto plain = qortest::wrapState (parts.document());
        p.setStateInformation (plain.getData(), (int) plain.getSize());
        EXPECT_NE (first->getValue(), 0.37f) << "the plain document must move the control";
        folder.deleteRecursively();
    }
}
