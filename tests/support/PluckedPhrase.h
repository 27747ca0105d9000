#pragma once

#include "PluckedString.h"

#include <vector>

// A deterministic guitar-like phrase for exercising the engine: plucked
// strings over the low and middle register, some overlapping. Channel 1 is
// channel 0 with a little of a slightly delayed copy mixed in, so the two
// channels differ.
struct PluckedPhrase
{
    static std::vector<PluckedNote> notes()
    {
        return {
            { 0.00, 1.60, 82.41, 0.55f },   // E2
            { 1.60, 1.00, 110.00, 0.50f },  // A2
            { 2.60, 0.80, 146.83, 0.45f },  // D3
            { 3.40, 0.80, 196.00, 0.45f },  // G3
            { 4.20, 0.60, 246.94, 0.40f },  // B3
            { 4.80, 1.20, 329.63, 0.40f },  // E4
            { 6.00, 1.00, 155.56, 0.50f },  // D#3
            { 6.50, 1.50, 98.00, 0.50f },   // G2, rings into the D#3
        };
    }

    // The same phrase with every note inside the tracker's first lag range at
    // every rate (from 86.0 Hz at 48 and 96 kHz): the low E and G become G and A.
    static std::vector<PluckedNote> inRangeNotes()
    {
        auto moved = notes();
        moved[0].frequency = 98.00;
        moved[7].frequency = 110.00;
        return moved;
    }

    // A bass line below that range, down to E1, and a drop-D low string.
    static std::vector<PluckedNote> lowNotes()
    {
        return {
            { 0.00, 1.60, 41.20, 0.60f },   // E1
            { 1.60, 1.00, 55.00, 0.55f },   // A1
            { 2.60, 0.80, 73.42, 0.50f },   // D2
            { 3.40, 0.80, 61.74, 0.50f },   // B1
            { 4.20, 0.60, 82.41, 0.45f },   // E2
            { 4.80, 1.20, 110.00, 0.45f },  // A2
            { 6.00, 1.00, 146.83, 0.50f },  // D3
            { 6.50, 1.50, 46.25, 0.50f },   // F#1, rings into the D3
        };
    }

    // Open strings left ringing: each new note comes while the last one
    // still sounds at about its level (a G2 over the E2, a D3 over the G2,
    // a B2 over the E2 after the re-prepare). Played with a weak first
    // partial (ReferenceComparisonTest), as a steel string's.
    static std::vector<PluckedNote> ringingNotes()
    {
        return {
            { 0.00, 3.00, 82.41, 0.50f },   // E2
            { 1.00, 2.50, 98.00, 0.60f },   // G2 over the E2
            { 2.50, 2.00, 146.83, 0.60f },  // D3 over the G2
            { 4.00, 1.50, 110.00, 0.60f },  // A2 over the D3
            { 5.80, 2.20, 82.41, 0.50f },   // E2
            { 6.80, 1.20, 123.47, 0.60f },  // B2 over the E2
        };
    }

    // A five-string bass line below E1, from the low B, with drop tunings' D
    // and C.
    static std::vector<PluckedNote> lowestNotes()
    {
        return {
            { 0.00, 1.60, 30.87, 0.60f },   // B0
            { 1.60, 1.00, 36.71, 0.55f },   // D1
            { 2.60, 0.80, 32.70, 0.55f },   // C1
            { 3.40, 0.80, 38.89, 0.50f },   // D#1
            { 4.20, 0.60, 41.20, 0.50f },   // E1
            { 4.80, 1.20, 61.74, 0.45f },   // B1
            { 6.00, 1.00, 110.00, 0.45f },  // A2
            { 6.50, 1.50, 30.87, 0.55f },   // B0, rings into the A2
        };
    }

    static double lengthSeconds() { return 8.0; }

    // Returns channel 0 and channel 1 of the phrase, lengthSeconds() long.
    static std::vector<std::vector<float>> render (double sampleRate) { return render (sampleRate, notes()); }

    static std::vector<std::vector<float>> render (double sampleRate, const std::vector<PluckedNote>& phraseNotes)
    {
        constexpr std::uint32_t seed = 0x1234567u;
        constexpr int echoOffset = 7;
        const auto mix = renderPluckedNotes (sampleRate, phraseNotes, lengthSeconds(), seed);
        const int length = (int) mix.size();

        std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t) length));
        for (int n = 0; n < length; ++n)
        {
            channels[0][(size_t) n] = (float) mix[(size_t) n];
            const double late = n >= echoOffset ? mix[(size_t) (n - echoOffset)] : 0.0;
            channels[1][(size_t) n] = (float) (0.8 * mix[(size_t) n] + 0.2 * late);
        }

        return channels;
    }
};
