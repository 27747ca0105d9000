#pragma once

#include <cmath>

// A run of weaker readings of one period. A note whose waveform changes from
// period to period (an overdriven or chorused string) never gives the
// tracker a confident minimum, yet its period stays where it is analysis
// after analysis; noise and the common periods of chords wander.
//
// Only low notes are judged so: below highestFrequency the tracker's compared
// windows hold about one and a half periods or less, and a changing waveform
// weighs most. Higher up, a weak minimum is more often a common period or a
// sub-multiple of a note still settling after its attack.
//
// A reading counts when it is below highestFrequency and its confidence is
// above `confidence`: it continues
// the run when it lies within `agreement` of the last counted reading and no
// more than `largestGap` analyses that did not count came between them; else
// it starts a new run. A repeated report neither counts nor breaks a run. The
// reading that makes the run `length` long, and every one after it in the
// run, stands.
//
// Every rule as the code runs it: docs/engine-rules.md, section 5.8.
class ReadingRun
{
public:
    static constexpr float confidence = 0.5f;
    static constexpr float agreement = 0.04f;
    static constexpr int length = 4;
    static constexpr int largestGap = 2;
    static constexpr float highestFrequency = 90.0f;   // Hz, near F#2

    // Whether a reading (period in samples) may count: loud enough and
    // fitting (`fits`), confident enough and low enough.
    static bool counts (float period, float readingConfidence, float sampleRate, bool fits)
    {
        return fits && readingConfidence > confidence && period * highestFrequency >= sampleRate;
    }

    void restart() { count = gap = 0; period = 0.0f; }

    // One analysis's reading (counts: as `counts` says); returns true when it
    // stands as part of a run.
    bool add (float newPeriod, bool counts)
    {
        if (! counts)
        {
            if (++gap > largestGap)
                count = 0;
            return false;
        }

        const bool continues = count > 0 && gap <= largestGap && std::fabs (newPeriod / period - 1.0f) <= agreement;
        count = continues ? count + 1 : 1;
        period = newPeriod;
        gap = 0;
        return count >= length;
    }

private:
    float period = 0.0f;
    int count = 0, gap = 0;
};
