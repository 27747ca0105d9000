#include "OnsetDecision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
    using Step = OnsetDecision::Step;

    // A decision that has seen `analyses` analyses of a held note whose level
    // swings between 0.03 and 0.07 (the window of a low note's level is
    // shorter than its period), slowly decaying.
    OnsetDecision afterHeldNote (int analyses)
    {
        OnsetDecision decision;
        decision.reset();
        decision.observeLevel (0.0f);
        decision.observeLevel (0.08f);   // the pluck
        for (int i = 0; i < analyses; ++i)
            decision.observeLevel ((0.05f + 0.02f * (float) std::sin (1.3 * i)) * (1.0f - 0.002f * (float) i));
        return decision;
    }
}

TEST (OnsetDecision, NewNotesNeedASecondDetectionWithoutAnAttack)
{
    const auto held = afterHeldNote (40);
    ASSERT_FALSE (held.attack());

    // The step for a detection, and for the same detection once more.
    struct Case
    {
        bool locked;
        float target, period;
        Step first, again;
    };
    const Case cases[] = {
        { false, 200.0f, 200.0f, Step::onset, Step::onset },        // the first detection
        { false, 200.0f, 400.0f, Step::onset, Step::onset },
        { true, 200.0f, 204.0f, Step::retarget, Step::retarget },   // 2 %
        { true, 200.0f, 193.0f, Step::retarget, Step::retarget },   // 3.5 %
        { true, 200.0f, 210.0f, Step::keep, Step::onset },          // 5 %: confirmed by the second
        { true, 200.0f, 300.0f, Step::keep, Step::onset },          // a fifth
        { true, 200.0f, 400.0f, Step::keep, Step::keep },           // octave flips of the held note
        { true, 200.0f, 100.0f, Step::keep, Step::keep },
        { true, 200.0f, 415.0f, Step::keep, Step::keep },           // within 4 % of the octave
        { true, 200.0f, 97.0f, Step::keep, Step::keep },
        { true, 200.0f, 600.0f, Step::keep, Step::keep },           // three and four times the period
        { true, 200.0f, 790.0f, Step::keep, Step::keep },
        { true, 200.0f, 420.0f, Step::keep, Step::onset },          // 5 % off the octave
        { true, 200.0f, 94.0f, Step::keep, Step::onset },
    };
    for (const auto& c : cases)
    {
        auto decision = held;
        const std::string what = std::to_string (c.target) + " -> " + std::to_string (c.period) + (c.locked ? "" : " (unlocked)");
        EXPECT_EQ (decision.decide (c.locked, c.target, c.period), c.first) << what;
        decision.observeLevel (0.045f);
        EXPECT_EQ (decision.decide (c.locked, c.target, c.period * 1.01f), c.again) << what << ", again";
    }

    // A second detection that disagrees, or one that only repeats the
    // first's report, confirms nothing.
    auto decision = held;
    EXPECT_EQ (decision.decide (true, 200.0f, 300.0f), Step::keep);
    EXPECT_EQ (decision.decide (true, 200.0f, 300.0f, true), Step::keep);
    EXPECT_EQ (decision.decide (true, 200.0f, 250.0f), Step::keep);
    EXPECT_EQ (decision.decide (true, 200.0f, 251.0f), Step::onset);
}

TEST (OnsetDecision, WhatIsLeftAfterAFadedNoteStartsNothing)
{
    // 12 dB below the note's highest level, without an attack: never a new
    // note, however often it is found; with an attack it is one.
    auto faded = afterHeldNote (40);
    for (int i = 0; i < 10; ++i)
    {
        faded.observeLevel (0.08f * OnsetDecision::fadedNoteRatio * 0.9f);
        EXPECT_EQ (faded.decide (true, 200.0f, 300.0f), Step::keep) << "detection " << i;
    }
    faded.observeLevel (0.2f);
    ASSERT_TRUE (faded.attack());
    EXPECT_EQ (faded.decide (true, 200.0f, 300.0f), Step::onset);
}

TEST (OnsetDecision, AnOctaveThatPersistsIsFollowedWithoutAnOnset)
{
    // Flipping between the note and its octave never moves the target.
    auto flipping = afterHeldNote (40);
    for (int i = 0; i < 50; ++i)
    {
        flipping.observeLevel (0.04f);
        const float period = i % 3 == 2 ? 200.0f : 100.5f;
        EXPECT_EQ (flipping.decide (true, 200.0f, period), period == 200.0f ? Step::retarget : Step::keep) << "detection " << i;
    }

    // The same octave eight times in a row is followed, once, without an
    // onset; repeated reports and unclear detections between them neither
    // count nor break the run.
    auto moved = afterHeldNote (40);
    for (int i = 1; i <= OnsetDecision::octavePersistence; ++i)
    {
        moved.observeLevel (0.04f);
        if (i > 1)
        {
            EXPECT_EQ (moved.decide (true, 200.0f, 400.0f + (float) i, true), Step::keep);
            EXPECT_EQ (moved.decide (true, 200.0f, 400.0f + (float) i, false, OnsetDecision::octaveRunConfidence - 0.01f), Step::keep);
        }
        const auto step = moved.decide (true, 200.0f, 400.0f + (float) i);
        EXPECT_EQ (step, i < OnsetDecision::octavePersistence ? Step::keep : Step::retarget) << "detection " << i;
    }
}

TEST (OnsetDecision, AnOctaveWithANewAttackIsANewNote)
{
    // A second pluck: the level rises well above the held note's highest
    // level, over the analyses whose windows take it in.
    auto decision = afterHeldNote (40);
    decision.observeLevel (0.07f);
    decision.observeLevel (0.09f);
    decision.observeLevel (0.12f);
    EXPECT_TRUE (decision.attack());
    EXPECT_EQ (decision.decide (true, 200.0f, 100.0f), Step::onset);

    // That octave move used the attack up: flipping back is no onset, nor is
    // it in the analyses that still overlap the rise.
    EXPECT_FALSE (decision.attack());
    EXPECT_EQ (decision.decide (true, 100.0f, 200.0f), Step::keep);
    for (int i = 0; i < OnsetDecision::overlappingAnalyses; ++i)
    {
        decision.observeLevel (0.13f);
        EXPECT_FALSE (decision.attack());
    }

    // An attack stays fresh while the level holds (a little longer than its
    // hold, as the analyses overlapping the rise still see it): for
    // lateAttackHold analyses while no onset comes (a slapped note's pitch
    // may settle that late), for attackHold once a new note has used it;
    // then an octave is a flip again.
    const auto freshFor = [] (bool onsetAtOnce) {
        auto decision = afterHeldNote (40);
        decision.observeLevel (0.07f);
        decision.observeLevel (0.09f);
        decision.observeLevel (0.12f);
        if (onsetAtOnce)
            EXPECT_EQ (decision.decide (true, 200.0f, 150.0f), Step::onset);
        int fresh = 1;
        for (; fresh < 60; ++fresh)
        {
            decision.observeLevel (0.11f);
            if (! decision.attack())
                break;
        }
        EXPECT_EQ (decision.decide (true, onsetAtOnce ? 150.0f : 200.0f, onsetAtOnce ? 300.0f : 400.0f), Step::keep);
        return fresh;
    };
    const int unused = freshFor (false), used = freshFor (true);
    EXPECT_GE (unused, OnsetDecision::lateAttackHold);
    EXPECT_LE (unused, OnsetDecision::lateAttackHold + OnsetDecision::overlappingAnalyses);
    EXPECT_GE (used, OnsetDecision::attackHold);
    EXPECT_LE (used, OnsetDecision::attackHold + OnsetDecision::overlappingAnalyses);

    // A rise too small for a pluck is not one.
    auto small = afterHeldNote (40);
    small.observeLevel (0.08f);
    small.observeLevel (0.09f);
    small.observeLevel (0.09f);
    EXPECT_FALSE (small.attack());
}

TEST (OnsetDecision, ANoteFromSilenceIsAnAttackAndResetForgetsEverything)
{
    OnsetDecision decision;
    decision.reset();
    for (int i = 0; i < 20; ++i)
        decision.observeLevel (0.0f);
    EXPECT_FALSE (decision.attack());
    decision.observeLevel (0.01f);
    EXPECT_TRUE (decision.attack());

    auto held = afterHeldNote (40);
    held.reset();
    EXPECT_FALSE (held.attack());
    held.observeLevel (0.02f);
    EXPECT_TRUE (held.attack());

    // A non-finite level counts as silence and leaves the decision usable.
    auto odd = afterHeldNote (40);
    odd.observeLevel (std::numeric_limits<float>::quiet_NaN());
    odd.observeLevel (std::numeric_limits<float>::infinity());
    EXPECT_FALSE (odd.attack());
    EXPECT_EQ (odd.decide (true, 200.0f, 400.0f), Step::keep);
}
