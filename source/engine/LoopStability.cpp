#include "LoopStability.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double halfPi = 1.5707963267948966;
    constexpr double twoPi = 6.283185307179586;

    // u = 1 - cos w runs from 0 (DC) to 2 (Nyquist).
    constexpr double nyquistU = 2.0;

    // The loop's total phase at the frequency w given by u = 1 - cos w: the
    // high-pass's lead, less the low-pass's lag and the delay.
    double loopPhase (double u, double pole, double highPassPole, double highPassStep, double delay)
    {
        const double sine = std::sqrt (u * (nyquistU - u));
        const double w = std::atan2 (sine, 1.0 - u);
        const double lead = halfPi - 0.5 * w - std::atan2 (highPassPole * sine, highPassStep + highPassPole * u);
        const double lag = std::atan2 (pole * sine, (1.0 - pole) + pole * u);
        return lead - lag - w * delay;
    }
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
    // band exactly when the edges' phases enclose one.
    const double phaseLower = loopPhase (lower, p, r, a2, D);
    const double phaseUpper = loopPhase (upper, p, r, a2, D);
    return twoPi * std::floor (phaseLower / twoPi) > phaseUpper;
}
