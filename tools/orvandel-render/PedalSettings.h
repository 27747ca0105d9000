#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

class PedalPluginProcessor;
struct PedalDefinition;

// What the command line sets on the pedal: a saved state or a preset to
// restore first, then host-parameter values (raw values: 0..1 for the knobs,
// the lever index, 0 or 1 for the foot switch), each overriding the state.
struct PedalSettings
{
    juce::File stateFile;
    juce::File presetFile;                                      // a .vstpreset holding a saved state
    std::vector<std::pair<juce::String, float>> presetValues;   // a factory preset's values
    std::vector<std::pair<juce::String, float>> values;         // parameter id, raw value

    // Sets a value, replacing an earlier one for the same parameter.
    void set (const juce::String& parameterId, float rawValue);
};

// Reads a saved state written by the plug-in (or by --save-state). Fails with
// ExitCodes::badState and a message when the file is missing, unreadable or
// not a saved state of this pedal.
juce::MemoryBlock readPedalStateFile (const juce::File& file, const PedalDefinition& pedal);

// Reads the saved state inside a VST3 preset file of this pedal (one a host
// saved, or a factory preset file). Fails like readPedalStateFile when the file
// is missing, is not a preset file of this plug-in, or holds no saved state.
juce::MemoryBlock readPedalPresetFile (const juce::File& file, const PedalDefinition& pedal);

// Restores the state or preset file, if any, then sets the preset's values and
// then each value through its host parameter, the way a host would.
void applyPedalSettings (PedalPluginProcessor& processor, const PedalSettings& settings);
