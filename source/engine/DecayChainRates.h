#pragma once

// Decay rates (per second) of the four members of the selected chain for a
// base half-life H. Recomputed only when the chain or H actually changes; the
// construction values make sure the first update always computes.
struct DecayChainRates
{
    int chainIndex = -1;
    double baseHalfLife = -1.0;
    double memberRate[4] = { 0.0, 0.0, 0.0, 0.0 };

    // Changes of H up to 1e-6 s keep the cached rates.
    void update (int chain, double baseHalfLifeSeconds);
};
