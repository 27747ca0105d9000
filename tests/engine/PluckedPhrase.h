#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// A deterministic guitar-like phrase for exercising the engine: plucked
// strings (a noise burst circulating in a damped, low-passed delay loop with a
// fractional length) over the low and middle register, each note ended by a
// short fade, some overlapping. Channel 1 is channel 0 with a little of a
// slightly delayed copy mixed in, so the two channels differ.
struct PluckedPhrase
{
    struct Note
    {
        double start, duration, frequency;
        float amplitude;
    };

    static std::vector<Note> notes()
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
    static std::vector<Note> inRangeNotes()
    {
        auto moved = notes();
        moved[0].frequency = 98.00;
        moved[7].frequency = 110.00;
        return moved;
    }

    // A bass line below that range, down to E1, and a drop-D low string.
    static std::vector<Note> lowNotes()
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

    static double lengthSeconds() { return 8.0; }

    // Returns channel 0 and channel 1 of the phrase, lengthSeconds() long.
    static std::vector<std::vector<float>> render (double sampleRate) { return render (sampleRate, notes()); }

    static std::vector<std::vector<float>> render (double sampleRate, const std::vector<Note>& phraseNotes)
    {
        const int length = (int) (lengthSeconds() * sampleRate);
        std::vector<double> mix ((size_t) length, 0.0);
        std::uint32_t noise = 0x1234567u;

        for (const auto& note : phraseNotes)
        {
            const double loopLength = sampleRate / note.frequency;
            std::vector<double> loop ((size_t) loopLength + 4, 0.0);
            const int size = (int) loop.size();

            for (auto& v : loop)
            {
                noise = noise * 1664525u + 1013904223u;
                v = ((double) (noise >> 8) / 16777216.0 * 2.0 - 1.0) * note.amplitude;
            }

            const int first = (int) (note.start * sampleRate);
            const int count = (int) (note.duration * sampleRate);
            const int fade = (int) (0.02 * sampleRate);
            int writeIndex = 0;
            double previous = 0.0;

            for (int n = 0; n < count && first + n < length; ++n)
            {
                // Read loopLength samples behind the write position (linear interpolation).
                double position = writeIndex - loopLength;
                while (position < 0.0)
                    position += size;
                const int i = (int) position;
                const double frac = position - i;
                const double delayed = loop[(size_t) i] + (loop[(size_t) ((i + 1) % size)] - loop[(size_t) i]) * frac;

                // Two-point average (the string's loss of highs) and a slow overall decay.
                const double out = 0.5 * (delayed + previous) * 0.9985;
                previous = delayed;
                loop[(size_t) writeIndex] = out;
                writeIndex = (writeIndex + 1) % size;

                const double gain = n >= count - fade ? (double) (count - n) / fade : 1.0;
                mix[(size_t) (first + n)] += out * gain;
            }
        }

        std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t) length));
        const int offset = 7;
        for (int n = 0; n < length; ++n)
        {
            channels[0][(size_t) n] = (float) mix[(size_t) n];
            const double late = n >= offset ? mix[(size_t) (n - offset)] : 0.0;
            channels[1][(size_t) n] = (float) (0.8 * mix[(size_t) n] + 0.2 * late);
        }

        return channels;
    }
};
