#include "core/Processor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new qorsuite::Processor (QOR_PRODUCT_ID);
}
