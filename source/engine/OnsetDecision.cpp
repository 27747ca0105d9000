#include "OnsetDecision.h"

#include <algorithm>
#include <cmath>

void OnsetDecision::reset()
{
    std::fill (recentLevels, recentLevels + recentAnalyses, 0.0f);
    nextSlot = 0;
    sinceAttack = attackHold;
}

void OnsetDecision::observeLevel (float level)
{
    if (! std::isfinite (level))
        level = 0.0f;

    const float highest = *std::max_element (recentLevels, recentLevels + recentAnalyses);
    if (level > highest * attackRise)
        sinceAttack = 0;
    else if (sinceAttack < attackHold)
        ++sinceAttack;
    recentLevels[nextSlot] = level;
    nextSlot = (nextSlot + 1) % recentAnalyses;
}

OnsetDecision::Step OnsetDecision::decide (bool locked, float targetPeriod, float period) const
{
    if (! locked)
        return Step::onset;

    const float ratio = period / targetPeriod;
    if (! (std::abs (ratio - 1.0f) > newNoteDistance))
        return Step::retarget;

    const bool octaveAway = std::abs (ratio * 0.5f - 1.0f) <= octaveTolerance
                            || std::abs (ratio * 2.0f - 1.0f) <= octaveTolerance;
    return octaveAway && ! attack() ? Step::keep : Step::onset;
}
