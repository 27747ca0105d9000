#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// Plucked strings for feeding the pedal something guitar-like: each note is a
// noise burst circulating in a damped, low-passed delay loop of the note's
// period (fractional, read with linear interpolation), ended by a 20 ms fade.
// Deterministic for a given seed, so two renders are identical.
struct PluckedNote
{
    double start, duration, frequency;   // seconds, seconds, hertz
    float amplitude;                     // peak of the initial noise burst
};

// The notes mixed into one channel, `seconds` long (a note running past the
// end is cut off there). One noise generator, started from `seed`, fills the
// notes' loops in turn.
inline std::vector<double> renderPluckedNotes (double sampleRate, const std::vector<PluckedNote>& notes,
                                               double seconds, std::uint32_t seed)
{
    // Per pass round the loop: the two-point average is the string's loss of
    // highs, this the slow loss of everything.
    constexpr double loopLoss = 0.9985;
    constexpr double fadeSeconds = 0.02;

    const int length = (int) (seconds * sampleRate);
    std::vector<double> mix ((size_t) length, 0.0);

    for (const auto& note : notes)
    {
        const double loopLength = sampleRate / note.frequency;
        std::vector<double> loop ((size_t) loopLength + 4, 0.0);
        const int size = (int) loop.size();

        for (auto& v : loop)
        {
            seed = seed * 1664525u + 1013904223u;
            v = ((double) (seed >> 8) / 16777216.0 * 2.0 - 1.0) * note.amplitude;
        }

        const int first = (int) (note.start * sampleRate);
        const int count = (int) (note.duration * sampleRate);
        const int fade = (int) (fadeSeconds * sampleRate);
        int writeIndex = 0;
        double previous = 0.0;

        for (int n = 0; n < count && first + n < length; ++n)
        {
            // Read loopLength samples behind the write position.
            double position = writeIndex - loopLength;
            while (position < 0.0)
                position += size;
            const int i = (int) position;
            const double frac = position - i;
            const double delayed = loop[(size_t) i] + (loop[(size_t) ((i + 1) % size)] - loop[(size_t) i]) * frac;

            const double out = 0.5 * (delayed + previous) * loopLoss;
            previous = delayed;
            loop[(size_t) writeIndex] = out;
            writeIndex = (writeIndex + 1) % size;

            const double gain = n >= count - fade ? (double) (count - n) / fade : 1.0;
            mix[(size_t) (first + n)] += out * gain;
        }
    }

    return mix;
}

// One note from time zero, noteSeconds long, followed by silence up to
// totalSeconds.
inline std::vector<float> renderPluck (double sampleRate, double frequency, float amplitude,
                                       double noteSeconds, double totalSeconds, std::uint32_t seed = 1)
{
    const auto mix = renderPluckedNotes (sampleRate, { { 0.0, noteSeconds, frequency, amplitude } }, totalSeconds, seed);
    return std::vector<float> (mix.begin(), mix.end());
}
