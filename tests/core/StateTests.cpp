/*
 * Exercises saving and restoring a Processor's state: the binary wrapper around an XML document,
 * exact round trips of values, refusal of damaged or foreign data, and the cabinet product's
 * stored response. Helpers build the wrapper by hand (wrap) and peel the document back out
 * (documentOf), so a test can save a real state, edit its XML and feed it back. Each refusal test
 * sets a known value first and checks it afterwards, so a refused load must leave parameters and
 * cabinet data unchanged.
 */
#include "core/Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using qorsuite::Processor;

namespace
{
juce::MemoryBlock saveState (Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Takes a value in the parameter's own units and converts it with convertTo0to1 first, so a test
// can set drive to 21 rather than a normalised position.
void setNatural (Processor& p, const juce::String& id, float value)
{
    auto* parameter = p.getParameterState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Every parameter's value, bypass included, in host order.
std::vector<float> snapshot (Processor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// Builds the layout the wrapper test checks: four magic bytes, a 32-bit text length, the UTF-8
// text and one zero byte outside that length, with both numbers stored little-endian on any host
// through swapIfBigEndian. For "this is not xml" that is 4 + 4 + 15 + 1 = 24 bytes.
juce::MemoryBlock wrap (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    const auto utf8 = xmlText.toUTF8();
    const auto length = (uint32_t) std::strlen (utf8);
    const uint32_t magic = juce::ByteOrder::swapIfBigEndian ((uint32_t) 0x21324356);
    const uint32_t size = juce::ByteOrder::swapIfBigEndian (length);
    block.append (&magic, 4);
    block.append (&size, 4);
    block.append (utf8, length);
    block.append ("", 1);
    return block;
}

juce::String documentOf (const juce::MemoryBlock& state)
{
    // Skips the 8 header bytes and drops the trailing zero, so it reads size - 9 bytes and expects
    // a state at least 9 bytes long.
    return juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, (int) state.getSize() - 9);
}

// The document with one PARAM's value text replaced.
juce::String withValueText (const juce::String& document, const juce::String& id, const juce::String& valueText)
{
    // Every child whose id matches gets the new value text; the result is written on one line like
    // a saved document.
    auto xml = juce::parseXML (document);
    for (auto* child : xml->getChildIterator())
        if (child->getStringAttribute ("id") == id)
            child->setAttribute ("value", valueText);
    return xml->toString (juce::XmlElement::TextFormat().singleLine());
}
} // namespace

TEST (SavedState, WrapperAndDocumentLayout)
{
    Processor p (25);
    const auto state = saveState (p);
    ASSERT_GT (state.getSize(), 9u);
    const auto* bytes = static_cast<const uint8_t*> (state.getData());
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    // Reads the length byte by byte as little-endian, so the check holds on any host; it must
    // equal everything but the 8 header bytes and the final zero.
    const uint32_t length = (uint32_t) bytes[4] | ((uint32_t) bytes[5] << 8) | ((uint32_t) bytes[6] << 16) | ((uint32_t) bytes[7] << 24);
    EXPECT_EQ (length, state.getSize() - 9);
    EXPECT_EQ (bytes[state.getSize() - 1], 0);

    const auto text = documentOf (state);
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_FALSE (text.containsChar ('\n'));
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "QorState");
    EXPECT_EQ (xml->getStringAttribute ("product"), "25");
    // With no response loaded, product 25 writes no cabinetIR attribute.
    EXPECT_FALSE (xml->hasAttribute ("cabinetIR"));
    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        ids.add (child->getStringAttribute ("id"));
    }
    ids.sort (false);
    EXPECT_EQ (ids.joinIntoString (","), "bypass,damp,drive,low,mix,output");
}

TEST (SavedState, EveryValueSurvivesTheRoundTripExactly)
{
    // Single-precision normalisation can move a value on reload in a few percent
    // of settings, so try many.
    std::mt19937 random (5);
    std::uniform_real_distribution<float> position (0.0f, 1.0f);
    // Four products, 150 random settings each, with bypass alternating on and off by round.
    for (const int id : { 25, 16, 39, 60 })
        for (int round = 0; round < 150; ++round)
        {
            Processor source (id);
            for (auto* parameter : source.getParameters())
                parameter->setValueNotifyingHost (position (random));
            source.getBypassParameter()->setValueNotifyingHost (round % 2 == 0 ? 1.0f : 0.0f);
            const auto state = saveState (source);

            Processor restored (id);
            restored.setStateInformation (state.getData(), (int) state.getSize());
            const auto& rows = source.getDescriptor();
            // Raw values are compared exactly, then each parameter's display text, then the whole
            // state saved again byte for byte.
            for (int i = 0; i < rows.count; ++i)
                ASSERT_EQ (restored.getParameterState().getRawParameterValue (rows.rows[i].id)->load(),
                           source.getParameterState().getRawParameterValue (rows.rows[i].id)->load())
                    << id << " " << rows.rows[i].id << " round " << round;
            for (int i = 0; i < source.getParameters().size(); ++i)
                ASSERT_EQ (restored.getParameters()[i]->getCurrentValueAsText(), source.getParameters()[i]->getCurrentValueAsText());
            ASSERT_EQ (saveState (restored), state) << id << ": saving again gives the same bytes";
        }
}

TEST (SavedState, UnusableDataChangesNothing)
{
    Processor p (25);
    // Drive at 21 and its snapshot are the reference each refused load below must leave untouched.
    setNatural (p, "drive", 21.0f);
    const auto before = snapshot (p);
    const auto good = saveState (p);

    Processor other (24);
    const auto otherProduct = saveState (other);

    auto truncated = good;
    // Half the bytes: the stated length then runs past the end of the data.
    truncated.setSize (good.getSize() / 2);
    auto badMagic = good;
    static_cast<char*> (badMagic.getData())[0] = 'X';
    const auto document = documentOf (good);

    // Bare XML is a valid document without the wrapper, so the header is required as well as the
    // document.
    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", juce::MemoryBlock (good.getData(), 8) },
        { "truncated", truncated },
        { "bad magic", badMagic },
        { "not XML", wrap ("this is not xml") },
        { "other tag", wrap (document.replace ("QorState", "OtherState")) },
        { "other product", otherProduct },
        { "bare XML", juce::MemoryBlock (document.toRawUTF8(), document.getNumBytesAsUTF8()) },
    };
    for (const auto& [name, data] : cases)
    {
        // A fresh processor set to drive 21, so its snapshot equals before only if the load
        // changed nothing.
        Processor q (25);
        setNatural (q, "drive", 21.0f);
        q.setStateInformation (data.getData(), (int) data.getSize());
        EXPECT_EQ (snapshot (q), before) << name;
    }
}

TEST (SavedState, MissingProductIsTheProcessorsOwnAndTagCaseIsIgnored)
{
    Processor source (25);
    setNatural (source, "damp", 2500.0f);
    const auto document = documentOf (saveState (source));
    // Two accepted variants: without the product attribute, which then counts as this processor's
    // own, and with the root tag in lower case.
    const auto cases = {
        document.replace (" product=\"25\"", ""),
        document.replace ("QorState", "qorstate"),
    };
    for (const auto& variant : cases)
    {
        Processor p (25);
        const auto data = wrap (variant);
        p.setStateInformation (data.getData(), (int) data.getSize());
        EXPECT_NEAR (p.getParameterState().getRawParameterValue ("damp")->load(), 2500.0f, 0.001f) << variant;
        EXPECT_TRUE (documentOf (saveState (p)).contains ("<QorState")) << "saved again in its proper form";
    }
}

TEST (SavedState, NonFiniteValuesInADocumentAreIgnored)
{
    Processor source (25);
    const auto document = documentOf (saveState (source));
    for (const auto* bad : { "nan", "inf", "-inf" })
    {
        Processor p (25);
        setNatural (p, "drive", 12.0f);
        // The drive value text becomes "nan", "inf" or "-inf"; the 12 set before must survive, so
        // a non-finite value is skipped rather than applied.
        const auto data = wrap (withValueText (document, "drive", bad));
        p.setStateInformation (data.getData(), (int) data.getSize());
        const float drive = p.getParameterState().getRawParameterValue ("drive")->load();
        EXPECT_TRUE (std::isfinite (drive)) << bad;
        EXPECT_NEAR (drive, 12.0f, 0.001f) << bad;
    }
}

TEST (SavedState, DeeplyNestedDocumentsAreRefusedWithoutExhaustingTheStack)
{
    // Half a million unclosed openers of three shapes: nested elements, empty siblings each
    // followed by a new opener, and repeated root tags. Finishing at all shows the stack held, and
    // drive staying at 20 shows the document was refused.
    for (const auto* opener : { "<a>", "<a/><b>", "<QorState>" })
    {
        juce::MemoryOutputStream text;
        text << "<QorState product=\"25\">";
        for (int i = 0; i < 500000; ++i)
            text << opener;
        Processor p (25);
        setNatural (p, "drive", 20.0f);
        const auto data = wrap (text.toString());
        p.setStateInformation (data.getData(), (int) data.getSize());
        EXPECT_NEAR (p.getParameterState().getRawParameterValue ("drive")->load(), 20.0f, 0.001f);
    }
}

TEST (SavedState, FuzzedBytesNeverCrashOrHalfRestore)
{
    Processor source (25);
    setNatural (source, "low", 9.0f);
    const auto good = saveState (source);
    std::mt19937 random (1234);

    // One processor takes all 4000 damaged loads in turn, so whatever each load leaves behind is
    // where the next starts. The only check is that every normalised value stays finite and within
    // 0 to 1.
    Processor p (25);
    for (int round = 0; round < 4000; ++round)
    {
        juce::MemoryBlock data (good);
        switch (round % 4)
        {
            case 0: // bit flips
                for (int k = 0; k < 1 + round % 7; ++k)
                    static_cast<uint8_t*> (data.getData())[random() % data.getSize()] ^= (uint8_t) (1u << (random() % 8));
                break;
            case 1: // truncation
                // Any length from 0 to one byte short of the whole state.
                data.setSize (random() % good.getSize());
                break;
            case 2: // random bytes with a valid header
                // Keeps the 8-byte header, stated length included, and randomises everything after
                // it, the final zero too.
                for (size_t i = 8; i < data.getSize(); ++i)
                    static_cast<uint8_t*> (data.getData())[i] = (uint8_t) random();
                break;
            default: // a lying length field
            {
                const uint32_t lie = (uint32_t) random();
                // Overwrites the stated length with a random 32-bit value while the bytes stay as
                // saved.
                std::memcpy (static_cast<uint8_t*> (data.getData()) + 4, &lie, 4);
                break;
            }
        }
        p.setStateInformation (data.getData(), (int) data.getSize());
        for (auto* parameter : p.getParameters())
        {
            const float v = parameter->getValue();
            ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << round;
        }
    }
}

// ---- Cabinet product -------------------------------------------------------

namespace
{
// Takes p's own saved document and adds a response as base64 of arbitrary bytes, a file name and a
// rate text, so a test can feed any response data through a real state.
juce::String cabinetDocument (Processor& p, const juce::MemoryBlock& responseBytes, const juce::String& rate)
{
    auto xml = juce::parseXML (documentOf (saveState (p)));
    xml->setAttribute ("cabinetIR", responseBytes.toBase64Encoding());
    xml->setAttribute ("cabinetName", "room.wav");
    xml->setAttribute ("cabinetRate", rate);
    return xml->toString (juce::XmlElement::TextFormat().singleLine());
}

juce::MemoryBlock floatBytes (const std::vector<float>& samples)
{
    return juce::MemoryBlock (samples.data(), samples.size() * sizeof (float));
}
} // namespace

TEST (SavedState, CabinetResponseRoundTrip)
{
    Processor source (53);
    source.prepareToPlay (48000.0, 256);
    EXPECT_FALSE (documentOf (saveState (source)).contains ("cabinetIR")) << "no response loaded, nothing written";

    // 2048 samples of a decaying sine scaled by 3.9; since sin and exp stay at or below 1, no
    // sample exceeds 3.9, under the limit of 4 refused below.
    std::vector<float> response (2048);
    for (size_t i = 0; i < response.size(); ++i)
        response[i] = std::sin ((float) i * 0.37f) * std::exp (-(float) i / 300.0f) * 3.9f;
    // 96 kHz differs from both prepare rates, 48 kHz here and 44.1 kHz on restore, so the restored
    // rate must come from the state, not the host.
    source.replaceCabinetResponse (response, 96000.0, "hall cab.wav");
    setNatural (source, "room", 0.6f);
    const auto state = saveState (source);

    Processor restored (53);
    restored.prepareToPlay (44100.0, 256);
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.getCabinetResponse(), response);
    EXPECT_EQ (restored.getCabinetRate(), 96000.0);
    EXPECT_EQ (restored.getCabinetName(), "hall cab.wav");
    EXPECT_NEAR (restored.getParameterState().getRawParameterValue ("room")->load(), 0.6f, 0.001f);
    EXPECT_EQ (saveState (restored), state);
}

TEST (SavedState, CabinetResponseRejectionsKeepTheCurrentResponse)
{
    std::vector<float> tooLoud (16, 0.1f);
    tooLoud[5] = 4.5f;
    std::vector<float> notFinite (16, 0.1f);
    notFinite[3] = std::numeric_limits<float>::quiet_NaN();
    // 2049 floats is one past the 2048-sample response accepted in the round trip; 10 bytes is not
    // a whole number of floats and 2 bytes is less than one.
    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "8196 bytes", floatBytes (std::vector<float> (2049, 0.1f)) },
        { "10 bytes", juce::MemoryBlock (10, true) },
        { "2 bytes", juce::MemoryBlock (2, true) },
        { "sample above 4", floatBytes (tooLoud) },
        { "NaN sample", floatBytes (notFinite) },
    };
    for (const auto& [name, bytes] : cases)
    {
        Processor p (53);
        p.prepareToPlay (48000.0, 256);
        p.replaceCabinetResponse ({ 0.5f, 0.25f }, 48000.0, "kept.wav");
        setNatural (p, "room", 0.3f);
        // Room is 0.3 when the document is built and 0.9 when it is loaded, so reading 0.3 back
        // shows the parameters were applied even though the response was refused.
        const auto wrapped = wrap (cabinetDocument (p, bytes, "48000"));
        setNatural (p, "room", 0.9f);
        p.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
        EXPECT_EQ (p.getCabinetResponse(), (std::vector<float> { 0.5f, 0.25f })) << name;
        EXPECT_EQ (p.getCabinetName(), "kept.wav") << name;
        EXPECT_NEAR (p.getParameterState().getRawParameterValue ("room")->load(), 0.3f, 0.001f) << name << ": parameters still restored";
    }

    // Absurd stated sizes must be refused before anything is allocated for them.
    for (const auto* text : { "2000000000.AAAA", "-5.AAAA", "99999999999999999999.A" })
    {
        Processor p (53);
        p.replaceCabinetResponse ({ 0.5f }, 48000.0, "kept.wav");
        auto xml = juce::parseXML (documentOf (saveState (p)));
        // In the size.data text that toBase64Encoding writes, the part before the dot is a byte
        // count; here it is two billion, negative, or past 64 bits, with almost no data after it.
        xml->setAttribute ("cabinetIR", text);
        const auto wrapped = wrap (xml->toString (juce::XmlElement::TextFormat().singleLine()));
        p.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
        EXPECT_EQ (p.getCabinetResponse(), std::vector<float> { 0.5f }) << text;
    }
}

TEST (SavedState, CabinetRateIsClamped)
{
    // Rates below 8000 are raised to it and above 384000 lowered to it; 44100 lies inside and is
    // kept, and the two-sample response loads in each case.
    const std::pair<const char*, double> cases[] { { "4000", 8000.0 }, { "500000", 384000.0 }, { "44100", 44100.0 } };
    for (const auto& [text, expected] : cases)
    {
        Processor p (53);
        p.prepareToPlay (48000.0, 256);
        const auto data = wrap (cabinetDocument (p, floatBytes ({ 1.0f, 0.5f }), text));
        p.setStateInformation (data.getData(), (int) data.getSize());
        EXPECT_EQ (p.getCabinetRate(), expected) << text;
        EXPECT_EQ (p.getCabinetResponse().size(), 2u);
    }
}

TEST (SavedState, OtherProductsIgnoreCabinetAttributes)
{
    Processor p (25);
    auto xml = juce::parseXML (documentOf (saveState (p)));
    // The attributes look like a cabinet response, but product 25 must leave its response empty
    // and keep the default cabinet name.
    xml->setAttribute ("cabinetIR", "8.AAAAAAAAAAA");
    xml->setAttribute ("cabinetName", "x.wav");
    const auto data = wrap (xml->toString (juce::XmlElement::TextFormat().singleLine()));
    p.setStateInformation (data.getData(), (int) data.getSize());
    EXPECT_TRUE (p.getCabinetResponse().empty());
    EXPECT_EQ (p.getCabinetName(), "Original procedural cabinet");
}
