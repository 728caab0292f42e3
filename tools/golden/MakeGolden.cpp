// qor-golden: writes the golden render of one product from its built module.
// scripts/golden.sh runs it for the products asked for; the host-level tests
// compare every built module with what it wrote.
#include "core/Catalog.h"
#include "tools/golden/Golden.h"
#include "tools/hosting/HostedModule.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
// Writes the usage text to standard error and returns 2, which sets usage mistakes apart from the
// exit code 1 that loading, rendering and writing failures return.
int usage()
{
    std::cerr << "usage: qor-golden --plugin <module.vst3> --product <id> --out <file.golden>\n"
                 "Renders the product's golden cases through the module and writes them to the file.\n";
    return 2;
}

// Takes the RMS over all kept points, both channels together, and returns 0 for an empty vector
// instead of dividing by zero; it feeds only the printed level.
double rmsOf (const std::vector<float>& points)
{
    double sum = 0.0;
    for (const auto v : points)
        sum += (double) v * v;
    return points.empty() ? 0.0 : std::sqrt (sum / (double) points.size());
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    juce::String plugin, out;
    int productId = -1;
    // Options are read in pairs, and a trailing lone argument is left for the argc check below to
    // reject; any other option name is a usage error at once.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]), value (argv[i + 1]);
        if (option == "--plugin") plugin = value;
        else if (option == "--out") out = value;
        else if (option == "--product" && value.containsOnly ("0123456789") && value.isNotEmpty()) productId = value.getIntValue();
        else return usage();
    }
    // An odd argc means the program name plus whole pairs; a product ID outside 0 to 99 is
    // refused.
    if (argc % 2 != 1 || plugin.isEmpty() || out.isEmpty() || productId < 0 || productId > 99)
        return usage();

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto descriptor = qorsuite::describeProduct (productId);
    qorgolden::Golden golden;
    golden.productId = productId;
    golden.cases = qorgolden::casesFor (productId);

    for (const auto& renderedCase : golden.cases)
    {
        // A fresh instance for every case, as the tests render them.
        juce::String error;
        auto hosted = qorhost::loadModule (cwd.getChildFile (plugin), qorgolden::sampleRate, qorgolden::blockSize, error);
        if (hosted.instance == nullptr)
        {
            std::cerr << "qor-golden: " << error << "\n";
            return 1;
        }
        // The module's name must be "Qor " followed by the catalogue name of the product, so that
        // one product's render is never filed under another's ID.
        if (hosted.instance->getName() != juce::String ("Qor ") + descriptor.name)
        {
            std::cerr << "qor-golden: " << plugin << " is \"" << hosted.instance->getName() << "\", not product " << productId << "\n";
            return 1;
        }
        auto points = qorgolden::renderCase (*hosted.instance, productId, renderedCase, error);
        if (points.empty())
        {
            std::cerr << "qor-golden: " << error << "\n";
            return 1;
        }
        std::cout << "product " << productId << ", " << renderedCase.describe() << ": RMS "
                  << juce::String (juce::Decibels::gainToDecibels ((float) rmsOf (points), -200.0f), 2) << " dBFS\n";
        golden.points.push_back (std::move (points));
    }

    // Case 1 is the one with a changed setting; if it agrees with the defaults within tolerance,
    // the setting made no difference, and that is only reported, so the file is still written.
    if (golden.points.size() > 1 && qorgolden::compare (golden.points[1], golden.points[0]).agrees)
        std::cout << "note: product " << productId << " sounds the same with " << golden.cases[1].describe()
                  << " as with its defaults (is its model still a placeholder?)\n";

    // The file is written only after every case has rendered, since each failure above returns
    // first.
    if (! qorgolden::writeGolden (cwd.getChildFile (out), golden, descriptor.name))
    {
        std::cerr << "qor-golden: cannot write " << out << "\n";
        return 1;
    }
    std::cout << "wrote " << out << "\n";
    return 0;
}
