#pragma once

#include "RenderOptions.h"

#include <juce_core/juce_core.h>

// What one render did, for the summary line.
struct RenderSummary
{
    juce::File output;
    juce::int64 lengthInSamples = 0;
    double sampleRate = 0.0;
    int numChannels = 0;
    RenderOptions::Format format = RenderOptions::Format::wav24;
    float peak = 0.0f;               // largest absolute output sample, before any conversion
    double processingSeconds = 0.0;  // wall-clock time of reading, processing and writing

    // "out.wav: 7.50 s stereo 44100 Hz, 24-bit WAV, peak -3.2 dBFS, 85x real time"
    juce::String describe() const;
};

// Runs the pedal over INPUT into OUTPUT as the options say. The processor is
// made the way the plug-in makes it (makeOrvandelDefinition, then
// PedalPluginProcessor), set up through its host parameters or a saved state,
// given the file's channel layout, prepared at the file's sample rate with the
// block size, and driven block by block like a host would, the last block
// possibly shorter. Every problem ends the program through failWith() before
// anything is moved into place.
RenderSummary renderFile (const RenderOptions& options);
