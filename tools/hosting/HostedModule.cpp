#include "tools/hosting/HostedModule.h"

#include "core/DocumentGuard.h"

namespace qorhost
{

namespace
{
// The framework's Windows hosting opens a module by its DLL, not by the bundle
// folder that Windows hosts scan; the DLL sits under the architecture folder.
juce::File moduleFileIn (const juce::File& bundle)
{
   #if JUCE_WINDOWS
    if (bundle.isDirectory())
        return bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle.getFileName());
   #endif
    return bundle;
}

#if JUCE_PLUGINHOST_LV2
HostedModule loadLv2Module (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error)
{
    HostedModule hosted;
    const auto uri = lv2PluginUri (bundle);
    if (uri.isEmpty())
    {
        error = "no LV2 plug-in declared in " + bundle.getChildFile ("manifest.ttl").getFullPathName();
        return hosted;
    }

    juce::LV2PluginFormat format;
    // The hosting has read the user's and the system's LV2 folders already, and it
    // keeps the first bundle it meets for a URI: a copy installed there would be
    // the one loaded, not the bundle asked for.
    const auto defaults = format.getDefaultLocationsToSearch();
    bool alreadyRead = false;
    for (int i = 0; i < defaults.getNumPaths(); ++i)
    {
        alreadyRead = alreadyRead || bundle.getParentDirectory() == defaults[i];
        for (const auto& other : defaults[i].findChildFiles (juce::File::findDirectories, false, "*.lv2"))
            if (other != bundle && lv2PluginUri (other) == uri)
            {
                error = other.getFullPathName() + " declares the same plug-in (" + uri + ") and would be loaded instead of "
                      + bundle.getFullPathName();
                return hosted;
            }
    }
    // The hosting reads every bundle in a folder; a build keeps each in a folder of its own.
    if (! alreadyRead)
        format.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, uri);
    if (types.isEmpty())
    {
        error = "the LV2 hosting found no plug-in " + uri + " in " + bundle.getFullPathName();
        return hosted;
    }
    hosted.description = *types[0];
    hosted.instance = format.createInstanceFromDescription (hosted.description, sampleRate, blockSize, error);
    return hosted;
}
#endif
} // namespace

juce::String lv2PluginUri (const juce::File& bundle)
{
    // The manifest the framework writes names each subject on a line of its own,
    // its type on the next: "<uri>" then "a lv2:Plugin ;".
    juce::StringArray lines;
    lines.addLines (bundle.getChildFile ("manifest.ttl").loadFileAsString());
    for (int i = 0; i + 1 < lines.size(); ++i)
    {
        const auto subject = lines[i].trim();
        if (subject.startsWithChar ('<') && subject.endsWithChar ('>') && lines[i + 1].trim().startsWith ("a lv2:Plugin"))
            return subject.substring (1, subject.length() - 1);
    }
    return {};
}

HostedModule loadModule (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error)
{
    if (bundle.hasFileExtension ("lv2"))
    {
       #if JUCE_PLUGINHOST_LV2
        return loadLv2Module (bundle, sampleRate, blockSize, error);
       #else
        error = "this build has no LV2 hosting";
        return {};
       #endif
    }

    HostedModule hosted;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, moduleFileIn (bundle).getFullPathName());
    if (types.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return hosted;
    }
    hosted.description = *types[0];
    hosted.instance = format.createInstanceFromDescription (hosted.description, sampleRate, blockSize, error);
    return hosted;
}

bool setParameterFromText (juce::AudioProcessorParameter& parameter, const juce::String& naturalValue)
{
    const float normalised = parameter.getValueForText (naturalValue);
    if (! std::isfinite (normalised))
        return false;
    parameter.setValueNotifyingHost (normalised);
    return true;
}

juce::MemoryBlock hostStateHolding (const juce::MemoryBlock& moduleState)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (moduleState.toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (state, out);
    return out;
}

bool moduleStateIn (const juce::MemoryBlock& hostState, juce::MemoryBlock& moduleState)
{
    // Screened like any state document: a file given to a tool is as untrusted as a preset.
    const auto* bytes = static_cast<const char*> (hostState.getData());
    if (hostState.getSize() <= 8 || juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
        return false;
    const auto stated = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto length = qorsuite::screenStateDocument (bytes + 8, juce::jmin (stated, hostState.getSize() - 8));
    if (length == 0)
        return false;
    const auto xml = juce::parseXML (juce::String::fromUTF8 (bytes + 8, (int) length));
    if (xml == nullptr || ! xml->hasTagName ("VST3PluginState"))
        return false;
    const auto* component = xml->getChildByName ("IComponent");
    if (component == nullptr)
        return false;
    // The decoder allocates whatever byte count the text states before its '.'.
    const auto text = component->getAllSubText();
    const auto count = text.upToFirstOccurrenceOf (".", false, false);
    if (count.isEmpty() || count.length() > 8 || ! count.containsOnly ("0123456789")
        || (size_t) count.getLargeIntValue() > qorsuite::DocumentLimits::largestText + 16)
        return false;
    return moduleState.fromBase64Encoding (text);
}

juce::AudioBuffer<float> renderThrough (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                                        int blockSize, const juce::MidiBuffer& events)
{
    const int channels = juce::jmax (input.getNumChannels(), instance.getTotalNumOutputChannels(),
                                     instance.getTotalNumInputChannels());
    const int length = input.getNumSamples();
    juce::AudioBuffer<float> output (input.getNumChannels(), length);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < length; start += blockSize)
    {
        const int n = juce::jmin (blockSize, length - start);
        block.setSize (channels, n, false, false, true);
        block.clear();
        for (int c = 0; c < input.getNumChannels(); ++c)
            block.copyFrom (c, 0, input, c, start, n);
        midi.clear();
        midi.addEvents (events, start, n, -start);
        instance.processBlock (block, midi);
        for (int c = 0; c < output.getNumChannels(); ++c)
            output.copyFrom (c, start, block, c, 0, n);
    }
    return output;
}

} // namespace qorhost
