#pragma once

#include "EngineConstants.h"

#include <cmath>
#include <vector>

// Octave-up grain shifter: a delay line read by two Hann-windowed taps that
// sweep through it at twice the writing speed, half a grain apart, so their
// windows cross-fade to a steady level.
struct OctaveShifter
{
    std::vector<float> ring;
    int size = 0, writeIndex = 0, windowLength = 2048;
    float phase = 0.0f, smoothed = 0.0f;

    void prepare (double sampleRate);

    // Where a tap at grain phase x (0 to below 1) reads, and its Hann window.
    // The tap trails the slot just written by 1 + windowLength * (1 - x)
    // samples. Shared with the two-channel version, which reads two rings
    // from the same tap.
    struct Tap
    {
        int slot, next;
        float frac, window;
    };

    static Tap locateTap (int writeIndex, int windowLength, int size, float x)
    {
        float position = (float) writeIndex - ((float) windowLength * (1.0f - x) + 1.0f);

        // windowLength + 1 < size, so a single wrap brings any x in [0, 1) into the ring.
        if (position < 0.0f)
            position += (float) size;

        // Only an x outside [0, 1) can leave the ring here; read slot 0 then
        // rather than outside the array.
        if (! (position >= 0.0f && position <= (float) size))
            position = 0.0f;

        int i = (int) position;
        const float frac = position - (float) i;

        // Float rounding can put a position just below size exactly on size.
        if (i >= size)
            i = 0;

        const int next = (i + 1 < size) ? i + 1 : 0;
        return { i, next, frac, 0.5f - 0.5f * std::cos (x * engine::twoPi) };
    }

    // The tap's linear interpolation of ring, times its window.
    static float readTap (const float* ring, const Tap& tap)
    {
        return tap.window * (ring[tap.slot] + (ring[tap.next] - ring[tap.slot]) * tap.frac);
    }

    // One windowed tap at grain phase x (0 to below 1).
    float readGrain (float x) const
    {
        return readTap (ring.data(), locateTap (writeIndex, windowLength, size, x));
    }

    float process (float sample)
    {
        ring[(size_t) writeIndex] = sample;

        float x2 = phase + 0.5f;
        if (x2 >= 1.0f)
            x2 -= 1.0f;

        const float y = readGrain (phase) + readGrain (x2);

        phase += 1.0f / (float) windowLength;
        if (phase >= 1.0f)
            phase -= 1.0f;

        writeIndex += 1;
        if (writeIndex >= size)
            writeIndex = 0;

        smoothed += (y - smoothed) * 0.35f;
        return smoothed;
    }
};
