/*
 * Measures what share of a signal's energy lies in the first harmonics of a known period, by
 * correlating a window of whole periods with one complex sinusoid per harmonic.
 */
#include "PartialPower.h"

#include <algorithm>
#include <cmath>

double PartialPower::powerAt (const float* x, int count, double cycles)
{
    const double step = 6.283185307179586 * cycles / count;
    const double turnRe = std::cos (step), turnIm = -std::sin (step);
    double re = 0.0, im = 0.0, phasorRe = 1.0, phasorIm = 0.0;
    for (int n = 0; n < count; ++n)
    {
        const double v = x[n];
        re += v * phasorRe;
        im += v * phasorIm;
        // Turning the phasor by one step saves a sine and cosine per sample; both parts need the
        // old phasorRe.
        const double nextRe = phasorRe * turnRe - phasorIm * turnIm;
        phasorIm = phasorRe * turnIm + phasorIm * turnRe;
        phasorRe = nextRe;
    }
    return re * re + im * im;
}

double PartialPower::energyOf (const float* x, int count)
{
    double sum = 0.0;
    for (int n = 0; n < count; ++n)
        sum += (double) x[n] * (double) x[n];
    return sum;
}

int PartialPower::wholePeriods (int available, float period, int& periods)
{
    periods = 0;
    // The negated comparison also rejects a NaN period.
    if (! (period >= 1.0f))
        return 0;
    periods = (int) ((float) available / period);
    if (periods < 1)
        return 0;
    // For example, 1000 samples at period 300.5 hold 3 periods: 901.5, rounded to 902.
    return std::min (available, (int) std::lround ((double) periods * (double) period));
}

double PartialPower::firstPartialsShare (const float* x, int count, int periods, int partials)
{
    if (count <= 0)
        return 0.0;
    const double energy = energyOf (x, count);
    if (! (energy > 0.0))
        return 0.0;

    double share = 0.0;
    // The 2 adds a real signal's mirrored negative frequency, so a lone sine on partial k, k x
    // periods cycles long, gives about 1.
    for (int k = 1; k <= partials; ++k)
        share += 2.0 * powerAt (x, count, (double) (k * periods)) / ((double) count * energy);
    return share;
}
