#pragma once

#include <cmath>

// Decides what an accepted detection does to the note the engine follows: the
// first detection, or one more than 4 % away from the current target, is a new
// note (an onset); a nearer one only moves the target. A detection about an
// octave away (twice, half, three or four times the target period, within
// 4 %) is a new note only when it comes with a new attack; otherwise it is the
// analysis flipping between a held note and its octave, and the current
// tuning stays. Only when octavePersistence such detections in a row agree,
// the note has really moved by an octave (one of two ringing notes ended, or
// the fundamental died away): the target follows, still without an onset.
//
// A new attack is the tracker's input level (the RMS of its newest entries at
// each analysis) rising above attackRise times the highest level of the
// comparedAnalyses analyses before the latest overlapping ones. The highest,
// because the level of a low note swings from one analysis to the next (its
// window is shorter than the note's period); a pluck rises above all of that.
// Not the overlapping ones, whose windows already hold part of the rise. An
// attack stays fresh for attackHold analyses, as the new note's first
// detection may come later, and, while no onset has come since it, until
// lateAttackHold (a low note's first clear detection can take that long). A
// rise seen again within overlappingAnalyses + 1 analyses of the attack is
// the same attack. An attack allows one octave move: the onset (or retune) it
// gives uses it up, and the analyses that overlap its rise start no new one.
// An attack starts one note: once it has given an onset, a later new note
// while it is fresh retunes without an onset (attackRetunes).
//
// Only independent, clear analyses count toward the octave run: a detection
// that repeats an earlier analysis's report, or whose confidence is below
// octaveRunConfidence (the kind noise gives), neither extends nor breaks it.
//
// A detection more than 4 % away that comes without an attack while the level
// has faded below fadedNoteRatio of the highest level since the held note's
// onset is no new note either: it is what is left after the note (hum, noise,
// a neighbouring string), and the held note stays. Nor is a louder one at
// once: without an attack a new note needs the next independent detection
// that reaches this confirmation to agree with it (within newNoteDistance),
// so single detections of noise do not start notes.
//
// Every rule as the code runs it: docs/engine-rules.md, section 4.
class OnsetDecision
{
public:
    enum class Step
    {
        retarget,   // same note: follow the period
        onset,      // new note: retune at once and restart
        keep,       // octave flip of the held note: ignore
        retune      // the same attack's note read again: retune at once, no new note
    };

    static constexpr float newNoteDistance = 0.04f;
    static constexpr float octaveTolerance = 0.04f;
    static constexpr float attackRise = 1.4f;      // about 3 dB
    static constexpr int overlappingAnalyses = 2;  // the level's window spans three analyses
    static constexpr int comparedAnalyses = 8;     // about 45 ms at the usual analysis rate
    static constexpr int attackHold = 16;          // about 90 ms
    static constexpr int lateAttackHold = 26;      // about 0.15 s, while no onset has come since the attack
    static constexpr int octavePersistence = 8;
    static constexpr float octaveRunConfidence = 0.85f;
    static constexpr float fadedNoteRatio = 0.25f; // 12 dB below the note's highest level

    void reset();

    // The level of every analysis of the tracker, accepted or not, in order,
    // before the decision on that analysis.
    void observeLevel (float level);

    // The step for an accepted detection, whose level was the one observed
    // last; call once per accepted detection. repeated: the detection repeats
    // an earlier analysis's report.
    Step decide (bool locked, float targetPeriod, float period, bool repeated = false, float confidence = 1.0f);

    // True while an attack is fresh: for attackHold analyses, and until
    // lateAttackHold while no onset has come since it.
    bool attack() const
    {
        return sinceAttack < attackHold || (lateAttacks && ! onsetSinceAttack && sinceAttack < lateAttackHold);
    }

    // Off: an attack stays fresh for attackHold analyses only (for
    // comparisons with the behaviour before).
    bool lateAttacks = true;

    // An attack starts one note: a detection more than 4 % away that comes
    // while the attack is still fresh and after it already gave an onset is
    // the tracker reading the same note again as its transient settles (a
    // legato note's first analyses hold the last note too, and give a
    // multiple of both periods first). It retunes without a new onset. Off:
    // each such detection is a new onset (for comparisons).
    bool attackRetunes = true;

    // A falling detection that agrees (within newNoteDistance) with the new
    // note awaiting its confirmation counts as an independent detection: in
    // a legato line the last note rings on under the new one, their beating
    // makes every other analysis fall, and the confirmation would wait for a
    // steady one. Off: falling detections never reach the decision (for
    // comparisons).
    bool fallingConfirms = true;

    // True when `period` would confirm the new note awaiting confirmation.
    bool awaitsConfirmation (float period) const
    {
        return unconfirmedPeriod > 0.0f && std::abs (period / unconfirmedPeriod - 1.0f) <= newNoteDistance;
    }

private:
    static constexpr int keptLevels = overlappingAnalyses + comparedAnalyses;
    float recentLevels[keptLevels] = {};           // newest at nextSlot - 1
    int nextSlot = 0;
    int sinceAttack = lateAttackHold;
    bool onsetSinceAttack = true;
    int refractory = 0;                            // analyses left in which no attack starts
    int octaveRun = 0;
    float octaveRunPeriod = 0.0f;
    float latestLevel = 0.0f;                      // of the last observed analysis
    float unconfirmedPeriod = 0.0f;                // a new note without an attack, awaiting its second detection
    float notePeak = 0.0f;                         // highest level since the last onset
};
