#include "DecayChainEvaluation.h"

#include <cmath>

double batemanAmount (const double* rates, int first, int last, double t)
{
    if (last < first)
        return 0.0;

    if (last == first)
        return std::exp (-rates[first] * t);

    double product = 1.0;
    for (int k = first; k < last; ++k)
        product *= rates[k];

    double sum = 0.0;
    for (int i = first; i <= last; ++i)
    {
        double denominator = 1.0;
        for (int j = first; j <= last; ++j)
            if (j != i)
                denominator *= rates[j] - rates[i];

        sum += std::exp (-rates[i] * t) / denominator;
    }

    return sum * product;
}

void evaluateDecayChain (const double* rates, double position, double t, double* amounts)
{
    // The caller keeps the position in 0..3; hold it there anyway so that a
    // stray value can never index outside the four members.
    if (! (position >= 0.0))
        position = 0.0;
    if (position > 3.0)
        position = 3.0;

    const int n = (int) std::floor (position);
    const double frac = position - n;

    for (int i = 0; i < 4; ++i)
    {
        const double fromN = batemanAmount (rates, n, i, t);

        double fromNext = 0.0;
        if (n <= 2)
        {
            if (i == n + 1)
                fromNext = std::exp (-rates[n + 1] * t);
            else if (i > n + 1)
                fromNext = batemanAmount (rates, n + 1, i, t);
        }

        amounts[i] = fromN * (1.0 - frac) + fromNext * frac;
    }
}
