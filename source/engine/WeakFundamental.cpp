#include "WeakFundamental.h"

#include "PartialPower.h"

#include <algorithm>
#include <cmath>

namespace
{
    double differenceAt (const float* frame, int window, int lag)
    {
        double sum = 0.0;
        for (int n = 0; n < window; ++n)
        {
            const double d = (double) frame[n] - (double) frame[n + lag];
            sum += d * d;
        }
        return sum;
    }
}

WeakFundamental::Octave WeakFundamental::check (const float* frame, int frameSize, int window, int lag,
                                                float fallingEnergyRatio)
{
    Octave octave;
    const int span = frameSize - 2 * lag - doubleLagReach - 1;
    const int length = span < window ? span : window;
    if (lag < 1 || length < shortestWindow)
        return octave;

    const double energy = PartialPower::energyOf (frame, length);
    const double atLag = differenceAt (frame, length, lag);
    if (! (energy > 0.0 && atLag >= 4.0 * minimumOddShare * energy))
        return octave;

    // The smallest difference around twice the lag, with its neighbours.
    double d[2 * doubleLagReach + 3];
    const int first = 2 * lag - doubleLagReach - 1;
    for (int i = 0; i < 2 * doubleLagReach + 3; ++i)
        d[i] = differenceAt (frame, length, first + i);
    int best = 1;
    for (int i = 2; i <= 2 * doubleLagReach + 1; ++i)
        if (d[i] < d[best])
            best = i;

    if (! (d[best] <= repeatRatio * atLag))
        return octave;

    const double a = d[best - 1], b = d[best], c = d[best + 1];
    const double den = (a - 2.0 * b) + c;
    const double offset = std::fabs (den) > 1e-30 ? 0.5 * (a - c) / den : 0.0;
    const int bestLag = first + best;
    const double longer = (double) bestLag + offset;

    // Over a whole number of the longer periods, the first partial is
    // orthogonal to all the others: it must hold at least minimumFirstShare
    // of the power of the second.
    const int periods = (int) ((double) frameSize / longer);
    if (periods < 2)
        return octave;
    const int count = std::min (frameSize, (int) std::lround (periods * longer));
    const double firstPartial = PartialPower::powerAt (frame + (frameSize - count), count, (double) periods),
                 secondPartial = PartialPower::powerAt (frame + (frameSize - count), count, 2.0 * periods);
    if (! (firstPartial >= minimumFirstShare * secondPartial && secondPartial > 0.0))
        return octave;

    octave.below = true;
    octave.lag = (float) longer;
    octave.falling = PartialPower::energyOf (frame + bestLag, length) < (double) fallingEnergyRatio * energy;
    return octave;
}
