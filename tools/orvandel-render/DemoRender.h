#pragma once

#include <juce_core/juce_core.h>

// The demo: a synthesised plucked-string phrase (dry.wav), the same phrase
// through the pedal at each lever position (alpha.wav, beta.wav, gamma.wav,
// rendered by the same code as any file), and demo.png with the four
// spectrograms stacked. The folder is created if needed; those five files in
// it are replaced, each only once it is complete.
void renderDemo (const juce::File& folder);

// The same phrase through every factory preset: dry.wav, then NAME.wav and
// NAME.png (a one-panel spectrogram strip titled with the preset) per preset.
void renderPresetDemo (const juce::File& folder);
