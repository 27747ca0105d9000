#include "LoopStability.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double halfPi = 1.5707963267948966;
    constexpr double twoPi = 6.283185307179586;

    // u = 1 - cos w runs from 0 (DC) to 2 (Nyquist).
    constexpr double nyquistU = 2.0;

    double frequencyOf (double u) { return 2.0 * std::asin (std::sqrt (0.5 * u)); }

    // The loop's total phase at the frequency w (u = 1 - cos w): the
    // high-pass's lead pi/2 - w/2 - arg(1 - r e^-jw), less the low-pass's lag
    // arg(1 - p e^-jw), less the delay. Both arguments lie in [0, pi/2), so
    // their sum is the argument of the product, in [0, pi).
    double loopPhase (double w, double u, double pole, double highPassPole, double highPassStep, double delay)
    {
        const double sine = std::sqrt (u * (nyquistU - u));
        const double hpRe = highPassStep + highPassPole * u, hpIm = highPassPole * sine;
        const double lpRe = (1.0 - pole) + pole * u, lpIm = pole * sine;
        const double both = std::atan2 (hpIm * lpRe + hpRe * lpIm, hpRe * lpRe - hpIm * lpIm);
        return halfPi - 0.5 * w - both - w * delay;
    }

    // The high-pass leads by between -w/2 and pi/2 - w/2, the low-pass lags by
    // between 0 and pi/2: the phase lies in (highest - pi, highest].
    double highestPhase (double w, double delay) { return halfPi - 0.5 * w - w * delay; }

    // The largest multiple of a whole turn at or below x, in turns.
    double turnsBelow (double x) { return std::floor (x / twoPi); }
}

bool LoopStability::ringsByItself (float feedbackOverGain, float dampPole, float highPassStep, float delay)
{
    const double K = feedbackOverGain, p = dampPole, a2 = highPassStep, D = delay;

    if (! (std::isfinite (K) && std::isfinite (D) && p >= 0.0 && p < 1.0 && a2 > 0.0 && a2 <= 1.0))
        return false;

    // With r = 1 - a2 the high-pass pole, the loop's squared gain is
    //   K^2 (1 - p)^2 / ((1 - p)^2 + 2 p u) * 2 r^2 u / (a2^2 + 2 r u),
    // and it exceeds 1 where c2 u^2 + c1 u + c0 < 0:
    const double r = 1.0 - a2;
    const double lowPass = (1.0 - p) * (1.0 - p), highPass = a2 * a2;
    const double c2 = 4.0 * p * r;
    const double c1 = 2.0 * (lowPass * r + highPass * p) - 2.0 * K * K * lowPass * r * r;
    const double c0 = lowPass * highPass;

    if (c1 >= 0.0)
        return false;   // c0 and c2 are not negative: no u > 0 gives a gain above 1

    double lower, upper;
    if (c2 > 0.0)
    {
        const double discriminant = c1 * c1 - 4.0 * c2 * c0;
        if (discriminant <= 0.0)
            return false;
        const double root = std::sqrt (discriminant);
        lower = 2.0 * c0 / (root - c1);
        upper = (root - c1) / (2.0 * c2);
    }
    else
    {
        lower = c0 / -c1;
        upper = nyquistU;
    }

    if (lower >= nyquistU)
        return false;
    upper = std::min (upper, nyquistU);

    // The phase falls steadily with frequency: a whole turn lies inside the
    // band exactly when the edges' phases enclose one. The bounds on either
    // phase settle most cases without the filters' phases.
    const double wLower = frequencyOf (lower), wUpper = frequencyOf (upper);
    const double lowerAtMost = highestPhase (wLower, D), upperAtLeast = highestPhase (wUpper, D) - 2.0 * halfPi;
    if (turnsBelow (lowerAtMost) * twoPi <= upperAtLeast)
        return false;

    const double lastTurn = turnsBelow (loopPhase (wLower, lower, p, r, a2, D)) * twoPi;
    if (lastTurn <= upperAtLeast)
        return false;
    if (lastTurn > highestPhase (wUpper, D))
        return true;
    return lastTurn > loopPhase (wUpper, upper, p, r, a2, D);
}
