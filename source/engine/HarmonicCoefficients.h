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
struct HarmonicCoefficients
{
    static constexpr int numHarmonics = 4;

    // Per-loop values the sample loop reads.
    float delay[numHarmonics] = {};             // delay-line read position, samples (at least 4)
    float loopGain[numHarmonics] = {};          // compensated gain g = max(g2 * g1, 0.05)
    float feedbackOverGain[numHarmonics] = {};  // fb / g, the loop's feedback multiplier
    float highPassStep[numHarmonics] = {};      // a2, step of the DC-tracking low-pass
    bool centred[numHarmonics] = {};            // the loop uses the centred high-pass
    float dampStep = 0.0f;                      // 1 - p, step of the damping low-pass

    // Brings the set up to date for period P, damping pole p and loop feedback fb.
    void update (float P, float p, float feedback)
    {
        const bool periodChanged = ! (valid && bitsOf (P) == lastPeriodBits);
        const bool poleChanged = ! (valid && bitsOf (p) == lastPoleBits);

        if (periodChanged)
            computePeriodTerms (P);

        if (periodChanged || poleChanged)
        {
            computePoleTerms (p);
            for (bool& known : centredKnown)
                known = false;
        }

        if (periodChanged || poleChanged || ! (valid && bitsOf (feedback) == lastFeedbackBits))
            for (int k = 0; k < numHarmonics; ++k)
                chooseLoop (k, p, feedback);

        valid = true;
        lastPeriodBits = bitsOf (P);
        lastPoleBits = bitsOf (p);
        lastFeedbackBits = bitsOf (feedback);
    }

    // Forgets the cache, so the next update computes everything.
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

    bool valid = false;
    std::uint32_t lastPeriodBits = 0, lastPoleBits = 0, lastFeedbackBits = 0;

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

    // Loop k as the plain formulas give it, unless that would ring by itself.
    void chooseLoop (int k, float p, float feedback)
    {
        const float plainMultiplier = feedback / plainGain[k];
        const double harmonicU = 2.0 * ((double) halfSine[k] * halfSine[k]);
        centred[k] = LoopStability::ringsByItself (plainMultiplier, p, plainStep[k], plainDelay[k], harmonicU);

        if (! centred[k])
        {
            delay[k] = plainDelay[k];
            loopGain[k] = plainGain[k];
            highPassStep[k] = plainStep[k];
            feedbackOverGain[k] = plainMultiplier;
            return;
        }

        if (! centredKnown[k])
            computeCentredTerms (k, p);

        delay[k] = centredDelay[k];
        loopGain[k] = centredGain[k];
        highPassStep[k] = centredStep[k];
        feedbackOverGain[k] = feedback / centredGain[k];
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
        const float m2 = std::sqrt (std::max (d2 * d2 + 4.0f * q2 * (hs * hs), 1e-6f));
        const float g2c = hs * (2.0f * q2) / m2;
        const float f2 = std::atan2 (q2 * sw[k], d2 + q2 * u);
        const float lead = (1.5707964f - w[k] * 0.5f - f2) / w[k];

        centredStep[k] = a2;
        centredDelay[k] = std::max (4.0f, lead + (periodPart[k] - lowPassLag[k] / w[k]));
        centredGain[k] = std::max (g2c * g1, 0.05f);
        centredKnown[k] = true;
    }
};
