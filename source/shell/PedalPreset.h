#pragma once

#include "PedalDefinition.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

class PedalPluginProcessor;

// One factory preset: a typed name ("endless-freeze": lower-case words joined
// by hyphens, for command lines and file names), the name hosts show, a line
// on what it is for, and a raw value for every parameter of the pedal (0..1 for
// a knob, the choice index, 0 or 1 for a switch), in the definition's order.
struct PedalPreset
{
    juce::String name;
    juce::String displayName;
    juce::String description;
    std::vector<std::pair<juce::String, float>> values;   // parameter id, raw value

    // Sets every parameter through its host parameter, as a host's preset
    // browser would; the processor then saves exactly these values.
    void applyTo (PedalPluginProcessor& processor) const;
};

// Sets each parameter (by id, raw value) through its host parameter, the way a
// host's automation would.
void setPedalParameters (PedalPluginProcessor& processor, const std::vector<std::pair<juce::String, float>>& values);

// The presets file: a JSON object { "presets": [ { "name", "displayName",
// "description", "values": { id: value } } ] }. A knob takes a number from 0 to
// 1, a choice one of its names (any case), a switch true or false; a switch
// left out takes its default, every other parameter must be given.
namespace PedalPresetList
{
    struct Result
    {
        std::vector<PedalPreset> presets;
        juce::String error;   // empty when the whole file was accepted
    };

    // Nothing is accepted from a file with any fault: the error names the
    // first one found.
    Result parse (const juce::String& json, const PedalDefinition& pedal);

    // The definition's own presets file; an empty list when it has none. A
    // fault in it is a build error caught by the tests.
    std::vector<PedalPreset> factoryPresets (const PedalDefinition& pedal);

    const PedalPreset* find (const std::vector<PedalPreset>& presets, const juce::String& name);

    // Whether text can be a preset's typed name.
    bool isTypedName (const juce::String& text);
}
