#pragma once

#include "PedalDefinition.h"

#include <juce_audio_processors/juce_audio_processors.h>

// One host parameter per entry of the definition's parameter list, in its
// order: a choice parameter when the entry has choices, else an on/off
// parameter when it is a toggle, else a continuous 0..1 parameter on a 0.001
// grid.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const PedalDefinition& definition);
