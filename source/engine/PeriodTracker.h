#pragma once

#include "LowerPeriodSearch.h"

// Measures the period of a mono input: averages groups of `decimation` samples
// into a history ring and, after every 128 new entries, runs a
// difference-function analysis with cumulative-mean normalisation, an
// absolute threshold with descent and parabolic refinement over the newest
// 664 entries (lags 22..279).
//
// Notes below that lag range (down to LowerPeriodSearch::lowestFrequency) are
// found by a second, lower search that runs only when the first one finds
// nothing it can vouch for (LowerPeriodSearch, with its guards). A clear dip
// that is the octave of a note with a weak first partial (WeakFundamental) is
// reported as that note, the octave below.
//
// Each analysis also says whether the signal is falling: whether the later of
// the two windows it compared at the chosen lag holds less than
// fallingEnergyRatio of the earlier one's energy (a fall of more than 1 dB
// over one period). On a falling amplitude the difference function is
// smallest where the later window is weakest, so such a detection reads
// sharp: it measures the note's fall, not the note.
//
// A note that stops dead (a gate closing, an edit, a sample's end) inside the
// compared windows pulls the lag short the same way, yet may leave their
// energies within 1 dB of each other. So an analysis is also falling when the
// signal stops: when some newest stretch of the history holds less than
// stopEnergyRatio of the energy of the same stretch one lag earlier, while
// that earlier stretch was no quiet part of the note (at least stopFloor of the
// analysis's mean energy per entry).
//
// While the engine holds a note, an analysis that finds nothing it can vouch
// for, soon after an attack, is run once more on the history with that note
// cancelled: each entry less the entry one held period earlier (linearly
// interpolated), which removes every partial of the held note and keeps the
// period of anything else. A new note played while the last one still rings
// at its level (a legato line on open strings) shows there as a clear dip.
// What then still rings of the note held before is no new note.
//
// Every rule as the code runs it: docs/engine-rules.md, section 2.
struct PeriodTracker
{
    static constexpr int frameSize = 664, maxLag = 280, window = 384, minLag = 22;

    static constexpr float unconfident = 0.75f;                  // at or below: worth a lower search
    static constexpr int nearTopLags = 8;                        // a minimum this close to the top lag may be a ripple
    static constexpr float cancelledConfidence = 0.85f;          // a dip with the held note cancelled: above this
    static constexpr int cancelledPartials = 4;                  // its own first partials
    static constexpr double cancelledPartialFloor = 0.25;        // of the energy they must hold
    static constexpr float fallingEnergyRatio = 0.7943282f;      // 1 dB of amplitude
    static constexpr double stopEnergyRatio = 0.01;              // 20 dB
    static constexpr double stopFloor = 0.1;                     // of level squared, per entry

    // The ring holds the lower search's frame; the first search reads only its
    // newest 664 entries, which are the same values whatever the ring's size.
    static constexpr int historySize = 2 * LowerPeriodSearch::frameSize + 8;

    int decimation = 2, groupCount = 0, sinceAnalysis = 0, writeIndex = 0;
    float accumulator = 0.0f;
    float history[historySize] = {};
    float period = 0.0f, confidence = 0.0f, level = 0.0f;

    // Of the last analysis: the detection was made on a falling signal; it
    // repeats the lower search's previous report instead of a new search;
    // it comes from the lower search; it is the lower search's single
    // reading, which stands only within a run of agreeing readings.
    bool falling = false, repeated = false, belowRange = false, single = false;

    // The period the engine holds, input samples (0: none), and the one it
    // held before (0: none): what still rings of that note is no new note.
    // prepare clears both.
    float heldPeriod = 0.0f, earlierNote = 0.0f;

    // The engine's held note after every analysis (0: none); a move of more
    // than LowerPeriodSearch::agreement makes the last one the earlier note.
    void holdNote (float period)
    {
        if (period > 0.0f && heldPeriod > 0.0f && ! LowerPeriodSearch::agreesWith (period, heldPeriod))
            earlierNote = heldPeriod;
        heldPeriod = period;
    }

    LowerPeriodSearch lower;

    // Off: the tracker reports exactly what the first search finds (for
    // comparisons with the behaviour before the lower search existed).
    bool searchBelowRange = true;

    // The lowest note the lower search looks for, Hz (set before prepare;
    // a higher one is for comparisons with the earlier, shorter reach).
    double lowestNote = LowerPeriodSearch::lowestFrequency;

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
    void analyseFrame();
    void analyseWithoutHeldNote();

    // Copies the newest frameSize entries, oldest first; false when one is not finite.
    bool readNewestFrame (float* x) const;

    // d[0..279] = d(tau = 1..280): for each lag the sum over n = 0..383 of
    // (frame[n] - frame[n + tau])^2 in float, summed in increasing n. frame
    // holds 664 entries. Both versions give bit-identical results.
    static void differenceFunctionPlain (const float* frame, float* d);
    static void differenceFunctionFast (const float* frame, float* d);   // the widest the processor has
    static void differenceFunctionSse2 (const float* frame, float* d);   // the x86-64 baseline

    // Whether the window `lag` entries later than frame[0..window-1] holds less
    // than fallingEnergyRatio of its energy (sums of squares in double).
    static bool fallsOver (const float* frame, int lag);

    // Whether the signal stopped within the newest history: for some m, the
    // newest m entries hold less than stopEnergyRatio of the energy of the m
    // entries `lag` earlier, and those hold at least stopFloor * m * level^2
    // (sums in double; m up to the ring's size less the lag).
    bool stopsWithin (int lag) const;

    // Off: no stop test (for comparisons with the behaviour before it).
    bool stopIsFall = true;

    // Off: no analysis with the held note cancelled (for comparisons).
    bool cancelsHeldNote = true;

    // The newest frameSize entries less the entries heldLag earlier (in
    // entries, linearly interpolated), oldest first; false when the delayed
    // entries reach beyond the ring or one of them is not finite.
    bool readCancelledFrame (float heldLag, float* z) const;

    // Off: a clear dip is the note even when its waveform repeats far better
    // at twice the lag (WeakFundamental; for comparisons with the behaviour
    // before).
    bool weakFundamentals = true;
};
