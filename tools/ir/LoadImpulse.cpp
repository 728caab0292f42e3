// qor-ir: loads an impulse-response file into a product's processor as the
// editor's IR button does, and writes the state that results. The file is read
// by the framework's audio formats of the platform it runs on, so one file and
// one state can be compared across builds (WAV, AIFF, FLAC).
#include "core/PresetFiles.h"
#include "core/Processor.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    if (argc != 5)
    {
        std::cout << "usage: qor-ir <product-id> <rate> <impulse-response file> <state out>\n";
        return 2;
    }
    const juce::String id (argv[1]), rateText (argv[2]);
    const double rate = rateText.getDoubleValue();
    if (! id.containsOnly ("0123456789") || id.isEmpty() || ! (rate >= 8000.0 && rate <= 384000.0))
    {
        std::cerr << "the product ID must be a whole number and the rate 8000 to 384000 Hz\n";
        return 2;
    }
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    qorsuite::Processor processor (id.getIntValue());
    processor.prepareToPlay (rate, 512);
    if (! qorsuite::loadImpulseResponse (processor, cwd.getChildFile (argv[3])))
    {
        std::cerr << "cannot load " << argv[3] << " as an impulse response\n";
        return 1;
    }
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    if (! cwd.getChildFile (argv[4]).replaceWithData (state.getData(), state.getSize()))
    {
        std::cerr << "cannot write " << argv[4] << "\n";
        return 1;
    }
    std::cout << "loaded " << argv[3] << "; state " << (int) state.getSize() << " bytes\n";
    return 0;
}
