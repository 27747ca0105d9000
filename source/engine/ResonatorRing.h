#pragma once

#include <cmath>
#include <vector>

// Delay line of one resonator loop, read at a fractional delay with
// four-point cubic (Catmull-Rom) interpolation, then written.
struct ResonatorRing
{
    std::vector<float> ring;
    int size = 0, writeIndex = 0;

    void prepare (double sampleRate);

    // The ring's content `delay` samples behind writeIndex, interpolated.
    // Expects a positive delay; the wrap costs O(1) however large it is.
    float readCubic (float delay) const
    {
        const float fsize = (float) size;
        float position = (float) writeIndex - delay;

        // Any delay inside the ring needs exactly one wrap; keeping that add
        // as it stands keeps those results bit for bit.
        if (position < 0.0f)
            position += fsize;

        // Beyond the ring (or a non-positive or non-finite delay): wrap in O(1).
        if (! (position >= 0.0f && position <= fsize))
            position = wrapFar (position);

        // position is in 0..size here (size itself only through float rounding).
        const int i = (int) position;
        const float t = position - (float) i;

        // i is in 0..size, so each tap needs at most one correction.
        int im1 = i - 1, i1 = i + 1, i2 = i + 2, i0 = i;
        if (im1 < 0) im1 += size;
        if (i0 >= size) i0 -= size;
        if (i1 >= size) i1 -= size;
        if (i2 >= size) i2 -= size;

        const float ym1 = ring[(size_t) im1];
        const float y0 = ring[(size_t) i0];
        const float y1 = ring[(size_t) i1];
        const float y2 = ring[(size_t) i2];

        const float c1 = 0.5f * (y1 - ym1);
        const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
        const float c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
        return ((c3 * t + c2) * t + c1) * t + y0;
    }

    void write (float sample) { store (advance(), sample); }

    // write() in two steps, for a caller whose sample comes later: moves on
    // and returns the slot that the sample goes to (by store). Until then the
    // slot holds its old content, so reads must not reach it (see
    // readsSpareSlotsBehind).
    int advance()
    {
        const int slot = writeIndex;
        writeIndex += 1;
        if (writeIndex >= size)
            writeIndex = 0;
        return slot;
    }

    void store (int slot, float sample) { ring[(size_t) slot] = sample; }

    // Whether a read at this delay stays off the `slots` slots just before
    // writeIndex. The four taps of a delay d lie from ceil(d) - 2 to
    // ceil(d) + 1 slots behind writeIndex: d >= slots + 3 keeps them more
    // than `slots` behind, and d <= size - 4 keeps them short of size + 1
    // behind (where those slots come round again). False for a non-finite delay.
    bool readsSpareSlotsBehind (float delay, int slots) const
    {
        return delay >= (float) (slots + 3) && delay <= (float) (size - 4);
    }

private:
    // Brings any position into [0, size]; a non-finite one reads slot 0.
    float wrapFar (float position) const
    {
        if (! std::isfinite (position))
            return 0.0f;

        const double s = (double) size;
        double p = (double) position;
        p -= s * std::floor (p / s);
        if (! (p >= 0.0 && p < s))
            p = 0.0;
        return (float) p;
    }
};
