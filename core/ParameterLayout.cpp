/*
 * Builds a product's host parameter list from its catalog rows: one float parameter per row, in
 * row order, then a bypass switch that starts off. Rows in Hz or ms get frequencyAndTimeSkew. All
 * other rows stay linear, all with a 0.001 interval.
 */
#include "core/ParameterLayout.h"

#include "core/Catalog.h"

#include <cstring>

namespace qorsuite
{

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (int32_t productId)
{
    const auto descriptor = describeProduct (productId);
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int i = 0; i < descriptor.count; ++i)
    {
        const auto& row = descriptor.rows[i];
        // An exact unit match: "s" decay rows and "cent" rows stay linear.
        const bool skewed = std::strcmp (row.units, "Hz") == 0 || std::strcmp (row.units, "ms") == 0;
        const juce::NormalisableRange<float> range (row.min, row.max, 0.001f, skewed ? frequencyAndTimeSkew : 1.0f, false);
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { row.id, 1 }, row.name, range, row.defaultValue));
    }

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false));
    return layout;
}

} // namespace qorsuite
