#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// The framework's own step of its dispatch loop (defined in its messaging code).
// The Win32 backend has the same function: it peeks and dispatches the thread's
// window messages, which also reaches a hosted module's own message window.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace qorhost
{

// Runs posted messages, timers and window events for a while. The framework's
// runDispatchLoopUntil needs modal loops, which the plug-in build leaves off.
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, milliseconds);
    do
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (2);
    } while (juce::Time::getMillisecondCounter() < end);
}

} // namespace qorhost
