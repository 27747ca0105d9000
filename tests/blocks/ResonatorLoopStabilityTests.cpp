// Resonator loops that would ring by themselves: the closed-form test against
// the loops' numerically worked-out responses, and the bank's filter
// quantities over the playing range of every lever position, glow setting and
// sample rate: no loop holds a tone of its own, and every loop that would not
// have done so keeps its plain arithmetic bit for bit.

#include "HarmonicCoefficients.h"
#include "LoopResponse.h"
#include "LoopStability.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <iostream>

namespace
{
    std::uint32_t bitsOf (float x)
    {
        std::uint32_t b;
        std::memcpy (&b, &x, sizeof b);
        return b;
    }

    // The voicing of the three lever positions: tone frequency and feedback floor.
    constexpr float toneConstants[3] = { 0.556f, 0.263f, 0.133f };
    constexpr float feedbackFloors[3] = { 0.998f, 0.9985f, 0.999f };

    float dampPole (int lever, float glow, double sampleRate)
    {
        const float toneFrequency = 1000.0f / toneConstants[lever];
        return std::exp ((glow + 0.6f) * toneFrequency * -6.2831855f / (float) sampleRate);
    }

    float loopFeedback (int lever, float halflife)
    {
        const float cube = std::pow (halflife, 3.0f);
        return (cube * (1.0f - feedbackFloors[lever]) + feedbackFloors[lever]) * 0.999f;
    }

    // One loop by the plain formulas: what every loop was before.
    struct PlainLoop
    {
        float delay, gain, multiplier, step, dampPole;
        double harmonicU;   // 1 - cos w

        PlainLoop (float P, float p, float fb, int k)
        {
            const float n = (float) (k + 1);
            const float w = n * 6.2831855f / P;
            const float sw = std::sin (w), cw = std::cos (w);
            const float m1 = std::sqrt (std::max (1.0f - 2.0f * p * cw + p * p, 1e-6f));
            const float g1 = (1.0f - p) / m1;
            const float q = std::exp (n * -0.31415927f / P);
            step = 1.0f - q;
            const float q2 = 1.0f - step;
            const float m2 = std::sqrt (std::max (1.0f - cw * 2.0f * q2 + q2 * q2, 1e-6f));
            const float halfSine = std::sin (w * 0.5f);
            harmonicU = 2.0 * ((double) halfSine * halfSine);
            const float g2 = halfSine * 2.0f * q2 / m2;
            const float f1 = std::atan2 (p * sw, 1.0f - p * cw);
            const float f2 = std::atan2 (q2 * sw, 1.0f - q2 * cw);
            delay = std::max (4.0f, (1.5707964f - w * 0.5f - f2) / w + (P / n - f1 / w));
            gain = std::max (g2 * g1, 0.05f);
            multiplier = fb / gain;
            dampPole = p;
        }

        LoopResponse response() const { return { multiplier, dampPole, step, delay }; }
    };

    LoopResponse responseOf (const HarmonicCoefficients& h, float p, int k)
    {
        return { h.feedbackOverGain[k], p, h.highPassStep[k], h.delay[k] };
    }

    // The loop's multiplier and filters without the read's interpolation.
    LoopResponse filtersAlone (const LoopResponse& loop) { return { loop.K, loop.p, loop.a2, 1.0 }; }
}

TEST (LoopStability, FindsTheAlphaDroneOfA4)
{
    // A4 at 44.1 kHz, lever at Alpha, glow and halflife 0.5: the third and
    // fourth loops have a gain above 1 where their phase is zero, near 110 Hz
    // and 147 Hz; the first two do not.
    const double rate = 44100.0;
    const float P = (float) (rate / 440.0), p = dampPole (0, 0.5f, rate), fb = loopFeedback (0, 0.5f);
    const bool rings[4] = { false, false, true, true };
    const double expectedGain[4] = { 0.0, 0.0, 1.028, 1.140 };

    for (int k = 0; k < 4; ++k)
    {
        const PlainLoop loop (P, p, fb, k);
        EXPECT_EQ (LoopStability::ringsByItself (loop.multiplier, p, loop.step, loop.delay, loop.harmonicU), rings[k]) << "loop " << k + 1;
        if (rings[k])
            EXPECT_NEAR (loop.response().selfRingingGain(), expectedGain[k], 0.002) << "loop " << k + 1;
        else
            EXPECT_LT (loop.response().selfRingingGain(), 1.0) << "loop " << k + 1;
    }
}

TEST (LoopStability, NoAnswerFromInputsOutsideTheFilters)
{
    const float nan = std::nanf (""), inf = INFINITY;
    EXPECT_FALSE (LoopStability::ringsByItself (nan, 0.8f, 0.01f, 100.0f, 0.002));
    EXPECT_FALSE (LoopStability::ringsByItself (inf, 0.8f, 0.01f, 100.0f, 0.002));
    EXPECT_FALSE (LoopStability::ringsByItself (3.0f, nan, 0.01f, 100.0f, 0.002));
    EXPECT_FALSE (LoopStability::ringsByItself (3.0f, 1.0f, 0.01f, 100.0f, 0.002));
    EXPECT_FALSE (LoopStability::ringsByItself (3.0f, 0.8f, 0.0f, 100.0f, 0.002));
    EXPECT_FALSE (LoopStability::ringsByItself (3.0f, 0.8f, 0.01f, nan, 0.002));
    // A multiplier of at most 1 never rings: neither filter has a gain above 1.
    EXPECT_FALSE (LoopStability::ringsByItself (1.0f, 0.9f, 0.2f, 37.5f, 0.002));
}

TEST (ResonatorLoopGrid, NoLoopRingsByItselfAndOnlyRingingLoopsChange)
{
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    const float glows[] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };
    const float halflives[] = { 0.5f, 1.0f };   // the default, and the largest feedback

    int loops = 0, ringingBefore = 0, peakAboveOneBefore = 0, changed = 0, peakAboveOneAfter = 0;
    int ringingByLever[3] = {};
    double worstSelfRinging = 0.0, worstCentredPeakOverFeedback = 0.0, worstCentredAwayFromHarmonic = 0.0;

    for (int lever = 0; lever < 3; ++lever)
        for (float glow : glows)
            for (double rate : rates)
                for (float halflife : halflives)
                    for (int semitone = 0;; ++semitone)
                    {
                        const double frequency = 41.0 * std::pow (2.0, semitone / 12.0);
                        if (frequency > 1000.0)
                            break;

                        const float P = (float) (rate / frequency), p = dampPole (lever, glow, rate), fb = loopFeedback (lever, halflife);
                        HarmonicCoefficients h;
                        h.update (P, p, fb);

                        for (int k = 0; k < 4; ++k)
                        {
                            const PlainLoop before (P, p, fb, k);
                            const double ringingGainBefore = before.response().selfRingingGain();
                            const bool rang = ringingGainBefore > 1.0;
                            const bool peakAboveOne = before.response().peakGain() > 1.0;
                            ++loops;
                            ringingBefore += rang ? 1 : 0;
                            ringingByLever[lever] += rang ? 1 : 0;
                            peakAboveOneBefore += peakAboveOne ? 1 : 0;

                            // An unchanged loop (checked bit for bit below) responds as before.
                            const auto after = responseOf (h, p, k);
                            const double ringingGainAfter = h.centred[k] ? after.selfRingingGain() : ringingGainBefore;
                            worstSelfRinging = std::max (worstSelfRinging, ringingGainAfter);

                            const std::string where = "lever " + std::to_string (lever) + " glow " + std::to_string (glow) + " rate "
                                                    + std::to_string (rate) + " halflife " + std::to_string (halflife) + " "
                                                    + std::to_string (frequency) + " Hz loop " + std::to_string (k + 1);
                            ASSERT_LE (ringingGainAfter, 1.0) << where;
                            ASSERT_EQ (h.centred[k], rang) << where << ": gain " << ringingGainBefore << " where the phase is zero";

                            if (! h.centred[k])
                            {
                                ASSERT_EQ (bitsOf (h.delay[k]), bitsOf (before.delay)) << where;
                                ASSERT_EQ (bitsOf (h.loopGain[k]), bitsOf (before.gain)) << where;
                                ASSERT_EQ (bitsOf (h.feedbackOverGain[k]), bitsOf (before.multiplier)) << where;
                                ASSERT_EQ (bitsOf (h.highPassStep[k]), bitsOf (before.step)) << where;
                                peakAboveOneAfter += peakAboveOne ? 1 : 0;
                                continue;
                            }

                            // A changed loop: no frequency gets more than the
                            // feedback, and the harmonic gets the feedback, so
                            // the note decays as asked.
                            ++changed;
                            const double w = (k + 1) * 6.283185307179586 / P;
                            const double peak = after.peakGain();
                            worstCentredPeakOverFeedback = std::max (worstCentredPeakOverFeedback, peak / fb);
                            worstCentredAwayFromHarmonic = std::max (worstCentredAwayFromHarmonic, after.selfRingingGain (0.9, w, 0.02 * w));
                            ASSERT_LE (peak, fb * (1.0 + 1e-6)) << where;
                            const double harmonicGain = filtersAlone (after).gainAt (w);
                            ASSERT_LE (harmonicGain, fb * (1.0 + 1e-6)) << where;
                            if (h.loopGain[k] > 0.05f)
                                ASSERT_GE (harmonicGain, fb * (1.0 - 1e-5)) << where;
                        }
                    }

    std::cout << "loops " << loops << ", ringing by themselves before " << ringingBefore
              << " (Alpha " << ringingByLever[0] << ", Beta " << ringingByLever[1] << ", Gamma " << ringingByLever[2] << ")"
              << ", gain above 1 somewhere before " << peakAboveOneBefore << "; changed " << changed
              << ", unchanged with a gain above 1 away from any zero phase " << peakAboveOneAfter
              << "; worst gain at a zero phase after " << worstSelfRinging
              << ", worst changed loop's peak over its feedback " << std::setprecision (8) << worstCentredPeakOverFeedback
              << ", worst changed loop's gain at a zero phase away from its harmonic " << worstCentredAwayFromHarmonic << "\n";
    EXPECT_GT (ringingBefore, 0);
}

TEST (ResonatorLoopGrid, LongPeriodsNeverOutgrowTheFeedbackAtTheHarmonic)
{
    // Periods beyond a thousand samples: the plain high-pass gain loses
    // precision where cos w is close to 1. Where that would let the
    // fundamental's loop gain pass 1, the loop is rebuilt and its gain at the
    // harmonic is the feedback again.
    int rebuilt = 0;
    for (float P = 1000.0f; P < 3900.0f; P *= 1.01f)
    {
        const float p = dampPole (2, 1.0f, 96000.0), fb = loopFeedback (2, 1.0f);
        HarmonicCoefficients h;
        h.update (P, p, fb);
        const PlainLoop plain (P, p, fb, 0);
        const double w = 6.283185307179586 / P;

        const double plainHarmonicGain = filtersAlone (plain.response()).gainAt (w);
        const double harmonicGain = filtersAlone (responseOf (h, p, 0)).gainAt (w);
        if (plainHarmonicGain > 1.0)
        {
            EXPECT_TRUE (h.centred[0]) << "P " << P;
            ++rebuilt;
        }
        EXPECT_LE (harmonicGain, std::max ((double) fb * (1.0 + 1e-6), plainHarmonicGain)) << "P " << P;
        EXPECT_LT (harmonicGain, 1.0) << "P " << P;
    }
    EXPECT_GT (rebuilt, 0);
}

namespace
{
    // A held note's loop as the bank builds it, at the halflife 0.8, its
    // feedback capped in its loss per second at that of a 55 Hz loop.
    struct HeldLoop
    {
        int lever;
        float glow;
        double rate, frequency;
        int k;

        float feedback() const
        {
            HarmonicCoefficients h;
            h.update (period(), pole(), loopFeedback (lever, 0.8f), HarmonicCoefficients::lossReferencePeriod (rate, false));
            return h.feedback[k];
        }
        float period() const { return (float) (rate / frequency); }
        float pole() const { return dampPole (lever, glow, rate); }
    };

    std::ostream& operator<< (std::ostream& os, const HeldLoop& c)
    {
        return os << "lever " << c.lever << " glow " << c.glow << " rate " << c.rate << " " << c.frequency << " Hz loop " << c.k + 1;
    }
}

TEST (LoopStability, RingsAwayFromHarmonicAsTheLoopsResponseSays)
{
    // Whether a plain loop would ring away from its harmonic with its
    // feedback raised to 1 (the margin a centred loop must clear): loops that
    // ring by themselves, loops between ringing and that margin, and loops
    // that clear it. With the multiplier 1.25 times larger every one of them
    // rings at its harmonic, and away from it too.
    struct Case
    {
        HeldLoop loop;
        bool rings, ringsAway;
    };
    const Case cases[] = {
        { { 0, 0.5f, 44100.0, 440.0, 2 }, true, true },     // the Alpha drone of A4
        { { 0, 0.5f, 44100.0, 440.0, 3 }, true, true },
        { { 0, 0.0f, 48000.0, 220.0, 3 }, true, true },
        { { 0, 0.5f, 48000.0, 220.0, 3 }, false, false },   // the same loop, glow raised
        { { 0, 0.5f, 48000.0, 110.0, 0 }, false, false },
        { { 0, 1.0f, 48000.0, 440.0, 1 }, false, false },
        { { 1, 0.5f, 48000.0, 82.41, 2 }, false, false },
        { { 1, 0.0f, 48000.0, 330.0, 2 }, false, false },
        { { 2, 0.5f, 48000.0, 55.0, 0 }, false, true },     // clear, but by less than the margin
        { { 2, 0.9f, 48000.0, 55.0, 0 }, false, true },
        { { 2, 0.9f, 48000.0, 55.0, 2 }, true, true },
    };

    for (const auto& c : cases)
    {
        const float fb = c.loop.feedback(), p = c.loop.pole();
        const PlainLoop plain (c.loop.period(), p, fb, c.loop.k);
        const double margin = 1.0 / (double) fb;
        const bool ringsAway = LoopStability::ringsAwayFromHarmonic (plain.multiplier, p, plain.step, plain.delay, plain.harmonicU, margin);
        EXPECT_EQ (LoopStability::ringsByItself (plain.multiplier, p, plain.step, plain.delay, plain.harmonicU), c.rings) << c.loop;
        EXPECT_EQ (ringsAway, c.ringsAway) << c.loop;
        EXPECT_TRUE (LoopStability::ringsByItself (plain.multiplier, p, plain.step, plain.delay, plain.harmonicU, 1.25)) << c.loop;
        EXPECT_TRUE (LoopStability::ringsAwayFromHarmonic (plain.multiplier, p, plain.step, plain.delay, plain.harmonicU, 1.25)) << c.loop;

        // The loop's response, worked out numerically, with the multiplier
        // times the margin: its strongest tone away from the harmonic.
        auto raised = plain.response();
        raised.K *= margin;
        const double w = (c.loop.k + 1) * 6.283185307179586 / c.loop.period();
        const double awayGain = raised.selfRingingGain (0.99, w, 0.02 * w);
        EXPECT_EQ (awayGain > 1.0, c.ringsAway) << c.loop << ": gain " << awayGain;
        EXPECT_GT (std::abs (awayGain - 1.0), 1e-5) << c.loop << ": too close to call";
    }
}

TEST (LoopStability, OnTheDelaysFloorEveryTurnCounts)
{
    // A harmonic period of 3.5 samples: the delay sits on its floor of 4, the
    // harmonic is not at a whole turn, and the turn nearest it counts.
    const float P = 14.0f, p = 0.5f, fb = 0.99f;
    const PlainLoop plain (P, p, fb, 3);
    ASSERT_EQ (plain.delay, 4.0f);
    int ringing = 0;
    for (double scale : { 0.9, 1.0, 1.0 / fb, 1.1, 1.25, 2.0 })
    {
        const bool rings = LoopStability::ringsByItself (plain.multiplier, p, plain.step, plain.delay, plain.harmonicU, scale);
        EXPECT_EQ (LoopStability::ringsAwayFromHarmonic (plain.multiplier, p, plain.step, plain.delay, plain.harmonicU, scale), rings)
            << "scale " << scale;
        ringing += rings ? 1 : 0;
    }
    EXPECT_GT (ringing, 0);
}

TEST (LoopForms, ACentredLoopTurnsPlainASecondAfterItsBandClears)
{
    // A3 at 48 kHz, Alpha: the fourth loop rings by itself at glow 0 and is
    // clear at glow 0.5.
    const double rate = 48000.0;
    const HeldLoop ringing { 0, 0.0f, rate, 220.0, 3 }, clear { 0, 0.5f, rate, 220.0, 3 };
    const float P = ringing.period(), fb = loopFeedback (0, 0.8f), reference = HarmonicCoefficients::lossReferencePeriod (rate, false);
    const int k = ringing.k;

    HarmonicCoefficients h;
    h.prepare (rate);
    const int hold = (int) (HarmonicCoefficients::holdSeconds * rate), glide = h.formGlideFrames();
    ASSERT_EQ (glide, (int) (HarmonicCoefficients::glideSeconds * rate));

    h.update (P, ringing.pole(), fb, reference);
    EXPECT_TRUE (h.centred[k]);
    EXPECT_EQ (h.formPosition (k), glide);   // the first update puts the loop straight into its form

    // Clear for half the hold, one ringing frame, then clear for good: the
    // hold starts again from the ringing frame.
    for (int frame = 0; frame < hold / 2; ++frame)
        h.update (P, clear.pole(), fb, reference);
    h.update (P, ringing.pole(), fb, reference);
    EXPECT_EQ (h.formPosition (k), glide);

    int frames = 0;
    while (h.formPosition (k) > 0 && frames < 3 * hold)
    {
        h.update (P, frames % 2 == 0 ? clear.pole() : std::nextafter (clear.pole(), 1.0f), fb, reference);
        ++frames;
        if (frames < hold)
            ASSERT_EQ (h.formPosition (k), glide) << "frame " << frames;
    }
    EXPECT_FALSE (h.centred[k]);
    EXPECT_EQ (frames, hold + glide - 1);

    // Plain, it keeps the plain arithmetic bit for bit.
    const PlainLoop plain (P, clear.pole(), h.feedback[k], k);
    h.update (P, clear.pole(), fb, reference);
    EXPECT_EQ (bitsOf (h.delay[k]), bitsOf (plain.delay));
    EXPECT_EQ (bitsOf (h.loopGain[k]), bitsOf (plain.gain));
    EXPECT_EQ (bitsOf (h.highPassStep[k]), bitsOf (plain.step));
}

TEST (LoopForms, ALoopThatRingsAtItsHarmonicStaysCentred)
{
    // Long periods where the plain arithmetic overstates the fundamental's
    // gain: the plain form rings at the harmonic itself, though nowhere else.
    // The loop stays centred however long that lasts.
    const double rate = 96000.0;
    const float p = dampPole (0, 0.0f, rate), fb = loopFeedback (0, 0.5f);
    const float reference = HarmonicCoefficients::lossReferencePeriod (rate, false);
    int found = 0;
    for (float P = 1000.0f; P < 3900.0f && found < 2; P *= 1.001f)
    {
        HarmonicCoefficients probe;
        probe.update (P, p, fb, reference);
        const PlainLoop plain (P, p, probe.feedback[0], 0);
        const bool rings = LoopStability::ringsByItself (plain.multiplier, p, plain.step, plain.delay, plain.harmonicU);
        const bool ringsAway = LoopStability::ringsAwayFromHarmonic (plain.multiplier, p, plain.step, plain.delay, plain.harmonicU,
                                                                     1.0 / (double) probe.feedback[0]);
        if (! rings || ringsAway)
            continue;
        ++found;

        // The period moving by a hair every frame, so every frame is judged.
        HarmonicCoefficients h;
        h.prepare (rate);
        const int frames = (int) ((HarmonicCoefficients::holdSeconds + 2.0 * HarmonicCoefficients::glideSeconds) * rate);
        int leastPosition = h.formGlideFrames();
        for (int frame = 0; frame < frames; ++frame)
        {
            h.update (frame % 2 == 0 ? P : std::nextafter (P, 0.0f), p, fb, reference);
            leastPosition = std::min (leastPosition, h.formPosition (0));
        }
        EXPECT_TRUE (h.centred[0]) << "P " << P;
        EXPECT_EQ (leastPosition, h.formGlideFrames()) << "P " << P << ": the loop glided towards plain";
    }
    EXPECT_GT (found, 0);
}

TEST (LoopStability, RoughArgumentStaysWithinItsStatedError)
{
    double worst = 0.0;
    for (int i = 0; i <= 200000; ++i)
    {
        const double angle = 3.141592653589793 * i / 200000.0;
        for (double radius : { 1e-9, 1.0, 1e6 })
            worst = std::max (worst, std::abs (LoopStability::roughArgument (radius * std::cos (angle), radius * std::sin (angle)) - angle));
    }
    EXPECT_LE (worst, LoopStability::roughArgumentError);
    EXPECT_GT (worst, 0.5 * LoopStability::roughArgumentError);   // the stated error is not loose
}
