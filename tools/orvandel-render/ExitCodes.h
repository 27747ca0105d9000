#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// The program's exit status, one value per kind of problem, so that scripts
// can tell a typo on the command line from a bad file.
namespace ExitCodes
{
    constexpr int success = 0;
    constexpr int badArguments = 1;   // unknown option, missing or out-of-range value
    constexpr int badInput = 2;       // INPUT missing, unreadable, not audio, too many channels
    constexpr int badOutput = 3;      // OUTPUT (or a state file to save) cannot or may not be written
    constexpr int badState = 4;       // --state or --preset file missing, or not a saved Orvandel state or preset
    constexpr int interrupted = 130;  // stopped by SIGINT or SIGTERM; nothing written
}

// Ends the current command: ConsoleApplication catches the failure, prints the
// message on standard error and returns the code from main. Everything on the
// way out is unwound, so temporary files are removed by their owners.
[[noreturn]] inline void failWith (int exitCode, const juce::String& message)
{
    juce::ConsoleApplication::fail ("orvandel-render: " + message, exitCode);
    std::abort();   // not reached: fail() always throws
}
