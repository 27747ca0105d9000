#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

// Stacked spectrograms of signals of equal length, sharing one time axis, one
// log-frequency axis (labelled in Hz on every panel) and one dB colour scale
// with its legend at the side.
struct SpectrogramPicture
{
    struct Panel
    {
        juce::String title;     // "Dry", "Alpha", ...
        juce::String caption;   // a few words after the title
        juce::AudioBuffer<float> signal;   // all channels are averaged
    };

    struct Marker
    {
        double seconds;
        juce::String label;     // drawn at the top of the first panel, e.g. a note name
    };

    juce::String heading, subheading;   // both empty: a strip with no heading area
    double sampleRate = 48000.0;
    std::vector<Panel> panels;
    std::vector<Marker> markers;

    juce::Image draw() const;
};
