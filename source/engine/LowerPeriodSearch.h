#pragma once

// The search for notes below the period tracker's first lag range, down to
// lowestFrequency, and the guards that decide when its result may stand in
// for the first search's.
//
// It runs only where the first search found nothing it can vouch for: no
// minimum below its threshold, a weak one, one still falling at its top lag,
// or one just below that top lag. It works on pairs of history entries
// averaged once more, and compares the newest window of them with every lag
// from half the first search's top lag up to one past the lowest note's
// period, normalised by the two windows' energies.
//
// Its guards:
// - a period is reported only when it agrees with what one of the last two
//   searches found (on earlier analyses, reported or not; a minimum below
//   candidateThreshold is enough there), or with the low note being held, so
//   single stray results never reach the output;
// - the analysis after a new report, when it comes to the lower search,
//   repeats that report (marked as a repeat) instead of searching, if the
//   repeated period still overrides the first search; otherwise the search
//   runs;
// - the note itself may lie at a whole fraction of the chosen lag, which was
//   then its multiple: the fractions are tried from a quarter up to a half,
//   near each the deepest true minimum is the candidate, and the first one no
//   more than subMultipleMargin above the chosen lag's value (any deeper one
//   qualifies) wins;
// - it never reports 2 to 8 times (within agreement) a period at which the
//   first search found a dip on the same analysis. Nor, except within
//   attackHold analyses of an attack (the level above newNoteRise times the
//   highest of the attackCompared analyses before the latest attackOverlap,
//   whose windows already hold part of the rise: a new, lower note may have
//   been played), such a multiple of the note the first search last found a
//   dip at, or of the note the engine holds (when the first search found it);
// - a period whose own first lowPartials partials hold less than
//   lowPartialFloor of the energy over its newest whole periods is the common
//   period of two or more notes (a chord, or the last note still ringing under
//   the next one), not a note: the search finds nothing;
// - a minimum agreeing with one of the last two searches' candidates is
//   reported above the threshold; one agreeing with both, above runThreshold;
// - while a low note holds, a minimum in the first search's range that never
//   went below its threshold stands only at one of the low note's harmonics,
//   or where this search's own candidate lies at 1 to largestMultiple times it;
// - a minimum above singleThreshold that is not reported so goes out alone,
//   marked single, where the first search found no dip and its weak minimum
//   (if it has one in range) is not a whole fraction of it: the engine takes
//   it only within a run of agreeing readings (ReadingRun). A note whose
//   waveform changes from period to period, as an overdriven string's, never
//   gives a clear minimum, but its period stays.
// A reported low note clears the first search's remembered note; a quiet
// analysis, or one with no lag, forgets both.
//
// Every rule as the code runs it: docs/engine-rules.md, section 3.
class LowerPeriodSearch
{
public:
    static constexpr double lowestFrequency = 29.0;              // Hz, below B0 (30.87 Hz) by more than a semitone
    static constexpr int window = 128;                           // pairs, about 11 ms
    static constexpr int firstLag = 140;                         // pairs: half the first search's top lag
    static constexpr int maxLagLimit = 420;                      // pairs: lowestFrequency fits up to a pair rate of
                                                                 // about 12.15 kHz (at 32 kHz the reach stops near 38 Hz)
    static constexpr float threshold = 0.15f;
    static constexpr float candidateThreshold = 0.3f;            // a minimum the next two analyses may agree with
    static constexpr float runThreshold = 0.25f;                 // a minimum both of the last two agree with
    static constexpr float singleThreshold = 0.5f;               // a minimum passed on alone, marked single
    static constexpr float agreement = 0.04f;                    // two analyses in a row
    static constexpr float subMultipleMargin = 0.1f;
    static constexpr int lowPartials = 4;                        // a period's own first partials
    static constexpr double lowPartialFloor = 0.01;              // of the energy: 20 dB below it
    static constexpr int largestMultiple = 4;                    // of the sub-multiples preferred within the search
    static constexpr int largestGuardedMultiple = 8;             // of the multiples of a note never reported
    static constexpr float newNoteRise = 1.4f;                   // about 3 dB
    static constexpr int attackOverlap = 2, attackCompared = 8, attackHold = 16;
    static constexpr int frameSize = window + maxLagLimit;
    static constexpr int lagPadding = 32;                        // the vector passes' lag count rounds up to this

    // decimation: history entries per input sample group, as the tracker's;
    // lowest: the lowest note searched for, Hz (the lags reach one past its period).
    void prepare (double sampleRate, int decimation, double lowest = lowestFrequency);

    // What the first search found on the current analysis.
    struct FirstSearch
    {
        float period;                 // its refined period, input samples
        float level;                  // the analysis level
        float topPeriod;              // the period of its top lag less half a lag, input samples
        bool beyondRange, weak, dipFound, nearTop;
    };

    // What the lower search reports in place of the first search.
    struct Report
    {
        float period = 0.0f, confidence = 0.0f;   // confidence 0: nothing may stand
        bool falling = false;                     // the newer window is weaker than the older by the tracker's fall
        bool repeated = false;                    // the last report again, not a new search
        bool single = false;                      // a weaker minimum no other search agreed with
    };

    // On an analysis where the first search may have missed a lower note:
    // returns true when the outputs are the lower search's (in `report`).
    // history is the tracker's ring with its next write position.
    bool decide (const float* history, int historySize, int writeIndex, const FirstSearch& first,
                 float fallingEnergyRatio, Report& report);

    // On an analysis where the first search's minimum stood without a lower
    // search, or where the tracker took a weak first partial (with true).
    void firstSearchStood (bool dipFound);

    // The level of every analysis that is not quiet, before anything else.
    void observeLevel (float level);

    // The first search found a dip (whether or not the lower search runs): its
    // period, or the octave below for a weak first partial.
    void noteFirstSearchDip (float period);

    // Whether an attack (observeLevel) came within the last attackHold analyses.
    bool attackIsFresh() const { return sinceAttack < attackHold; }

    // The period the engine holds, when the first search found it (0: none).
    void setHeldNote (float period) { heldNote = period; }

    // A quiet or meaningless analysis: forget every note.
    void forget();

    // Off: only a minimum below the threshold is a candidate for the next
    // analysis to agree with (for comparisons with the behaviour before).
    bool weakCandidates = true;

    // Off: a report needs a minimum below the threshold that agrees with the
    // last search's candidate or the held low note only (for comparisons).
    bool candidateRuns = true;

    // Off: while a low note holds, a minimum in the first search's range
    // that never went below its threshold never stands, even where this
    // search's candidate repeats at it (for comparisons).
    bool seenBelow = true;

    // Off: a minimum above singleThreshold that no other search agrees with
    // is never passed on (for comparisons).
    bool singleReadings = true;

    // Off: a period whose first lowPartials partials hold less than
    // lowPartialFloor of the energy is still a period (for comparisons).
    bool chordRoots = true;

    // True when both are periods and `period` lies within agreement of `earlier`.
    static bool agreesWith (float period, float earlier);

    // True when `longer` is a whole multiple (1, 2, 3, ...) of `shorter`, within agreement.
    static bool isWholeFraction (float shorter, float longer);

    // True when `longer` is 2 to largestGuardedMultiple times `shorter`, within agreement.
    static bool isMultipleOf (float shorter, float longer);

    // d[j] = the sum over m = 0..window-1 of (pairs[m] - pairs[m + lag0 + j])^2
    // for j = 0..lags-1, in float, in increasing m. The fast version is
    // bit-identical; it writes d up to lags rounded up to lagPadding and reads
    // pairs as far as that reaches.
    static void differenceFunctionPlain (const float* pairs, int lag0, int lags, float* d);
    static void differenceFunctionFast (const float* pairs, int lag0, int lags, float* d);

private:
    int decimation = 2;
    int lagEnd = 0;                     // one past the last lag at this rate (0: no lower search)

    // The period the last search found, above the candidate confidence (0:
    // none, or the first search stood since); the last period below the
    // range that was reported, kept until a quiet analysis or a clear minimum
    // inside the range (0: none), with its confidence and fall; whether the
    // next analysis repeats it.
    float previousLowPeriod = 0.0f, earlierLowPeriod = 0.0f;
    float heldLowPeriod = 0.0f, heldLowConfidence = 0.0f;
    bool heldLowFalling = false;
    bool repeatNext = false;

    // The note the first search last found a dip at; the latest levels,
    // newest at nextLevel - 1.
    float firstSearchNote = 0.0f;
    float heldNote = 0.0f;
    float recentLevels[attackOverlap + attackCompared] = {};
    int nextLevel = 0;
    int sinceAttack = attackHold;

    struct Found
    {
        float period = 0.0f, confidence = 0.0f;
        bool falling = false;
    };

    // The search itself on the newest history; period 0 when no minimum
    // inside its lags is found.
    Found search (const float* history, int historySize, int writeIndex, float fallingEnergyRatio) const;

    bool overrides (const FirstSearch& first, float lowPeriod) const;
};
