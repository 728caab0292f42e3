#include "editor/Editor.h"

#include "core/Processor.h"

namespace qorsuite
{

Editor::Editor (Processor& owner) : juce::GenericAudioProcessorEditor (owner) {}

} // namespace qorsuite
