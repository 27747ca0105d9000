#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// The demo's dry signal: a short phrase of plucked strings across the guitar's
// range, from the low string tuned down to D (drop D) to A above the high E
// string's open note, with
// a little silence between the notes so the pedal's sustain can be heard on
// its own. Each note is a Karplus-Strong string: a burst of noise, shaped like
// a pick's attack, circulating in a delay loop with an averaging low-pass
// (the string losing its highs) and a first-order all-pass that tunes the
// loop's fractional length. The noise comes from a fixed seed, so the phrase
// is the same, sample for sample, on every run.
struct DemoPhrase
{
    struct Note
    {
        const char* name;
        double frequency;   // Hz
        double start;       // seconds
        double duration;    // seconds until the string is damped
    };

    static std::vector<Note> notes();

    // The length of the phrase, including the silence after the last note.
    static double lengthSeconds();

    // One channel, lengthSeconds() long, peaking at -6 dBFS.
    static juce::AudioBuffer<float> render (double sampleRate);
};
