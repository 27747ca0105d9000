#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
    // The framework's own message pump (its plug-in wrappers use it too); this
    // build has modal loops switched off, so the tests pump with it.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// Runs the message loop of the calling (message) thread for a while: timers,
// repaints requested by them, asynchronous updates.
inline void pumpMessages (double milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
