#pragma once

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
struct HarmonicCoefficients
{
    static constexpr int numHarmonics = 4;

    // Per-loop values the sample loop reads.
    float delay[numHarmonics] = {};             // delay-line read position, samples (at least 4)
    float loopGain[numHarmonics] = {};          // compensated gain g = max(g2 * g1, 0.05)
    float feedbackOverGain[numHarmonics] = {};  // fb / g, the loop's feedback multiplier
    float highPassStep[numHarmonics] = {};      // a2 = 1 - q, step of the DC-tracking low-pass
    float dampStep = 0.0f;                      // 1 - p, step of the damping low-pass

    // Brings the set up to date for period P, damping pole p and loop feedback fb.
    void update (float P, float p, float feedback)
    {
        const bool periodChanged = ! (valid && bitsOf (P) == lastPeriodBits);
        const bool poleChanged = ! (valid && bitsOf (p) == lastPoleBits);

        if (periodChanged)
            computePeriodTerms (P);

        if (periodChanged || poleChanged)
            computePoleTerms (p);

        if (periodChanged || poleChanged || ! (valid && bitsOf (feedback) == lastFeedbackBits))
            for (int k = 0; k < numHarmonics; ++k)
                feedbackOverGain[k] = feedback / loopGain[k];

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
    float g2[numHarmonics] = {};
    float highPassLead[numHarmonics] = {};   // (pi/2 - w/2 - f2) / w
    float periodPart[numHarmonics] = {};     // P / n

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
            highPassStep[k] = a2;

            // sin(w / 2): for n = 2 and 4, w / 2 is exactly the w of n = 1 and 2
            // (n * 2pi is scaled by a power of two, and so is its quotient by P),
            // so their sines are already known.
            const float halfSine = (k == 1) ? sw[0] : (k == 3) ? sw[1] : std::sin (w[k] * 0.5f);

            const float m2 = std::sqrt (std::max (1.0f - cw[k] * (2.0f * q2) + q2 * q2, 1e-6f));
            g2[k] = halfSine * (2.0f * q2) / m2;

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

            delay[k] = std::max (4.0f, highPassLead[k] + (periodPart[k] - f1 / w[k]));
            loopGain[k] = std::max (g2[k] * g1, 0.05f);
        }
    }
};
