#include "ProgressBar.h"

#include <cstdio>
#include <unistd.h>

ProgressBar::ProgressBar (juce::String labelToShow, juce::int64 totalAmount)
    : label (std::move (labelToShow)), total (juce::jmax ((juce::int64) 1, totalAmount)), enabled (isatty (STDERR_FILENO) != 0)
{
    update (0);
}

ProgressBar::~ProgressBar()
{
    if (enabled && lastPercent >= 0)
    {
        std::fputs ("\r\033[K", stderr);
        std::fflush (stderr);
    }
}

void ProgressBar::update (juce::int64 done)
{
    if (! enabled)
        return;

    const int percent = (int) juce::jlimit ((juce::int64) 0, (juce::int64) 100, done * 100 / total);

    if (percent == lastPercent)
        return;

    lastPercent = percent;
    constexpr int width = 30;
    const int filled = percent * width / 100;

    juce::String line;
    line << "\r" << label << " [" << juce::String::repeatedString ("#", filled)
         << juce::String::repeatedString ("-", width - filled) << "] " << juce::String (percent).paddedLeft (' ', 3) << "%";
    std::fputs (line.toRawUTF8(), stderr);
    std::fflush (stderr);
}
