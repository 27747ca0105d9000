#pragma once

// Decides what an accepted detection does to the note the engine follows: the
// first detection, or one more than 4 % away from the current target, is a new
// note (an onset); a nearer one only moves the target. A detection about an
// octave away (twice or half the target period, within 4 %) is a new note only
// when it comes with a new attack; otherwise it is the analysis flipping
// between a held note and its octave, and the current tuning stays.
//
// A new attack is the tracker's input level (the RMS of its newest entries at
// each analysis) rising above attackRise times the highest level of the
// recentAnalyses analyses before it. The highest, because the level of a low
// note swings from one analysis to the next (its window is shorter than the
// note's period); a pluck rises above all of that. An attack stays fresh for
// attackHold analyses, as the new note's first detection may come later.
class OnsetDecision
{
public:
    enum class Step
    {
        retarget,   // same note: follow the period
        onset,      // new note: retune at once and restart
        keep        // octave flip of the held note: ignore
    };

    static constexpr float newNoteDistance = 0.04f;
    static constexpr float octaveTolerance = 0.04f;
    static constexpr float attackRise = 1.4f;      // about 3 dB
    static constexpr int recentAnalyses = 8;       // about 45 ms at the usual analysis rate
    static constexpr int attackHold = 16;          // about 90 ms

    void reset();

    // The level of every analysis of the tracker, accepted or not, in order,
    // before the decision on that analysis.
    void observeLevel (float level);

    Step decide (bool locked, float targetPeriod, float period) const;

    // True while an attack is fresh.
    bool attack() const { return sinceAttack < attackHold; }

private:
    float recentLevels[recentAnalyses] = {};
    int nextSlot = 0;
    int sinceAttack = attackHold;
};
