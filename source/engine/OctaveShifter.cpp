/*
 * Sizes and silences the delay line, which must happen before process runs.
 */
#include "OctaveShifter.h"

#include <algorithm>

void OctaveShifter::prepare (double sampleRate)
{
    // At 44.1 kHz, 2028.6 truncates to 2028, giving a ring of 8112.
    windowLength = std::max (256, (int) (0.046 * sampleRate));
    size = 4 * windowLength;
    ring.assign ((size_t) size, 0.0f);
    writeIndex = 0;
    phase = 0.0f;
    smoothed = 0.0f;
}
