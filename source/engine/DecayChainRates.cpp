#include "DecayChainRates.h"

#include "IsotopeTable.h"

#include <cmath>

void DecayChainRates::update (int chain, double baseHalfLifeSeconds)
{
    if (chain < 0)
        chain = 0;
    if (chain >= IsotopeTable::numChains)
        chain = IsotopeTable::numChains - 1;

    if (chain == chainIndex && std::abs (baseHalfLifeSeconds - baseHalfLife) <= 1e-6)
        return;

    const IsotopeEntry* members = IsotopeTable::chains[chain];
    const double hl0 = members[0].halfLifeSeconds;

    for (int m = 0; m < IsotopeTable::numMembers; ++m)
    {
        const double hl = members[m].halfLifeSeconds;

        if (! (hl > 0.0))
        {
            memberRate[m] = 0.0;
            continue;
        }

        // The fifth root squeezes spans of many decades (nanoseconds against
        // millennia) into ratios of about 0.02 to 31 around the parent's H.
        const double effectiveHalfLife = std::pow (hl / hl0, 0.2) * baseHalfLifeSeconds;
        memberRate[m] = 0.6931471805599453 / effectiveHalfLife;
    }

    chainIndex = chain;
    baseHalfLife = baseHalfLifeSeconds;
}
