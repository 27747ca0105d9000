#pragma once

// Measures the period of a mono input: averages groups of `decimation` samples
// into a history ring and, after every 128 new entries, runs a
// difference-function analysis with cumulative-mean normalisation, an
// absolute threshold with descent and parabolic refinement over the newest
// 664 entries (lags 22..279).
//
// Notes below that lag range (down to lowestFrequency) are found by a second,
// lower search that runs only when the first one finds nothing in its range:
// over pairs of history entries averaged once more, on a shorter window
// compared with every lag from half the first search's top lag up to the
// lowest note's period. It reports a period only when the analysis before it
// found one within 4 %, so single stray results never reach the output.
struct PeriodTracker
{
    static constexpr int frameSize = 664, maxLag = 280, window = 384, minLag = 22;

    // The lower search: lags and window count pairs of history entries.
    static constexpr double lowestFrequency = 40.0;              // Hz, below E1 (41.2 Hz)
    static constexpr int lowWindow = 128;                        // about 11 ms
    static constexpr int lowFirstLag = maxLag / 2;               // the first search's top lag
    static constexpr int lowMaxLagLimit = 420;                   // up to 16.5 kHz after the pairing
    static constexpr float lowThreshold = 0.15f;
    static constexpr float lowAgreement = 0.04f;                 // two analyses in a row
    static constexpr float unconfident = 0.75f;                  // at or below: worth a lower search
    static constexpr int nearTopLags = 8;                        // a minimum this close to the top lag may be a ripple
    static constexpr int lowFrameSize = lowWindow + lowMaxLagLimit;
    static constexpr int lowLagPadding = 32;                     // the vector passes' lag count rounds up to this

    // The ring holds the lower search's frame; the first search reads only its
    // newest 664 entries, which are the same values whatever the ring's size.
    static constexpr int historySize = 2 * lowFrameSize + 8;

    int decimation = 2, groupCount = 0, sinceAnalysis = 0, writeIndex = 0;
    float accumulator = 0.0f;
    float history[historySize] = {};
    float period = 0.0f, confidence = 0.0f, level = 0.0f;

    // One past the lower search's last lag at this rate (0: no lower search);
    // the period the previous analysis found below the range (0: none); the
    // last period below the range that was reported, kept until a quiet
    // analysis or a clear minimum inside the range (0: none), with its
    // confidence. A period found below the range is reported when it agrees
    // with either of the two. After a report the next analysis that would
    // search below the range repeats it instead (repeatLowNext).
    int lowLagEnd = 0;
    float previousLowPeriod = 0.0f;
    float heldLowPeriod = 0.0f, heldLowConfidence = 0.0f;
    bool repeatLowNext = false;

    // Off: the tracker reports exactly what the first search finds (for
    // comparisons with the behaviour before the lower search existed).
    bool searchBelowRange = true;

    void prepare (double sampleRate);

    // Adds one input sample; returns true when this call ran an analysis.
    bool push (float sample)
    {
        accumulator += sample;
        groupCount += 1;

        if (groupCount < decimation)
            return false;

        history[writeIndex] = accumulator / (float) decimation;
        writeIndex = (writeIndex + 1) % historySize;
        sinceAnalysis += 1;
        accumulator = 0.0f;
        groupCount = 0;

        if (sinceAnalysis < 128)
            return false;

        sinceAnalysis = 0;
        analyse();
        return true;
    }

    void analyse();

    // Copies the newest frameSize entries, oldest first; false when one is not finite.
    bool readNewestFrame (float* x) const;

    // The lower search on the current history. Returns the period in input
    // samples, or 0 when no minimum inside its lags is found; sets the
    // confidence of what it found.
    float searchBelow (float& lowConfidence) const;

    void forgetLowNote();

    // What the first search found, for the decision below its range.
    struct FirstSearch
    {
        float period;                 // its refined period, input samples
        bool beyondRange, weak, dipFound, nearTop;
    };

    // Runs the lower search when its turn has come and decides between its
    // result and the first search's. Returns true when it set the outputs
    // (a period below the range, or nothing found).
    bool decideBelowRange (const FirstSearch& first);

    // True when both are periods and lowPeriod lies within lowAgreement of earlier.
    static bool agreesWith (float lowPeriod, float earlier);

    // True when `longer` is a whole multiple (1, 2, 3, ...) of `shorter`, within lowAgreement.
    static bool isWholeFraction (float shorter, float longer);

    // d[0..279] = d(tau = 1..280): for each lag the sum over n = 0..383 of
    // (frame[n] - frame[n + tau])^2 in float, summed in increasing n. frame
    // holds 664 entries. Both versions give bit-identical results.
    static void differenceFunctionPlain (const float* frame, float* d);
    static void differenceFunctionFast (const float* frame, float* d);   // the widest the processor has
    static void differenceFunctionSse2 (const float* frame, float* d);   // the x86-64 baseline

    // The lower search's differences: d[j] = the sum over m = 0..lowWindow-1
    // of (pairs[m] - pairs[m + firstLag + j])^2 for j = 0..lags-1, in float,
    // in increasing m. The fast version is bit-identical; it writes d up to
    // lags rounded up to lowLagPadding and reads pairs as far as that reaches.
    static void lowDifferenceFunctionPlain (const float* pairs, int firstLag, int lags, float* d);
    static void lowDifferenceFunctionFast (const float* pairs, int firstLag, int lags, float* d);
};
