#include "Interruption.h"

#include <csignal>

namespace
{
    volatile std::sig_atomic_t requested = 0;

    void onInterruption (int)
    {
        requested = 1;
    }
}

void watchForInterruption()
{
    struct sigaction action {};
    action.sa_handler = onInterruption;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
}

bool interruptionRequested() noexcept
{
    return requested != 0;
}
