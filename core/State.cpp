#include "core/DocumentGuard.h"
#include "core/Processor.h"

#include <cmath>

namespace qorsuite
{

namespace
{
constexpr const char* stateType = "QorState";

bool decodeCabinetResponse (const juce::String& text, std::vector<float>& samples)
{
    // The decoder sizes its buffer from the stated count before looking at the
    // data, so an absurd count must be refused here.
    constexpr int longestEncoding = maxImpulseResponseLength * (int) sizeof (float);
    const int dot = text.indexOfChar ('.');
    if (dot <= 0 || dot > 5 || ! text.substring (0, dot).containsOnly ("0123456789")
        || text.substring (0, dot).getIntValue() > longestEncoding)
        return false;

    juce::MemoryBlock bytes;
    if (! bytes.fromBase64Encoding (text))
        return false;
    const auto size = bytes.getSize();
    if (size < sizeof (float) || size > (size_t) longestEncoding || size % sizeof (float) != 0)
        return false;

    samples.resize (size / 4);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto bits = juce::ByteOrder::littleEndianInt (static_cast<const char*> (bytes.getData()) + 4 * i);
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        if (! std::isfinite (value) || std::abs (value) > 4.0f)
            return false;
        samples[i] = value;
    }
    return true;
}

// A value that would not read as a finite number keeps the parameter where it
// is, so a damaged document can never put NaN or infinity into a parameter.
void replaceUnusableValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : tree)
    {
        if (! child.hasProperty ("value") || std::isfinite (static_cast<double> (child.getProperty ("value"))))
            continue;
        if (auto* current = parameters.getRawParameterValue (child.getProperty ("id").toString()))
            child.setProperty ("value", current->load(), nullptr);
        else
            child.removeProperty ("value", nullptr);
    }
}
// The framework's restore goes natural -> normalised -> natural twice in single
// precision, which can move a value by a few units in the last place on every
// reload. Where a nearby normalised value reproduces the stored value exactly,
// use it, so reloading a state never changes a setting.
void settleExactValues (const juce::ValueTree& document, juce::AudioProcessorValueTreeState& parameters)
{
    for (const auto& child : document)
    {
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (parameters.getParameter (child.getProperty ("id").toString()));
        auto* raw = parameters.getRawParameterValue (child.getProperty ("id").toString());
        if (parameter == nullptr || raw == nullptr || ! child.hasProperty ("value"))
            continue;

        const auto stored = static_cast<float> (static_cast<double> (child.getProperty ("value")));
        if (! std::isfinite (stored) || raw->load() == stored)
            continue;

        // The same chain the parameter and its state adapter apply to a new value.
        const auto reproduces = [parameter] (float normalised)
        { return parameter->convertFrom0to1 (parameter->convertTo0to1 (parameter->convertFrom0to1 (normalised))); };

        const float centre = parameter->convertTo0to1 (stored);
        float below = centre, above = centre;
        for (int step = 0; step < 256; ++step)
        {
            if (reproduces (above) == stored)
            {
                parameter->setValueNotifyingHost (above);
                break;
            }
            if (reproduces (below) == stored)
            {
                parameter->setValueNotifyingHost (below);
                break;
            }
            above = std::nextafter (above, 2.0f);
            below = std::nextafter (below, -1.0f);
        }
    }
}
} // namespace

std::unique_ptr<juce::XmlElement> Processor::readStateDocument (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return {};
    const auto stated = juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4);
    if (stated == 0 || stated > 0x7fffffffu)
        return {};
    const auto* text = static_cast<const char*> (data) + 8;
    // The framework's parser recurses per element and per entity; only a
    // document the guard has read through reaches it.
    const auto length = screenStateDocument (text, (size_t) std::min ((int64_t) stated, (int64_t) sizeInBytes - 8));
    if (length == 0)
        return {};
    return juce::parseXML (juce::String::fromUTF8 (text, (int) length));
}

void Processor::getStateInformation (juce::MemoryBlock& destination)
{
    auto state = parameters.copyState();
    state.setProperty ("product", productId, nullptr);

    if (descriptor.traits.loadsImpulseResponse && ! cabinetResponse.empty())
    {
        juce::MemoryBlock bytes;
        for (const float sample : cabinetResponse)
        {
            uint32_t bits;
            std::memcpy (&bits, &sample, sizeof (bits));
            const auto littleEndian = juce::ByteOrder::swapIfBigEndian (bits);
            bytes.append (&littleEndian, sizeof (littleEndian));
        }
        state.setProperty ("cabinetIR", bytes.toBase64Encoding(), nullptr);
        state.setProperty ("cabinetName", cabinetName, nullptr);
        state.setProperty ("cabinetRate", cabinetRate, nullptr);
    }

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

void Processor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto xml = readStateDocument (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType))
        return;

    const auto parsed = juce::ValueTree::fromXml (*xml);
    if (! parsed.isValid())
        return;

    if (static_cast<int> (parsed.getProperty ("product", productId)) != productId)
        return;

    // A tag that differs only in letter case is accepted but saved again in its proper form.
    juce::ValueTree tree (stateType);
    tree.copyPropertiesAndChildrenFrom (parsed, nullptr);
    replaceUnusableValues (tree, parameters);

    if (descriptor.traits.loadsImpulseResponse && tree.hasProperty ("cabinetIR"))
    {
        std::vector<float> samples;
        if (decodeCabinetResponse (tree.getProperty ("cabinetIR").toString(), samples))
        {
            double rate = tree.hasProperty ("cabinetRate") ? static_cast<double> (tree.getProperty ("cabinetRate")) : sampleRate;
            rate = std::isfinite (rate) ? juce::jlimit (8000.0, 384000.0, rate) : sampleRate;
            replaceCabinetResponse (std::move (samples), rate, tree.getProperty ("cabinetName").toString());
        }
    }

    // The framework writes its own rounding back into the tree it adopts.
    const auto document = tree.createCopy();
    parameters.replaceState (tree);
    settleExactValues (document, parameters);
}

} // namespace qorsuite
