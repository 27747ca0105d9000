#include "IsotopeTable.h"

namespace
{
    // Each half-life is its natural value times the seconds in that unit, in
    // double, so the table carries exactly those products.
    constexpr double minute = 60.0;
    constexpr double hour = 3600.0;
    constexpr double day = 86400.0;
    constexpr double year = 365.25 * day;
}

const IsotopeEntry IsotopeTable::chains[numChains][numMembers] = {
    { { "Ra-226", 1600.0 * year },
      { "Rn-222", 3.8235 * day },
      { "Po-218", 3.098 * minute },
      { "Pb-214", 26.8 * minute } },
    { { "Xe-140", 13.6 },
      { "Cs-140", 63.7 },
      { "Ba-140", 12.7527 * day },
      { "La-140", 1.6785 * day } },
    { { "Mo-99", 65.94 * hour },
      { "Tc-99m", 6.0067 * hour },
      { "Tc-99", 211100.0 * year },
      { "Ru-99", 0.0 } },
};
