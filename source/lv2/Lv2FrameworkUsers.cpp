#include "Lv2FrameworkUsers.h"

#include <juce_events/juce_events.h>

#include <mutex>

namespace
{
    std::mutex usersLock;
    int numUsers = 0;
}

Lv2FrameworkUsers::Lv2FrameworkUsers()
{
    const std::lock_guard<std::mutex> lock (usersLock);
    ++numUsers;
}

Lv2FrameworkUsers::~Lv2FrameworkUsers()
{
    const std::lock_guard<std::mutex> lock (usersLock);

    if (--numUsers == 0)
        juce::DeletedAtShutdown::deleteAll();
}
