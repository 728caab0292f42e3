#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qorhost
{

// A built module loaded through the framework's VST3 or LV2 hosting, as a DAW loads it.
struct HostedModule
{
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

// Loads a ".vst3" bundle through the VST3 hosting and a ".lv2" bundle through the
// LV2 hosting. Empty instance and a message in error when the module cannot be loaded.
HostedModule loadModule (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error);

// The plug-in URI an LV2 bundle's manifest declares; empty when it declares none.
juce::String lv2PluginUri (const juce::File& bundle);

// Sets a hosted parameter from a value in natural units through the module's own
// text conversion, which is what a host's typed entry does.
bool setParameterFromText (juce::AudioProcessorParameter& parameter, const juce::String& naturalValue);

// A host keeps a VST3 module's own state bytes inside its own state, in the
// "IComponent" element of a "VST3PluginState" document; this is what the
// framework's hosting writes and reads. These convert between the two forms.
juce::MemoryBlock hostStateHolding (const juce::MemoryBlock& moduleState);
// False when the bytes are not such a host state.
bool moduleStateIn (const juce::MemoryBlock& hostState, juce::MemoryBlock& moduleState);

// Processes a whole multichannel signal in blocks of blockSize; returns the output.
// MIDI events, timed in samples from the start of the signal, go to their blocks.
juce::AudioBuffer<float> renderThrough (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                                        int blockSize, const juce::MidiBuffer& events = {});

} // namespace qorhost
