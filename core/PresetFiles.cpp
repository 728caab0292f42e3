/*
 * Carries out what the editor's file dialogs ask for: saving and loading preset state through the
 * processor's own state methods, turning an audio file into a cabinet response, and putting
 * parameters back to their defaults. A FileResultHandler is built with an editor and an action,
 * and is then called back with the chosen file. It finds the processor through the editor, runs
 * the matching function and passes any failure message to its sink. An impulse file is cut to
 * 65536 frames, its first one or two channels are averaged, and it is linearly resampled to the
 * processor's current rate before being handed to replaceCabinetResponse.
 */
#include "core/PresetFiles.h"

#include "core/Processor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace qorsuite
{

namespace
{
// Longer files are not refused: only their first this-many frames are read.
constexpr int64_t longestImpulseFile = 65536;

// Beyond these a header is lying or the file is not meant as a response.
constexpr double lowestFileRate = 1000.0;
constexpr double highestFileRate = 768000.0;
// More channels than this refuses the file, even though only the first two are ever read.
constexpr unsigned mostFileChannels = 64;

// Uncompressed files must hold the frames we read; the reader would quietly
// pad a cut-off file with silence. Only those frames count: a long file may
// overstate its length (a recorder's streaming size, say) and still serve.
bool holdsFramesRead (const juce::AudioFormatReader& reader, const juce::File& file, int64_t framesRead)
{
    const auto format = reader.getFormatName();
    const bool wav = format.containsIgnoreCase ("WAV"), aiff = format.containsIgnoreCase ("AIFF");
    // Other formats, such as FLAC, are compressed, so their byte size says nothing about the frame
    // count.
    if (! wav && ! aiff)
        return true;
    // The smallest header each container can have; a larger one only makes this lenient.
    const int64_t shortestHeader = wav ? 44 : 54;
    // Bits round up to whole bytes: a stereo 24-bit file gives 2 * 3 = 6 bytes per frame, so 1000
    // frames need a WAV of at least 44 + 6000 bytes.
    const auto bytesPerFrame = (int64_t) reader.numChannels * (int64_t) ((reader.bitsPerSample + 7) / 8);
    return file.getSize() - shortestHeader >= framesRead * bytesPerFrame;
}
} // namespace

void showWarningBox (const UserMessage& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, message.title, message.text);
}

bool savePreset (Processor& processor, const juce::File& chosen)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto target = chosen.withFileExtension (presetExtension);
    // withFileExtension replaces whatever extension was typed; a failed write returns false, and
    // the handler reports it.
    return target.replaceWithData (state.getData(), state.getSize());
}

LoadResult loadPreset (Processor& processor, const juce::File& chosen)
{
    juce::MemoryBlock data;
    if (! chosen.existsAsFile() || ! chosen.loadFileAsData (data))
        return LoadResult::Unreadable;

    // Stricter than host state: a preset must say which product it belongs to.
    const auto xml = Processor::readStateDocument (data.getData(), (int) juce::jmin (data.getSize(), (size_t) std::numeric_limits<int>::max()));
    // A foreign document, another tag or a product id that differs is refused before any state is
    // applied, so the current settings stay untouched.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("QorState")
        || xml->getIntAttribute ("product", 0) != processor.getProductId())
        return LoadResult::WrongPreset;

    processor.setStateInformation (data.getData(), (int) data.getSize());
    return LoadResult::Loaded;
}

bool loadImpulseResponse (Processor& processor, const juce::File& chosen)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (chosen));
    if (reader == nullptr)
        return false;

    const double fileRate = reader->sampleRate;
    const double processorRate = processor.getProcessingRate();
    // Written as a negated range so that a NaN rate, which fails every comparison, is refused too.
    if (! (fileRate >= lowestFileRate && fileRate <= highestFileRate) || reader->numChannels > mostFileChannels)
        return false;

    const int64_t n = juce::jmin ((int64_t) reader->lengthInSamples, longestImpulseFile);
    const int channels = (int) juce::jmin (reader->numChannels, 2u);
    // n is below 1 only for an empty file.
    if (n < 1 || channels < 1 || ! holdsFramesRead (*reader, chosen, n))
        return false;

    juce::AudioBuffer<float> file (channels, (int) n);
    // Cleared first so that any frame the reader does not fill stays silent rather than
    // uninitialised.
    file.clear();
    if (! reader->read (&file, 0, (int) n, 0, true, channels > 1))
        return false;

    // The integer part of the converted length, then cut to the longest response.
    const double exactCount = (double) n * processorRate / fileRate;
    if (! (exactCount >= 1.0))
        return false;
    const int count = exactCount >= (double) maxImpulseResponseLength ? maxImpulseResponseLength : (int) exactCount;

    std::vector<float> response ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        // Position of output sample i in file frames: at 44100 into 48000, i = 10 gives p =
        // 9.1875, so i0 = 9, i1 = 10 and f = 0.1875. Past the last frame both indices clamp to it,
        // so the weights still sum to that one sample.
        const double p = (double) i * fileRate / processorRate;
        const auto whole = (int64_t) p;
        const int64_t i0 = juce::jmin (whole, n - 1);
        const int64_t i1 = whole < n - 1 ? i0 + 1 : n - 1;
        const auto f = (float) (p - (double) i0);
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += file.getSample (c, (int) i0) * (1.0f - f) + file.getSample (c, (int) i1) * f;
        // The channels are averaged; a non-finite sum becomes silence instead of reaching the
        // engine.
        response[(size_t) i] = std::isfinite (sum) ? sum / (float) channels : 0.0f;
    }

    // The response is already at the processor's rate, and that rate is stored with it so a later
    // prepareToPlay can resample it again.
    processor.replaceCabinetResponse (std::move (response), processorRate, chosen.getFileName());
    return true;
}

void resetToDefaults (Processor& processor)
{
    const auto& descriptor = processor.getDescriptor();
    auto& state = processor.getParameterState();
    for (int i = 0; i < descriptor.count; ++i)
    {
        auto* parameter = state.getParameter (descriptor.rows[i].id);
        // Each parameter gets its own begin and end gesture around the change, so the host sees
        // one complete edit per parameter.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
        parameter->endChangeGesture();
    }
}

FileResultHandler::FileResultHandler (juce::AudioProcessorEditor& owner, FileAction chosenAction, MessageSink messageSink)
    : editor (&owner), action (chosenAction), sink (std::move (messageSink))
{
}

void FileResultHandler::operator() (const juce::File& chosen) const
{
    // The SafePointer reads as null once the editor is deleted, and an empty File is what a
    // cancelled dialog returns.
    if (editor == nullptr || chosen == juce::File())
        return;

    // The editor may belong to some other AudioProcessor; in that case nothing happens.
    auto* processor = dynamic_cast<Processor*> (editor->getAudioProcessor());
    if (processor == nullptr)
        return;

    switch (action)
    {
        case FileAction::SavePreset:
            if (! savePreset (*processor, chosen))
                sink (messages::saveFailed);
            break;
        case FileAction::LoadPreset:
            // Unreadable stays silent; only a file that is not a preset for this product gets a
            // message.
            if (loadPreset (*processor, chosen) == LoadResult::WrongPreset)
                sink (messages::wrongPreset);
            break;
        case FileAction::LoadImpulseResponse:
            // Products without the impulse-response trait ignore this action without any message.
            if (processor->getDescriptor().traits.loadsImpulseResponse && ! loadImpulseResponse (*processor, chosen))
                sink (messages::impulseResponseFailed);
            break;
    }
}

} // namespace qorsuite
