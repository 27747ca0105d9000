#pragma once

#include "HarmonicCoefficients.h"
#include "OctaveShifter.h"

#include <cmath>

// The two channels' octave shifters run in lockstep whenever both are
// processed every frame (they are prepared together): same grain phase, same
// write position, same sizes. Their taps then sit at the same positions with
// the same Hann windows, so those are computed once for both. Each channel's
// samples go through exactly the arithmetic of OctaveShifter::process.
// Shifters that are not in lockstep (after mono blocks) run on their own.
inline void processShifterPair (OctaveShifter& left, OctaveShifter& right,
                                float leftSample, float rightSample,
                                float& leftOut, float& rightOut)
{
    const bool lockstep = left.writeIndex == right.writeIndex
                       && left.size == right.size
                       && left.windowLength == right.windowLength
                       && HarmonicCoefficients::bitsOf (left.phase) == HarmonicCoefficients::bitsOf (right.phase);

    if (! lockstep)
    {
        leftOut = left.process (leftSample);
        rightOut = right.process (rightSample);
        return;
    }

    const int size = left.size;
    const int writeIndex = left.writeIndex;
    left.ring[(size_t) writeIndex] = leftSample;
    right.ring[(size_t) writeIndex] = rightSample;

    const float phase = left.phase;
    float x2 = phase + 0.5f;
    if (x2 >= 1.0f)
        x2 -= 1.0f;

    // One tap of OctaveShifter::readGrain at grain phase x, for both rings.
    auto tap = [&] (float x, float& leftValue, float& rightValue)
    {
        const auto where = OctaveShifter::locateTap (writeIndex, left.windowLength, size, x);
        leftValue = OctaveShifter::readTap (left.ring.data(), where);
        rightValue = OctaveShifter::readTap (right.ring.data(), where);
    };

    float leftFirst, rightFirst, leftSecond, rightSecond;
    tap (phase, leftFirst, rightFirst);
    tap (x2, leftSecond, rightSecond);
    const float leftY = leftFirst + leftSecond;
    const float rightY = rightFirst + rightSecond;

    float nextPhase = phase + 1.0f / (float) left.windowLength;
    if (nextPhase >= 1.0f)
        nextPhase -= 1.0f;
    left.phase = right.phase = nextPhase;

    const int nextWrite = writeIndex + 1 >= size ? 0 : writeIndex + 1;
    left.writeIndex = right.writeIndex = nextWrite;

    left.smoothed += (leftY - left.smoothed) * 0.35f;
    right.smoothed += (rightY - right.smoothed) * 0.35f;
    leftOut = left.smoothed;
    rightOut = right.smoothed;
}
