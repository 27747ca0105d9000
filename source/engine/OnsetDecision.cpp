#include "OnsetDecision.h"

#include <algorithm>
#include <cmath>

void OnsetDecision::reset()
{
    std::fill (recentLevels, recentLevels + keptLevels, 0.0f);
    nextSlot = 0;
    sinceAttack = lateAttackHold;
    onsetSinceAttack = true;
    refractory = 0;
    octaveRun = 0;
    octaveRunPeriod = 0.0f;
    latestLevel = notePeak = 0.0f;
    unconfirmedPeriod = 0.0f;
}

void OnsetDecision::observeLevel (float level)
{
    if (! std::isfinite (level))
        level = 0.0f;

    // The oldest comparedAnalyses of the kept levels: the slot about to be
    // overwritten and the ones after it.
    float highest = 0.0f;
    for (int i = 0; i < comparedAnalyses; ++i)
        highest = std::max (highest, recentLevels[(nextSlot + i) % keptLevels]);

    if (refractory > 0)
        --refractory;
    else if (level > highest * attackRise)
    {
        // A rise seen again within overlappingAnalyses analyses after the last
        // one (by the analyses whose windows still hold it) is the same attack.
        if (sinceAttack > overlappingAnalyses)
            onsetSinceAttack = false;
        sinceAttack = 0;
    }
    else if (sinceAttack < lateAttackHold)
        ++sinceAttack;

    recentLevels[nextSlot] = level;
    nextSlot = (nextSlot + 1) % keptLevels;
    latestLevel = level;
    notePeak = std::max (notePeak, level);
}

OnsetDecision::Step OnsetDecision::decide (bool locked, float targetPeriod, float period, bool repeated, float confidence)
{
    const float ratio = period / targetPeriod;
    // An octave either way, or the period three or four times as long (a
    // twelfth or two octaves below: what analyses of a fading note in noise
    // find), is a flip of the held note unless the note really moves.
    const bool octave = locked && (std::abs (ratio * 0.5f - 1.0f) <= octaveTolerance
                                   || std::abs (ratio * 2.0f - 1.0f) <= octaveTolerance
                                   || std::abs (ratio / 3.0f - 1.0f) <= octaveTolerance
                                   || std::abs (ratio * 0.25f - 1.0f) <= octaveTolerance);

    const bool sameAttack = attackRetunes && locked && attack() && onsetSinceAttack;

    if (! octave || attack())
    {
        const bool newNote = ! locked || std::abs (ratio - 1.0f) > newNoteDistance;
        if (newNote && locked && ! attack())
        {
            if (latestLevel < notePeak * fadedNoteRatio)
                return Step::keep;

            const bool confirmed = ! repeated && unconfirmedPeriod > 0.0f && std::abs (period / unconfirmedPeriod - 1.0f) <= newNoteDistance;
            if (! confirmed)
            {
                if (! repeated)
                    unconfirmedPeriod = period;
                return Step::keep;
            }
        }
        unconfirmedPeriod = 0.0f;

        if (octave)
        {
            // The attack's one octave move.
            sinceAttack = lateAttackHold;
            refractory = overlappingAnalyses;
        }
        octaveRun = 0;
        if (newNote && sameAttack)
            return Step::retune;
        if (newNote)
        {
            notePeak = latestLevel;
            onsetSinceAttack = true;
        }
        return newNote ? Step::onset : Step::retarget;
    }

    if (repeated || ! (confidence >= octaveRunConfidence))
        return Step::keep;

    const bool continuesRun = octaveRun > 0 && std::abs (period / octaveRunPeriod - 1.0f) <= octaveTolerance;
    octaveRun = continuesRun ? octaveRun + 1 : 1;
    octaveRunPeriod = period;

    if (octaveRun < octavePersistence)
        return Step::keep;

    octaveRun = 0;
    return Step::retarget;
}
