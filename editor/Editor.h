#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qorsuite
{

class Processor;

// Interim window: the framework's generic parameter editor until the panel lands.
class Editor : public juce::GenericAudioProcessorEditor
{
public:
    explicit Editor (Processor& owner);
};

} // namespace qorsuite
