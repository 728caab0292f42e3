/*
 * Checks what a Processor built from a product id reports to a host: name, tail length, MIDI
 * flags, buses, programs, accepted channel layouts and parameters. Each test builds fresh
 * processors and compares them with a literal table or with qorsuite::describeProduct, so the
 * catalogue descriptor is the reference the parameter list must follow. The parameter checks rely
 * on the descriptor rows coming first, in row order, with one bypass parameter appended last.
 */
#include "core/Catalog.h"
#include "core/ParameterLayout.h"
#include "core/Processor.h"

#include <gtest/gtest.h>

#include <cstring>

using qorsuite::Processor;

namespace
{
// Builds one output bus and, unless hasInput is false, one input bus; with hasInput false the in
// argument goes unused, modelling a product with no audio input.
juce::AudioProcessor::BusesLayout layout (juce::AudioChannelSet in, juce::AudioChannelSet out, bool hasInput = true)
{
    juce::AudioProcessor::BusesLayout l;
    if (hasInput)
        l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}
} // namespace

TEST (ProcessorIdentity, FollowsTheProductId)
{
    struct Case
    {
        int id;
        const char* name;
        double tail;
        bool midi;
        int inputBuses;
        int catalogRows;
    };
    // catalogRows is the descriptor's row count, so the parameter total checked below is that plus
    // one. Ids 0 and 1 share a name; id 63, like 55, takes MIDI, has no input bus and a 10 s tail,
    // but has no catalogue rows.
    const Case cases[] {
        { 25, "Qor Coil Mantle", 0.0, false, 1, 5 },
        { 0, "Qor Dynamics / EQ", 0.0, false, 1, 0 },
        { 1, "Qor Dynamics / EQ", 0.0, false, 1, 0 },
        { 63, "Qor Unknown Instrument", 10.0, true, 0, 0 },
        { 31, "Qor Vault Amber", 30.0, false, 1, 7 },
        { 40, "Qor Halo Aurora", 30.0, false, 1, 7 },
        { 41, "Qor Choir Weave", 0.0, false, 1, 6 },
        { 54, "Qor Low Anvil", 0.0, false, 1, 6 },
        { 55, "Qor Regent Poly", 10.0, true, 0, 15 },
    };
    for (const auto& c : cases)
    {
        Processor p (c.id);
        EXPECT_EQ (p.getName(), c.name) << c.id;
        EXPECT_EQ (p.getTailLengthSeconds(), c.tail) << c.id;
        EXPECT_EQ (p.acceptsMidi(), c.midi) << c.id;
        EXPECT_FALSE (p.producesMidi()) << c.id;
        EXPECT_EQ (p.getBusCount (true), c.inputBuses) << c.id;
        // ASSERT rather than EXPECT because the getBus (false, 0) calls below dereference the
        // output bus.
        ASSERT_EQ (p.getBusCount (false), 1) << c.id;
        EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
        EXPECT_EQ (p.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
        if (c.inputBuses > 0)
        {
            EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
        }
        // Rows plus bypass: for id 25 that is 5 + 1 = 6, the six names listed in the Coil Mantle
        // test.
        ASSERT_EQ (p.getParameters().size(), c.catalogRows + 1) << c.id;
        // The bypass handed to the host must be the very parameter the state holds under "bypass".
        EXPECT_EQ (p.getBypassParameter(), p.getParameterState().getParameter ("bypass"));
        EXPECT_TRUE (p.hasEditor());
    }
}

TEST (ProcessorIdentity, OneProgramThatNeverChanges)
{
    Processor p (25);
    EXPECT_EQ (p.getNumPrograms(), 1);
    // Only program 0 exists: selecting 3 is ignored, every index, even the nonexistent 5, reads
    // "Default", and renaming changes nothing.
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (5), "Default");
    p.changeProgramName (0, "Mine");
    EXPECT_EQ (p.getProgramName (0), "Default");
}

TEST (ProcessorIdentity, BusLayouts)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto quad = juce::AudioChannelSet::quadraphonic();
    struct Case
    {
        int id;
        juce::AudioProcessor::BusesLayout layout;
        bool supported;
    };
    // Product 25 accepts matching mono or stereo input and output, and refuses mismatched pairs,
    // quad and a missing input; product 55 has no input bus and accepts mono or stereo output but
    // not quad.
    const Case cases[] {
        { 25, layout (stereo, stereo), true },
        { 25, layout (mono, mono), true },
        { 25, layout (stereo, mono), false },
        { 25, layout (mono, stereo), false },
        { 25, layout (quad, quad), false },
        { 25, layout ({}, stereo, false), false },
        { 55, layout ({}, mono, false), true },
        { 55, layout ({}, stereo, false), true },
        { 55, layout ({}, quad, false), false },
    };
    for (const auto& c : cases)
    {
        Processor p (c.id);
        EXPECT_EQ (p.checkBusesLayoutSupported (c.layout), c.supported)
            << c.id << " in " << (c.layout.inputBuses.isEmpty() ? "none" : c.layout.inputBuses[0].getDescription())
            << " out " << c.layout.outputBuses[0].getDescription();
    }
}

TEST (ParameterLayout, EveryProductMapsItsRowsInOrderWithTheRightSkew)
{
    // The range includes -1 and 64, beyond the ids in the identity table, so even those must give
    // exactly the parameters describeProduct lists for them.
    for (int id = -1; id <= 64; ++id)
    {
        const auto descriptor = qorsuite::describeProduct (id);
        Processor p (id);
        const auto& parameters = p.getParameters();
        ASSERT_EQ (parameters.size(), descriptor.count + 1) << id;

        for (int i = 0; i < descriptor.count; ++i)
        {
            const auto& row = descriptor.rows[i];
            auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (parameters[i]);
            ASSERT_NE (parameter, nullptr) << id << " row " << i;
            EXPECT_EQ (parameter->getParameterID(), row.id) << id;
            EXPECT_EQ (parameter->getVersionHint(), 1);
            EXPECT_EQ (parameter->getName (100), row.name) << id;
            const auto& range = parameter->getNormalisableRange();
            EXPECT_EQ (range.start, row.min) << id << " " << row.id;
            EXPECT_EQ (range.end, row.max) << id << " " << row.id;
            EXPECT_EQ (range.interval, 0.001f);
            EXPECT_FALSE (range.symmetricSkew);
            // Rows in Hz or ms get skew 0.45, which in a JUCE range gives more of the travel to
            // low values; every other unit stays linear at 1.0.
            const bool skewed = std::strcmp (row.units, "Hz") == 0 || std::strcmp (row.units, "ms") == 0;
            EXPECT_EQ (range.skew, skewed ? 0.45f : 1.0f) << id << " " << row.id << " [" << row.units << "]";
            // The framework snaps the default to the 0.001 grid in single precision.
            EXPECT_NEAR (parameter->get(), row.defaultValue, std::max (0.0005f, std::abs (row.defaultValue) * 1e-6f)) << id << " " << row.id;
            EXPECT_EQ (parameter->getLabel(), "");
            EXPECT_TRUE (parameter->isAutomatable());
            EXPECT_FALSE (parameter->isMetaParameter());
        }

        // The final parameter must be a boolean bypass that starts off.
        auto* bypass = dynamic_cast<juce::AudioParameterBool*> (parameters.getLast());
        ASSERT_NE (bypass, nullptr) << id;
        EXPECT_EQ (bypass->getParameterID(), "bypass");
        EXPECT_EQ (bypass->getName (100), "Bypass");
        EXPECT_FALSE (bypass->get());
    }
}

TEST (ParameterLayout, CoilMantleShowsItsFiveControlsThenBypass)
{
    Processor p (25);
    juce::StringArray names;
    for (auto* parameter : p.getParameters())
        names.add (parameter->getName (100));
    EXPECT_EQ (names.joinIntoString (", "), "Drive, Low emphasis, Damping, Output, Mix, Bypass");
    // Three decimals from the 0.001 step.
    EXPECT_EQ (p.getParameterState().getParameter ("drive")->getCurrentValueAsText(), "6.000");
}
