#pragma once

// The power of one partial over a stretch of signal, read as one bin of its
// transform: over a whole number of a period's cycles, the period's partials
// are orthogonal to one another, so each bin holds one partial alone.
namespace PartialPower
{
    // |sum over n of x[n] * exp (-i * 2 pi * cycles * n / count)|^2, in
    // double, n = 0..count-1 in memory order: one phasor turned by a fixed
    // step, one complex multiply per entry.
    double powerAt (const float* x, int count, double cycles);

    // The sum of x[n]^2 over n = 0..count-1, in double, in memory order.
    double energyOf (const float* x, int count);

    // The entries that hold the most whole periods (at least one) of
    // `period` entries that fit in `available`: lround (periods * period),
    // at most `available`; 0 when not even one fits.
    int wholePeriods (int available, float period, int& periods);

    // The share of the energy of x[0..count-1] (count from wholePeriods) in
    // the period's first `partials` partials: the sum over k of
    // 2 |X_k|^2 / (count * energy), X_k at k * periods cycles; 0 without energy.
    double firstPartialsShare (const float* x, int count, int periods, int partials);
}
