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

    static double lengthSeconds() { return 8.0; }

    // Returns channel 0 and channel 1 of the phrase, lengthSeconds() long.
    static std::vector<std::vector<float>> render (double sampleRate)
    {
        constexpr std::uint32_t seed = 0x1234567u;
        constexpr int echoOffset = 7;
        const auto mix = renderPluckedNotes (sampleRate, notes(), lengthSeconds(), seed);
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
