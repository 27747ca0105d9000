#include "PartialPower.h"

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
