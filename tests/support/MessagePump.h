#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
    // The framework's own message pump (its plug-in wrappers use it too); this
    // build has modal loops switched off, so the tests pump with it.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// Runs the message loop of the calling (message) thread until `done` holds or
// the time is up: timers, repaints requested by them, asynchronous updates.
// Returns whether `done` held.
template <typename Predicate>
bool pumpUntil (Predicate done, double timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

// Runs the message loop for a while.
inline void pumpMessages (double milliseconds)
{
    pumpUntil ([] { return false; }, milliseconds);
}
