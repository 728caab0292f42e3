// Crafted states restored through the framework's VST3 hosting, each in a
// fresh process: a crash, a hang or a runaway allocation then fails its own
// case instead of taking the test runner down.
#include "tests/core/HostileDocuments.h"
#include "tools/hosting/HostedModule.h"

#include "BuiltModules.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace
{
constexpr int unchanged = 0, changed = 3, notLoaded = 4;

const BuiltModule* builtModule (int productId)
{
    for (const auto& module : builtModules)
        if (module.productId == productId)
            return &module;
    return nullptr;
}

// Keeps a runaway child to 20 seconds and 1 GB more address space than it has.
void boundThisProcess()
{
    alarm (20);
    size_t pages = 0;
    std::ifstream ("/proc/self/statm") >> pages;
    const auto allowed = (rlim_t) pages * (rlim_t) sysconf (_SC_PAGESIZE) + ((rlim_t) 1 << 30);
    const rlimit limit { allowed, allowed };
    setrlimit (RLIMIT_AS, &limit);
}

// In the child: a fresh instance with its first control moved; the exit
// status tells whether restoring the document changed the module's state.
[[noreturn]] void restoreInFreshInstance (const BuiltModule& module, const juce::MemoryBlock& document)
{
    boundThisProcess();
    juce::String error;
    auto hosted = qorhost::loadModule (juce::File (module.bundlePath), 48000.0, 256, error);
    if (hosted.instance == nullptr)
        std::_Exit (notLoaded);
    hosted.instance->getParameters()[0]->setValueNotifyingHost (0.37f);
    juce::MemoryBlock before, after;
    hosted.instance->getStateInformation (before);
    const auto hostState = qorhost::hostStateHolding (document);
    hosted.instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
    hosted.instance->getStateInformation (after);
    std::_Exit (after == before ? unchanged : changed);
}
} // namespace

TEST (HostileStateInFreshProcess, EachDocumentLoadsWithoutEffect)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    for (const int productId : { 25, 53 })
    {
        const auto* module = builtModule (productId);
        if (module == nullptr)
            continue;
        SCOPED_TRACE (module->bundlePath);

        // The plain document they are built on does change the module, so an
        // unchanged state below is the guard's doing, not a blind harness.
        const qortest::DocumentParts parts (productId);
        EXPECT_EXIT (restoreInFreshInstance (*module, qortest::wrapState (parts.document())), ::testing::ExitedWithCode (changed), "");

        for (const auto& document : qortest::hostileDocuments (productId))
            EXPECT_EXIT (restoreInFreshInstance (*module, document.bytes), ::testing::ExitedWithCode (unchanged), "") << document.name;
    }
}
