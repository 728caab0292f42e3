// Each module compiles only this file with its own product ID, so it stays free
// of the framework's headers: the processor is built in the shared code.
namespace juce
{
class AudioProcessor;
}

namespace qorsuite
{
juce::AudioProcessor* createProcessor (int productId);
}

// The framework's wrappers call this to make the plug-in. (Its calling-convention
// macro is empty on every 64-bit target we build.)
juce::AudioProcessor* createPluginFilter();
juce::AudioProcessor* createPluginFilter()
{
    return qorsuite::createProcessor (QOR_PRODUCT_ID);
}

#ifdef QOR_MODULE_CODE
// A module on the shared VST3 wrapper of its kind hands the wrapper its identity here.
#include "core/ModuleIdentity.h"

extern "C" const char qorModuleName[] = QOR_MODULE_NAME;
extern "C" const unsigned int qorModulePluginCode = QOR_MODULE_CODE;
#endif
