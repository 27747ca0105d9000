#pragma once

#include <juce_core/juce_core.h>

// A one-line progress bar on standard error, redrawn in place. It draws only
// when standard error is a terminal, so logs and pipes get no control
// characters; the line is wiped when the bar goes away.
class ProgressBar
{
public:
    ProgressBar (juce::String label, juce::int64 total);
    ~ProgressBar();

    void update (juce::int64 done);

private:
    juce::String label;
    juce::int64 total;
    bool enabled;
    int lastPercent = -1;

    JUCE_DECLARE_NON_COPYABLE (ProgressBar)
};
