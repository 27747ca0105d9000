#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// A plucked string: a noise burst circulating in a damped, low-passed delay
// loop of the note's period (Karplus-Strong), faded out over its last 20 ms and
// silent afterwards. Deterministic for a given seed, so two renders of the
// same note are identical.
inline std::vector<float> renderPluck (double sampleRate, double frequency, float amplitude,
                                       double noteSeconds, double totalSeconds, std::uint32_t seed = 1)
{
    const int total = (int) (totalSeconds * sampleRate);
    const int noteLength = std::min (total, (int) (noteSeconds * sampleRate));
    const int fade = std::max (1, (int) (0.02 * sampleRate));
    std::vector<float> out ((size_t) total, 0.0f);

    const int loopLength = std::max (2, (int) std::lround (sampleRate / frequency));
    std::vector<float> loop ((size_t) loopLength);
    for (auto& v : loop)
    {
        seed = seed * 1664525u + 1013904223u;
        v = ((float) (seed >> 8) / 16777216.0f * 2.0f - 1.0f) * amplitude;
    }

    // Loop gain chosen so the string loses about 40 dB over two seconds.
    const float loss = (float) std::pow (0.01, 1.0 / (2.0 * frequency));
    int index = 0;
    float previous = 0.0f;

    for (int i = 0; i < noteLength; ++i)
    {
        const float v = loop[(size_t) index];
        const float filtered = 0.5f * (v + previous) * loss;
        previous = v;
        loop[(size_t) index] = filtered;
        index = (index + 1) % loopLength;

        const int fromEnd = noteLength - 1 - i;
        const float gain = fromEnd < fade ? (float) fromEnd / (float) fade : 1.0f;
        out[(size_t) i] = v * gain;
    }

    return out;
}
