// qor-ir: loads an impulse-response file into a product's processor as the
// editor's IR button does, and writes the state that results. The file is read
// by the framework's audio formats of the platform it runs on, so one file and
// one state can be compared across builds (WAV, AIFF, FLAC).
#include "core/PresetFiles.h"
#include "core/Processor.h"
#include "tools/common/CommandLine.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
int refuse (const juce::String& message)
{
    std::cerr << "qor-ir: " << message << "\n";
    return qortools::badInput;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    if (argc != 5)
    {
        std::cerr << "usage: qor-ir <product-id> <rate> <impulse-response file> <state out>\n";
        return qortools::badInput;
    }
    const juce::String id (argv[1]), rateText (argv[2]);
    if (id.isEmpty() || id.length() > 9 || ! id.containsOnly ("0123456789"))
        return refuse ("the product ID must be a whole number, not '" + id + "'");
    const int productId = id.getIntValue();
    if (! qorsuite::describeProduct (productId).traits.loadsImpulseResponse)
    {
        const auto loaders = qortools::productsWhere ([] (const qorsuite::ProductTraits& t) { return t.loadsImpulseResponse; });
        return refuse (qortools::productCalled (productId) + " loads no impulse response; only " + loaders.joinIntoString (", ")
                       + (loaders.size() == 1 ? " does" : " do"));
    }
    const auto rateValue = qortools::numberIn (rateText);
    if (! rateValue || *rateValue < 8000.0 || *rateValue > 384000.0)
        return refuse ("the rate must be 8000 to 384000 Hz, not '" + rateText + "'");
    const double rate = *rateValue;
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    qorsuite::Processor processor (productId);
    processor.prepareToPlay (rate, 512);
    if (! qorsuite::loadImpulseResponse (processor, cwd.getChildFile (argv[3])))
        return refuse ("cannot load " + juce::String (argv[3]) + " as an impulse response: "
                       + qorsuite::messages::impulseResponseFailed.text);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    if (! cwd.getChildFile (argv[4]).replaceWithData (state.getData(), state.getSize()))
    {
        std::cerr << "qor-ir: cannot write " << argv[4] << "\n";
        return qortools::failed;
    }
    std::cout << "loaded " << argv[3] << "; state " << (int) state.getSize() << " bytes\n";
    return 0;
}
