#include "LoopStability.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double halfPi = 1.5707963267948966;
    constexpr double twoPi = 6.283185307179586;

    // u = 1 - cos w runs from 0 (DC) to 2 (Nyquist).
    constexpr double nyquistU = 2.0;

    // The delay's floor: a loop on it is not compensated to one turn at its harmonic.
    constexpr double shortestDelay = 4.0;

    // A loop's phase at its own harmonic (its delay above the floor): the
    // delay makes the harmonic's period, a whole turn, up to what the filters
    // lead, so the phase there is exactly one turn behind.
    constexpr double harmonicTurn = -twoPi;

    // A band edge this far below the harmonic (relative, in u) has a phase
    // clearly above the harmonic's one turn behind, whatever the rounding.
    constexpr double harmonicClearance = 1e-3;

    // Anything a rough phase can settle lies at least this far from the
    // answer's edge: twice the rough arctangent's largest error.
    constexpr double roughMargin = 2.0 * LoopStability::roughArgumentError;

    // The loop's total phase at the frequency w given by u = 1 - cos w: the
    // high-pass's lead pi/2 - w/2 - arg(1 - r e^-jw), less the low-pass's lag
    // arg(1 - p e^-jw), less the delay. Both arguments lie in [0, pi/2), so
    // their sum is the argument of the product, in [0, pi).
    struct LoopPhase
    {
        double rest, re, im;

        LoopPhase (double u, double pole, double highPassPole, double highPassStep, double delay)
        {
            const double w = 2.0 * std::asin (std::sqrt (0.5 * u));
            const double sine = std::sqrt (u * (nyquistU - u));
            const double hpRe = highPassStep + highPassPole * u, hpIm = highPassPole * sine;
            const double lpRe = (1.0 - pole) + pole * u, lpIm = pole * sine;
            re = hpRe * lpRe - hpIm * lpIm;
            im = hpIm * lpRe + hpRe * lpIm;
            rest = halfPi - 0.5 * w - w * delay;
        }

        double exact() const { return rest - std::atan2 (im, re); }
        double rough() const { return rest - LoopStability::roughArgument (re, im); }
    };

    // The largest multiple of a whole turn at or below x.
    double lastTurnBelow (double x) { return twoPi * std::floor (x / twoPi); }
}

double LoopStability::roughArgument (double re, double im)
{
    // atan x for |x| <= 1 by a cubic, then the octants by symmetry.
    auto unit = [] (double x) { return 0.7853981633974483 * x - x * (std::abs (x) - 1.0) * (0.2447 + 0.0663 * std::abs (x)); };

    if (re >= im)
        return unit (im / re);
    if (re >= -im)
        return halfPi - unit (re / im);
    return 2.0 * halfPi - unit (im / -re);
}

namespace
{
    // Whether the band where the loop's gain exceeds 1 holds a whole turn of
    // its phase; besideHarmonic: a whole turn other than the harmonic's own.
    bool ringsAtSomeTurn (float feedbackOverGain, float dampPole, float highPassStep, float delay, double harmonicU,
                          double multiplierScale, bool besideHarmonic)
    {
        const double K = (double) feedbackOverGain * multiplierScale, p = dampPole, a2 = highPassStep, D = delay;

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
        // band exactly when the edges' phases enclose one. A rough phase settles
        // every case but those within a hair of a whole turn.
        const LoopPhase atLower (lower, p, r, a2, D);
        double phaseLower = atLower.rough();
        const double nearestTurn = twoPi * std::round (phaseLower / twoPi);
        if (std::abs (phaseLower - nearestTurn) < roughMargin)
            phaseLower = atLower.exact();
        const double lastTurn = lastTurnBelow (phaseLower);

        // A band that starts past the phase's zero and ends below the harmonic
        // holds no whole turn: the phase there stays above one turn behind.
        if (lastTurn < 0.0 && D > shortestDelay && upper < harmonicU * (1.0 - harmonicClearance))
            return false;

        // The phase passes each turn once, and harmonicTurn only at the
        // harmonic. Where that is the first turn at or below the band's lower
        // edge, the next one down must lie inside the band as well. A loop on
        // the delay's floor passes harmonicTurn elsewhere: every turn counts.
        const bool skipHarmonic = besideHarmonic && D > shortestDelay && lastTurn == harmonicTurn;
        const double turn = skipHarmonic ? lastTurn - twoPi : lastTurn;

        const LoopPhase atUpper (upper, p, r, a2, D);
        double phaseUpper = atUpper.rough();
        if (std::abs (phaseUpper - turn) < roughMargin)
            phaseUpper = atUpper.exact();
        return turn > phaseUpper;
    }
}

bool LoopStability::ringsByItself (float feedbackOverGain, float dampPole, float highPassStep, float delay, double harmonicU,
                                   double multiplierScale)
{
    return ringsAtSomeTurn (feedbackOverGain, dampPole, highPassStep, delay, harmonicU, multiplierScale, false);
}

bool LoopStability::ringsAwayFromHarmonic (float feedbackOverGain, float dampPole, float highPassStep, float delay,
                                           double harmonicU, double multiplierScale)
{
    return ringsAtSomeTurn (feedbackOverGain, dampPole, highPassStep, delay, harmonicU, multiplierScale, true);
}
