#pragma once

#include <vector>

// One note of a phrase played on a sampled instrument.
struct MidiNote
{
    int key;               // MIDI key, 60 = middle C
    double startSeconds;
    double lengthSeconds;
    int velocity = 100;
};

// Renders the notes on General MIDI program gmProgram (0-based) with fluidsynth
// from Debian's FluidR3 GM soundfont, reverb and chorus off, at sampleRate
// (fluidsynth renders 8 kHz to 96 kHz), and returns the mono mix (mean of the
// two synthesiser channels). The result runs from time 0 to tailSeconds after
// the last note-off. Throws std::runtime_error when fluidsynth or the soundfont
// is missing, the rate is outside fluidsynth's range or rendering fails.
std::vector<float> renderSampledInstrument (int gmProgram, const std::vector<MidiNote>& notes,
                                            double sampleRate, double tailSeconds);
