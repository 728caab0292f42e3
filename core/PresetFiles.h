#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace qorsuite
{

class Processor;

// What a file dialog was opened for.
enum class FileAction
{
    LoadPreset = 0,
    SavePreset = 1,
    LoadImpulseResponse = 2
};

// A short warning for the user: title and one sentence.
struct UserMessage
{
    const char* title;
    const char* text;
};

namespace messages
{
constexpr UserMessage saveFailed { "Save failed", "Cannot write this preset." };
constexpr UserMessage wrongPreset { "Wrong preset", "Choose a preset for this Qor product." };
constexpr UserMessage impulseResponseFailed { "IR load failed", "Choose a valid WAV, AIFF or FLAC impulse response." };
} // namespace messages

constexpr const char* presetExtension = ".qorpreset";

using MessageSink = std::function<void (const UserMessage&)>;

// The framework's asynchronous warning box, not tied to any component.
void showWarningBox (const UserMessage& message);

// Writes the saved state to the file, with its extension replaced by ".qorpreset".
// Returns false when the file cannot be written.
bool savePreset (Processor& processor, const juce::File& chosen);

enum class LoadResult
{
    Loaded,
    Unreadable, // nothing is said: the dialog already showed what exists
    WrongPreset
};

LoadResult loadPreset (Processor& processor, const juce::File& chosen);

// Converts an audio file to the cabinet response at the processor's rate and installs it.
bool loadImpulseResponse (Processor& processor, const juce::File& chosen);

// Every catalog parameter back to its default, each with its own gesture; bypass stays.
void resetToDefaults (Processor& processor);

// Performs what a file dialog was opened for once the user has chosen. Holds the
// editor weakly: once the window is gone, a late result does nothing.
class FileResultHandler
{
public:
    FileResultHandler (juce::AudioProcessorEditor& editor, FileAction action, MessageSink sink = showWarningBox);

    void operator() (const juce::File& chosen) const;
    void operator() (const juce::FileChooser& chooser) const { (*this) (chooser.getResult()); }

private:
    juce::Component::SafePointer<juce::AudioProcessorEditor> editor;
    FileAction action;
    MessageSink sink;
};

} // namespace qorsuite
