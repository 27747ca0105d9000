#pragma once

// One member of a decay chain. A half-life of 0 marks a stable member.
struct IsotopeEntry
{
    const char* name;
    double halfLifeSeconds;
};

// The three decay chains behind the mode lever (0 "Alpha", 1 "Beta", 2 "Gamma").
// Member 0 is the parent; member m decays into member m + 1.
struct IsotopeTable
{
    static constexpr int numChains = 3, numMembers = 4;
    static const IsotopeEntry chains[numChains][numMembers];
};
