// The LV2 bundle of every built product, loaded through the framework's LV2
// hosting: the same identity, parameters, latency, sound and state as its VST3 module.
#include "core/Catalog.h"
#include "core/Processor.h"
#include "tools/golden/Golden.h"
#include "tools/hosting/HostedModule.h"
#include "tools/hosting/MessagePump.h"

#include "BuiltModules.h"

#include <gtest/gtest.h>

namespace
{
// Loads the LV2 bundle of each built product through the framework's hosting and checks it against
// the product's catalog record and its VST3 module: name, vendor, URI and bundle file name,
// parameter names and ranges, buses, latency, rendered sound, and a state round trip. The fixture
// gets one built module per test from the parameterised suite, reads its catalog descriptor once,
// and hands out fresh hosted instances through load(). The hosting only reports latency, restored
// values and parameter changes after a block has been processed. So the tests that check these
// prepare the instance and run one silent block first.
constexpr double rate = qorgolden::sampleRate;
constexpr int blockSize = qorgolden::blockSize;

// Names each instantiation by its product ID, so product 7 shows in the test list as "Product7".
std::string productName (const ::testing::TestParamInfo<BuiltModule>& info)
{
    return "Product" + std::to_string (info.param.productId);
}

// Pads the ID to two digits: product 5 gives a URI ending in "Qv05", and product 53 gives one
// ending in "Qv53".
juce::String expectedUri (int productId)
{
    return juce::String ("urn:qor-audio:lv2:Qv") + juce::String (productId).paddedLeft ('0', 2);
}

// The LV2 hosting names a parameter by its URI: the plug-in's URI, ":" and the parameter's ID.
juce::AudioProcessorParameter* parameterWithId (juce::AudioPluginInstance& instance, const juce::String& id)
{
    // Only hosted parameters carry an ID, so the others are skipped. Matching on ":" plus the ID
    // keeps "drive" from matching a URI that ends in ":overdrive".
    for (auto* parameter : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID().endsWith (":" + id))
                return parameter;
    return nullptr;
}

// Each test gets one built module, and productId, bundle and descriptor are all read from it
// before the test body runs.
struct Lv2Module : ::testing::TestWithParam<BuiltModule>
{
    int productId = GetParam().productId;
    juce::File bundle { GetParam().bundlePath };
    qorsuite::ProductDescriptor descriptor = qorsuite::describeProduct (productId);

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only return from a void
    // function. Callers assert on the instance themselves before they use it.
    qorhost::HostedModule load()
    {
        juce::String error;
        auto hosted = qorhost::loadModule (bundle, rate, blockSize, error);
        EXPECT_NE (hosted.instance, nullptr) << error;
        return hosted;
    }

    // Finds the VST3 module built for the same product. It returns an empty File when there is
    // none, which the sound test reports through exists().
    juce::File vst3Bundle() const
    {
        for (const auto& module : builtModules)
            if (module.productId == productId)
                return juce::File (module.bundlePath);
        return {};
    }
};
} // namespace

TEST_P (Lv2Module, IdentityComesFromTheCatalog)
{
    const auto hosted = load();
    ASSERT_NE (hosted.instance, nullptr);
    const auto& d = hosted.description;
    EXPECT_EQ (d.pluginFormatName, "LV2");
    EXPECT_EQ (d.name, juce::String ("Qor ") + descriptor.name);
    EXPECT_EQ (hosted.instance->getName(), d.name);
    EXPECT_EQ (d.manufacturerName, "Qor Audio");
    EXPECT_EQ (d.isInstrument, descriptor.traits.instrument);
    // The URI carries the product's code and nothing that changes between versions.
    EXPECT_EQ (d.fileOrIdentifier, expectedUri (productId));
    EXPECT_EQ (qorhost::lv2PluginUri (bundle), expectedUri (productId));
    // Each of the nine characters that file systems refuse is replaced by "-", so a name "A/B"
    // expects a bundle called "A-B.lv2".
    EXPECT_EQ (bundle.getFileName(), d.name.replaceCharacters ("/\\:*?\"<>|", "---------") + ".lv2");
    EXPECT_EQ (hosted.instance->acceptsMidi(), descriptor.traits.instrument);
}

TEST_P (Lv2Module, ParametersAreTheCatalogRows)
{
    auto hosted = load();
    ASSERT_NE (hosted.instance, nullptr);
    // Parameters are looked up by ID rather than by index, so the order in which the LV2 hosting
    // lists them does not matter here.
    for (int i = 0; i < descriptor.count; ++i)
    {
        const auto& row = descriptor.rows[i];
        SCOPED_TRACE (row.id);
        auto* parameter = parameterWithId (*hosted.instance, row.id);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getName (100), row.name);
        // The LV2 hosting shows values in the parameter's own units.
        EXPECT_FLOAT_EQ (parameter->getText (0.0f, 100).getFloatValue(), row.min);
        EXPECT_FLOAT_EQ (parameter->getText (1.0f, 100).getFloatValue(), row.max);
        // The tolerance is the larger of 0.0015 and a millionth of the default. A default of 0.5
        // allows 0.0015, and a default of 18000 allows 0.018.
        EXPECT_NEAR (parameter->getText (parameter->getDefaultValue(), 100).getFloatValue(), row.defaultValue,
                     std::max (0.0015f, std::abs (row.defaultValue) * 1e-6f));
    }
    auto* bypass = hosted.instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr) << "the host's bypass drives the plug-in's own";
    // A default of 0 means a freshly loaded instance starts unbypassed.
    EXPECT_EQ (bypass->getDefaultValue(), 0.0f);
}

TEST_P (Lv2Module, BusesAndLatencyMatchTheVst3)
{
    auto hosted = load();
    ASSERT_NE (hosted.instance, nullptr);
    auto& plugin = *hosted.instance;
    EXPECT_EQ (plugin.getTotalNumOutputChannels(), 2);
    // Instruments take no audio input, effects take a stereo pair, and every product outputs
    // stereo.
    EXPECT_EQ (plugin.getTotalNumInputChannels(), descriptor.traits.instrument ? 0 : 2);

    // An in-process Processor of the same product supplies the latency that the product itself
    // reports, as the reference for the LV2 value.
    qorsuite::Processor reference (productId);
    reference.prepareToPlay (rate, blockSize);
    // An LV2 plug-in reports its latency on a port the host reads after each block.
    plugin.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (block, midi);
    EXPECT_EQ (plugin.getLatencySamples(), reference.getLatencySamples());
    plugin.releaseResources();
}

TEST_P (Lv2Module, SoundsExactlyAsTheVst3)
{
    const auto vst3 = vst3Bundle();
    ASSERT_TRUE (vst3.exists()) << "no VST3 module of product " << productId;
    // Each case, the defaults first and then the product's one setting, gets fresh LV2 and VST3
    // instances, so one case's state cannot carry into the next.
    for (const auto& renderedCase : qorgolden::casesFor (productId))
    {
        SCOPED_TRACE (renderedCase.describe().toStdString());
        juce::String error;
        auto lv2 = load();
        auto reference = qorhost::loadModule (vst3, rate, blockSize, error);
        ASSERT_NE (lv2.instance, nullptr);
        ASSERT_NE (reference.instance, nullptr) << error;
        const auto fromLv2 = qorgolden::renderWhole (*lv2.instance, productId, renderedCase, error);
        const auto fromVst3 = qorgolden::renderWhole (*reference.instance, productId, renderedCase, error);
        ASSERT_EQ (fromLv2.getNumSamples(), qorgolden::renderFrames) << error;
        ASSERT_EQ (fromVst3.getNumSamples(), qorgolden::renderFrames) << error;
        // Counts the samples that are not exactly equal across both channels. Even one differing
        // sample fails the case, and the count appears in the message.
        int differing = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < qorgolden::renderFrames; ++i)
                differing += fromLv2.getSample (c, i) != fromVst3.getSample (c, i) ? 1 : 0;
        EXPECT_EQ (differing, 0) << "samples that differ between the LV2 and the VST3 render";
    }
}

TEST_P (Lv2Module, StateSavedByOneInstanceRestoresInAnother)
{
    auto first = load();
    ASSERT_NE (first.instance, nullptr);
    // The instance is prepared before its values are set, because the changes only reach the
    // plug-in with a processed block.
    first.instance->prepareToPlay (rate, blockSize);
    // Values on the parameters' 0.001 grid, so that what the host shows is what the plug-in keeps.
    const auto set = [this] (juce::AudioPluginInstance& instance)
    {
        for (int i = 0; i < descriptor.count; ++i)
        {
            const auto& row = descriptor.rows[i];
            // Spreads the rows from 0.15 to just under 0.85 of their range. With five rows, the
            // third (i = 2) lands at 0.43, so a 0 to 30 dB row is set to 12.9.
            const double position = 0.15 + 0.7 * i / descriptor.count;
            const auto value = std::round ((row.min + (row.max - row.min) * position) * 1000.0) / 1000.0;
            // A failed ASSERT here returns from the lambda only and the test goes on. The text is
            // written with three decimals to match the rounding above.
            ASSERT_TRUE (qorhost::setParameterFromText (*parameterWithId (instance, row.id), juce::String (value, 3)));
        }
    };
    set (*first.instance);
    // LV2 hands parameter changes to the plug-in with the next block.
    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    juce::MidiBuffer midi;
    first.instance->processBlock (block, midi);
    juce::MemoryBlock state;
    first.instance->getStateInformation (state);
    first.instance->releaseResources();
    // An empty state would make the restore below pass without proving anything.
    ASSERT_GT (state.getSize(), 0u);

    auto second = load();
    ASSERT_NE (second.instance, nullptr);
    second.instance->setStateInformation (state.getData(), (int) state.getSize());
    // The hosting learns the restored values from the plug-in's next block.
    second.instance->prepareToPlay (rate, blockSize);
    block.clear();
    second.instance->processBlock (block, midi);
    // Compares the values the two instances show, within 1e-4, which is well inside the 0.001 grid
    // the values were set on.
    for (int i = 0; i < descriptor.count; ++i)
    {
        const auto* id = descriptor.rows[i].id;
        EXPECT_NEAR (parameterWithId (*second.instance, id)->getCurrentValueAsText().getDoubleValue(),
                     parameterWithId (*first.instance, id)->getCurrentValueAsText().getDoubleValue(), 1.0e-4) << id;
    }

    // The restored instance sounds like one given the same settings.
    auto direct = load();
    ASSERT_NE (direct.instance, nullptr);
    const auto input = qorgolden::testSignal();
    const auto events = descriptor.traits.instrument ? qorgolden::testNotes() : juce::MidiBuffer();
    // The direct instance is prepared before its settings are made, and the restored one is
    // prepared again, so both render from a freshly prepared start.
    direct.instance->prepareToPlay (rate, blockSize);
    set (*direct.instance);
    second.instance->prepareToPlay (rate, blockSize);
    const auto expected = qorhost::renderThrough (*direct.instance, input, blockSize, events);
    const auto restored = qorhost::renderThrough (*second.instance, input, blockSize, events);
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (expected.getSample (c, i) - restored.getSample (c, i)));
    // Any difference at all fails: restoring must reproduce the sound exactly, not approximately.
    EXPECT_EQ (worst, 0.0f);
}

// Keeps gtest from failing the run when no LV2 module was built and the suite has no instances.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST (Lv2Module);
INSTANTIATE_TEST_SUITE_P (Modules, Lv2Module, ::testing::ValuesIn (builtLv2Modules), productName);
