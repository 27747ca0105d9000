#pragma once

#include "PedalSettings.h"

#include <juce_core/juce_core.h>

struct PedalDefinition;

// Everything the command line says about one render. Files are absolute; an
// empty File means "not given".
struct RenderOptions
{
    enum class Format { wav24, wav32f };

    juce::File input;
    juce::File output;
    PedalSettings pedal;
    juce::File saveState;
    int blockSize = 512;
    double tailSeconds = 0.0;
    Format format = Format::wav24;
    bool force = false;
};

// Reads "INPUT OUTPUT [options]". The pedal's options are its parameter ids:
// a knob takes a number from 0 to 1, a choice one of its names in lower case,
// a switch "on" or "off". Options take their value as the next argument
// ("--mix 0.3") or after an equals sign ("--mix=0.3"). Anything it cannot
// accept ends the program (ExitCodes::badArguments) with a message naming it.
RenderOptions parseRenderOptions (const juce::ArgumentList& arguments, const PedalDefinition& pedal);

// The full help text.
juce::String renderUsage (const PedalDefinition& pedal);
