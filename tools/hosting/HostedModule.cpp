#include "tools/hosting/HostedModule.h"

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
} // namespace

HostedModule loadModule (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error)
{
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
