#pragma once

#include "LoopStability.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// The filter quantities of the four resonator loops of a frame. They depend
// only on the tracked period P, the damping pole p and the harmonic number, so
// both channels share one set, and a frame whose P and p are bit for bit those
// of the previous computation reuses it. Most of the work depends on P alone
// and is kept apart, so a gliding glow knob (p moving, P settled) costs one
// arctangent and one square root per loop. The feedback multipliers fb / g are
// kept the same way.
//
// Every value is produced by exactly the single-precision operations of the
// plain per-loop formulas, in the same order: reusing a value is only ever
// done where the inputs are identical.
//
// A loop whose compensation would make it ring by itself (LoopStability) is
// built differently: its high-pass pole moves so that the band-pass of the two
// filters peaks at the harmonic, and its gain and phase terms are taken in
// forms without cancellation at long periods. Its gain at the harmonic stays
// the feedback, and no other frequency gets more. Every other loop keeps the
// plain formulas.
//
// A loop changes form without a seam:
// - plain to centred as soon as the plain form would ring by itself;
// - centred back to plain only after the plain form has stayed clear of
//   ringing by a margin for holdSeconds: it does not ring, and away from its
//   harmonic it would not ring even with its feedback raised to 1 (its
//   multiplier 1 / fb times larger): no tone of the loop but its harmonic
//   lasts as long as the harmonic itself. The harmonic does not count there:
//   a larger multiplier gives it a gain of 1 or more, at exactly a whole turn.
//   The band where the gain exceeds 1 only grows with the multiplier, so a
//   loop clear by the margin is clear.
// - either way the loop glides from one form to the other over glideSeconds:
//   its delay, gain and high-pass step move on a straight line between the
//   two forms' values, and the multiplier is the feedback over the gliding gain.
// Before the first update after a prepare, every loop is plain, and the first
// update puts each loop straight into its form.
//
// A loop loses the same fraction of its signal each time round, so per second
// it loses in proportion to its harmonic's frequency. Outside the retune
// window no loop may lose more per second than a loop at a reference
// frequency (lossReferenceFrequency, or endlessLossReferenceFrequency while
// the held level never decays): a loop whose harmonic period P / n is shorter
// than the reference period R (rate / reference frequency) gets the feedback
// fb^((P / n) / R) in place of fb. Loops at or below the reference frequency
// keep fb itself.
//
// Every rule as the code runs it: docs/engine-rules.md, section 6.
struct HarmonicCoefficients
{
    static constexpr int numHarmonics = 4;
    static constexpr double holdSeconds = 1.0;
    static constexpr double glideSeconds = 0.03;
    static constexpr float lossReferenceFrequency = 55.0f;          // Hz
    static constexpr float endlessLossReferenceFrequency = 10.0f;   // Hz

    // Per-loop values the sample loop reads.
    float delay[numHarmonics] = {};             // delay-line read position, samples (at least 4)
    float loopGain[numHarmonics] = {};          // compensated gain g = max(g2 * g1, 0.05)
    float feedbackOverGain[numHarmonics] = {};  // fb / g, the loop's feedback multiplier
    float highPassStep[numHarmonics] = {};      // a2, step of the DC-tracking low-pass
    float feedback[numHarmonics] = {};          // the loop's feedback at its harmonic, fb or the capped one
    bool centred[numHarmonics] = {};            // the loop's form is (or is gliding to) the centred one
    float dampStep = 0.0f;                      // 1 - p, step of the damping low-pass

    // Sets the hold and glide lengths for this rate and starts every loop plain.
    void prepare (double sampleRate)
    {
        holdFrames = (int) (holdSeconds * sampleRate);
        glideFrames = std::max (1, (int) (glideSeconds * sampleRate));
        for (int k = 0; k < numHarmonics; ++k)
        {
            centred[k] = false;
            clearFrames[k] = blend[k] = 0;
            clearOfRinging[k] = false;
        }
        valid = false;
    }

    // Where loop k stands between its plain (0) and its centred form (glideFrames).
    int formPosition (int k) const { return blend[k]; }
    int formGlideFrames() const { return glideFrames; }

    // Brings the set up to date for period P, damping pole p and loop feedback
    // fb, its loss per second capped at that of a loop whose harmonic period
    // is lossReferencePeriod samples (0: not capped, as in the retune window);
    // call once per frame (the loops' forms hold and glide by frames).
    void update (float P, float p, float fb, float lossReferencePeriod = 0.0f)
    {
        const bool fresh = ! valid;
        const bool periodChanged = ! (valid && bitsOf (P) == lastPeriodBits);
        const bool poleChanged = ! (valid && bitsOf (p) == lastPoleBits);
        const bool feedbackChanged = ! (valid && bitsOf (fb) == lastFeedbackBits && bitsOf (lossReferencePeriod) == lastReferenceBits);
        const bool inputsChanged = periodChanged || poleChanged || feedbackChanged;

        if (periodChanged)
            computePeriodTerms (P);

        if (periodChanged || feedbackChanged)
            computeFeedback (fb, lossReferencePeriod);

        if (periodChanged || poleChanged)
        {
            computePoleTerms (p);
            for (bool& known : centredKnown)
                known = false;
        }

        for (int k = 0; k < numHarmonics; ++k)
        {
            if (inputsChanged)
                judgeLoop (k, p, feedback[k]);
            const int before = blend[k];
            moveForm (k, fresh);
            if (inputsChanged || blend[k] != before || (blend[k] > 0 && blend[k] < glideFrames))
                setLoop (k, p, feedback[k]);
        }

        valid = true;
        lastPeriodBits = bitsOf (P);
        lastPoleBits = bitsOf (p);
        lastFeedbackBits = bitsOf (fb);
        lastReferenceBits = bitsOf (lossReferencePeriod);
    }


    // The reference period of the loss cap at this rate, held level decaying or not.
    static float lossReferencePeriod (double sampleRate, bool endless)
    {
        return (float) sampleRate / (endless ? endlessLossReferenceFrequency : lossReferenceFrequency);
    }

    // Forgets the cache, so the next update computes everything and puts
    // each loop straight into its form.
    void invalidate() { valid = false; }

    // Reuse is decided on the exact bit pattern of an input.
    static std::uint32_t bitsOf (float x)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        return bits;
    }

private:
    // Terms of P alone, per harmonic n = k + 1.
    float w[numHarmonics] = {}, sw[numHarmonics] = {}, cw[numHarmonics] = {};
    float halfSine[numHarmonics] = {};       // sin(w / 2)
    float g2[numHarmonics] = {};
    float plainStep[numHarmonics] = {};      // a2 = 1 - q
    float highPassLead[numHarmonics] = {};   // (pi/2 - w/2 - f2) / w
    float periodPart[numHarmonics] = {};     // P / n

    // Terms of P and p: the low-pass lag, and each loop both ways.
    float lowPassLag[numHarmonics] = {};     // f1
    float plainDelay[numHarmonics] = {}, plainGain[numHarmonics] = {};
    float centredDelay[numHarmonics] = {}, centredGain[numHarmonics] = {}, centredStep[numHarmonics] = {};
    bool centredKnown[numHarmonics] = {};

    // The forms: frames the plain form has stayed clear by the margin while
    // the loop is centred; whether it is clear now; the glide position.
    int clearFrames[numHarmonics] = {};
    bool clearOfRinging[numHarmonics] = {};
    int blend[numHarmonics] = {};
    int holdFrames = 0, glideFrames = 1;

    // Keeps a square root's argument positive, far below any real value.
    static constexpr float smallestSquare = 1e-30f;

    bool valid = false;
    std::uint32_t lastPeriodBits = 0, lastPoleBits = 0, lastFeedbackBits = 0, lastReferenceBits = 0;

    // Each loop's feedback: fb^((P / n) / R) for a harmonic period P / n
    // shorter than the reference period R, else fb.
    void computeFeedback (float fb, float referencePeriod)
    {
        const float logFeedback = std::log (fb);
        for (int k = 0; k < numHarmonics; ++k)
            feedback[k] = periodPart[k] < referencePeriod ? std::exp (logFeedback * (periodPart[k] / referencePeriod)) : fb;
    }

    void computePeriodTerms (float P)
    {
        for (int k = 0; k < numHarmonics; ++k)
        {
            const float n = (float) (k + 1);
            w[k] = n * 6.2831855f / P;
            sw[k] = std::sin (w[k]);
            cw[k] = std::cos (w[k]);
        }

        for (int k = 0; k < numHarmonics; ++k)
        {
            const float n = (float) (k + 1);

            // The high-pass: a one-pole low-pass at a twentieth of the
            // harmonic, subtracted from its input.
            const float q = std::exp (n * -0.31415927f / P);
            const float a2 = 1.0f - q;
            const float q2 = 1.0f - a2;
            plainStep[k] = a2;

            // sin(w / 2): for n = 2 and 4, w / 2 is exactly the w of n = 1 and 2
            // (n * 2pi is scaled by a power of two, and so is its quotient by P),
            // so their sines are already known.
            halfSine[k] = (k == 1) ? sw[0] : (k == 3) ? sw[1] : std::sin (w[k] * 0.5f);

            const float m2 = std::sqrt (std::max (1.0f - cw[k] * (2.0f * q2) + q2 * q2, 1e-6f));
            g2[k] = halfSine[k] * (2.0f * q2) / m2;

            const float f2 = std::atan2 (q2 * sw[k], 1.0f - q2 * cw[k]);
            highPassLead[k] = (1.5707964f - w[k] * 0.5f - f2) / w[k];
            periodPart[k] = P / n;
        }
    }

    void computePoleTerms (float p)
    {
        dampStep = 1.0f - p;

        for (int k = 0; k < numHarmonics; ++k)
        {
            const float m1 = std::sqrt (std::max (1.0f - 2.0f * p * cw[k] + p * p, 1e-6f));
            const float g1 = (1.0f - p) / m1;
            const float f1 = std::atan2 (p * sw[k], 1.0f - p * cw[k]);

            lowPassLag[k] = f1;
            plainDelay[k] = std::max (4.0f, highPassLead[k] + (periodPart[k] - f1 / w[k]));
            plainGain[k] = std::max (g2[k] * g1, 0.05f);
        }
    }

    // The form loop k should take for the present inputs: centred at once
    // when the plain form would ring; while centred, whether the plain form
    // is clear by the margin (the wider band first: it settles most loops
    // that are not clear).
    void judgeLoop (int k, float p, float fb)
    {
        const float plainMultiplier = fb / plainGain[k];
        const double harmonicU = 2.0 * ((double) halfSine[k] * halfSine[k]);

        if (! centred[k])
        {
            centred[k] = LoopStability::ringsByItself (plainMultiplier, p, plainStep[k], plainDelay[k], harmonicU);
            clearFrames[k] = 0;
            clearOfRinging[k] = false;
            return;
        }

        clearOfRinging[k] = ! LoopStability::ringsAwayFromHarmonic (plainMultiplier, p, plainStep[k], plainDelay[k], harmonicU,
                                                                    1.0 / (double) fb)
                         && ! LoopStability::ringsByItself (plainMultiplier, p, plainStep[k], plainDelay[k], harmonicU);
    }

    // One frame of the hold and the glide.
    void moveForm (int k, bool fresh)
    {
        if (centred[k] && ! clearOfRinging[k])
        {
            clearFrames[k] = 0;
        }
        else if (centred[k])
        {
            if (++clearFrames[k] >= holdFrames)
            {
                centred[k] = false;
                clearFrames[k] = 0;
                clearOfRinging[k] = false;
            }
        }

        const int target = centred[k] ? glideFrames : 0;
        if (fresh)
            blend[k] = target;
        else if (blend[k] < target)
            ++blend[k];
        else if (blend[k] > target)
            --blend[k];
    }

    // Loop k's values at its glide position.
    void setLoop (int k, float p, float fb)
    {
        if (blend[k] == 0)
        {
            delay[k] = plainDelay[k];
            loopGain[k] = plainGain[k];
            highPassStep[k] = plainStep[k];
            feedbackOverGain[k] = fb / plainGain[k];
            return;
        }

        if (! centredKnown[k])
            computeCentredTerms (k, p);

        if (blend[k] == glideFrames)
        {
            delay[k] = centredDelay[k];
            loopGain[k] = centredGain[k];
            highPassStep[k] = centredStep[k];
        }
        else
        {
            const float x = (float) blend[k] / (float) glideFrames;
            delay[k] = plainDelay[k] + x * (centredDelay[k] - plainDelay[k]);
            loopGain[k] = plainGain[k] + x * (centredGain[k] - plainGain[k]);
            highPassStep[k] = plainStep[k] + x * (centredStep[k] - plainStep[k]);
        }
        feedbackOverGain[k] = fb / loopGain[k];
    }

    // The high-pass pole q2 = s^2 that puts the band-pass's peak at the
    // harmonic, with u = 1 - cos w: s = (1 - p) / (sqrt((1 - p)^2 + p u^2) + u sqrt(p)).
    // Then the loop's terms as in the plain formulas, except that the filter
    // magnitudes' 1 - 2x cos w + x^2 is written (1 - x)^2 + 4x sin^2(w / 2)
    // and the high-pass phase's 1 - x cos w is written (1 - x) + 2x sin^2(w / 2):
    // these keep their precision where cos w is close to 1, at long periods,
    // where the plain form can overstate the loop's gain at the harmonic.
    void computeCentredTerms (int k, float p)
    {
        const float hs = halfSine[k];
        const float u = 2.0f * (hs * hs);
        const float d1 = 1.0f - p;

        const float s = d1 / (std::sqrt (d1 * d1 + p * (u * u)) + u * std::sqrt (p));
        const float a2 = 1.0f - s * s;
        const float q2 = 1.0f - a2;
        const float d2 = 1.0f - q2;

        const float m1 = std::sqrt (std::max (d1 * d1 + 4.0f * p * (hs * hs), 1e-6f));
        const float g1 = d1 / m1;
        // No floor here: the sum is free of cancellation, and a floor would
        // overstate the gain for harmonic periods of thousands of samples.
        const float m2 = std::sqrt (std::max (d2 * d2 + 4.0f * q2 * (hs * hs), smallestSquare));
        const float g2c = hs * (2.0f * q2) / m2;
        const float f2 = std::atan2 (q2 * sw[k], d2 + q2 * u);
        const float lead = (1.5707964f - w[k] * 0.5f - f2) / w[k];

        centredStep[k] = a2;
        centredDelay[k] = std::max (4.0f, lead + (periodPart[k] - lowPassLag[k] / w[k]));
        centredGain[k] = std::max (g2c * g1, 0.05f);
        centredKnown[k] = true;
    }
};
