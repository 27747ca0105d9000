#include "DecayChainEvaluation.h"
#include "DecayChainRates.h"
#include "IsotopeTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
    DecayChainRates ratesFor (int chain, double baseHalfLife)
    {
        DecayChainRates rates;
        rates.update (chain, baseHalfLife);
        return rates;
    }
}

TEST (IsotopeTable, HalfLivesAreTheExactDoubleProductsOfTheNaturalValues)
{
    struct Row { int chain, member; const char* name; double halfLife; };
    const Row rows[] = {
        { 0, 0, "Ra-226", 50492160000.0 },     { 0, 1, "Rn-222", 330350.4 },
        { 0, 2, "Po-218", 185.88 },            { 0, 3, "Pb-214", 1608.0 },
        { 1, 0, "Xe-140", 13.6 },              { 1, 1, "Cs-140", 63.7 },
        { 1, 2, "Ba-140", 1101833.28 },        { 1, 3, "La-140", 145022.40000000002 },
        { 2, 0, "Mo-99", 237384.0 },           { 2, 1, "Tc-99m", 21624.120000000003 },
        { 2, 2, "Tc-99", 6661809360000.0 },    { 2, 3, "Ru-99", 0.0 },
    };

    for (const auto& row : rows)
    {
        const auto& entry = IsotopeTable::chains[row.chain][row.member];
        SCOPED_TRACE (row.name);
        EXPECT_STREQ (entry.name, row.name);
        EXPECT_EQ (entry.halfLifeSeconds, row.halfLife); // bit for bit, not approximately
    }
}

TEST (DecayChainRates, UpdateGivesTheFifthRootScaledRates)
{
    struct Case { int chain; double rate[4]; };
    const Case cases[] = {
        { 0, { 0.693147181, 7.54527866, 33.6995202, 21.8883509 } },
        { 2, { 0.693147181, 1.11925247, 0.022449016, 0.0 } },
    };

    for (const auto& c : cases)
    {
        const auto rates = ratesFor (c.chain, 1.0);
        EXPECT_EQ (rates.chainIndex, c.chain);
        EXPECT_EQ (rates.baseHalfLife, 1.0);
        // Member 0 takes exactly the base half-life.
        EXPECT_EQ (rates.memberRate[0], 0.6931471805599453);
        for (int m = 0; m < 4; ++m)
            EXPECT_NEAR (rates.memberRate[m], c.rate[m], 5e-9 * (1.0 + c.rate[m])) << "chain " << c.chain << " member " << m;
    }

    // Rates scale inversely with H.
    const auto slow = ratesFor (1, 2.0), fast = ratesFor (1, 1.0);
    for (int m = 0; m < 4; ++m)
        EXPECT_NEAR (slow.memberRate[m] * 2.0, fast.memberRate[m], 1e-15 * fast.memberRate[m]);
}

TEST (DecayChainRates, RecomputesOnlyWhenChainOrHalfLifeReallyChanges)
{
    DecayChainRates rates;
    rates.memberRate[0] = 123.0; // the first call must overwrite whatever is there
    rates.update (2, 1.0);
    EXPECT_EQ (rates.memberRate[0], 0.6931471805599453);

    double before[4];
    std::memcpy (before, rates.memberRate, sizeof (before));

    rates.update (2, 1.0 + 1e-7);
    EXPECT_EQ (rates.baseHalfLife, 1.0);
    EXPECT_EQ (std::memcmp (before, rates.memberRate, sizeof (before)), 0);

    // Small steps must not add up unnoticed: the comparison is against the
    // half-life of the last computation, not the last request.
    rates.update (2, 1.0 + 9e-7);
    EXPECT_EQ (rates.baseHalfLife, 1.0);
    rates.update (2, 1.0 + 1.8e-6);
    EXPECT_EQ (rates.baseHalfLife, 1.0 + 1.8e-6);
    EXPECT_LT (rates.memberRate[0], before[0]);

    rates.update (2, 1.0);
    rates.update (2, 1.0 + 2e-6);
    EXPECT_EQ (rates.baseHalfLife, 1.0 + 2e-6);

    rates.update (1, 1.0 + 2e-6);
    EXPECT_EQ (rates.chainIndex, 1);
    EXPECT_NE (rates.memberRate[3], 0.0); // chain 1 has no stable member
}

TEST (DecayChainEvaluation, AmountsFollowTheBatemanSolution)
{
    struct Case { int chain; double position, t; double amounts[4]; };
    const Case cases[] = {
        { 1, 0.0, 1.0, { 0.500000, 0.380539, 0.116344, 0.003029 } },
        { 1, 0.5, 1.0, { 0.250000, 0.490822, 0.249993, 0.008860 } },
        { 1, 3.0, 1.0, { 0.0, 0.0, 0.0, 0.897220 } },
        { 2, 0.0, 10.0, { 0.000977, 0.001566, 0.839936, 0.157522 } },
        { 2, 0.0, 100.0, { 0.0, 0.0, 0.111725, 0.888275 } },
        { 2, 2.5, 10.0, { 0.0, 0.0, 0.399462, 0.600538 } },
        { 2, 3.0, 0.0, { 0.0, 0.0, 0.0, 1.0 } },
        { 2, 3.0, 7.5, { 0.0, 0.0, 0.0, 1.0 } },
        { 2, 3.0, 1e6, { 0.0, 0.0, 0.0, 1.0 } },
        { 0, 0.0, 1.0, { 0.500000, 0.050525, 0.011547, 0.018347 } },
        { 0, 1.0, 1.0, { 0.0, 0.000529, 0.000152, 0.000358 } },
    };

    for (const auto& c : cases)
    {
        const auto rates = ratesFor (c.chain, 1.0);
        double amounts[4] = { -1.0, -1.0, -1.0, -1.0 };
        evaluateDecayChain (rates.memberRate, c.position, c.t, amounts);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (amounts[i], c.amounts[i], 6e-7)
                << "chain " << c.chain << " position " << c.position << " t " << c.t << " member " << i;
    }

    // Chain 1, position 3: member 3 alone decays at its own rate.
    EXPECT_NEAR (batemanAmount (ratesFor (1, 1.0).memberRate, 3, 3, 1.0), std::exp (-0.108454163), 1e-9);
    EXPECT_EQ (batemanAmount (ratesFor (1, 1.0).memberRate, 2, 1, 1.0), 0.0);

    // The stable end of chain 2 conserves the total.
    const auto gamma = ratesFor (2, 1.0);
    for (double t : { 0.5, 10.0, 100.0 })
    {
        double amounts[4];
        evaluateDecayChain (gamma.memberRate, 0.7, t, amounts);
        EXPECT_NEAR (amounts[0] + amounts[1] + amounts[2] + amounts[3], 1.0, 1e-12) << "t " << t;
    }
}

TEST (DecayChainEvaluation, AtTimeZeroTheBatemanSumsCancelToTheStartBlend)
{
    for (int chain = 0; chain < IsotopeTable::numChains; ++chain)
    {
        const auto rates = ratesFor (chain, 1.0);
        for (double position : { 0.0, 0.25, 1.0, 1.5, 2.0, 2.75, 3.0 })
        {
            double amounts[4];
            evaluateDecayChain (rates.memberRate, position, 0.0, amounts);

            const int n = (int) std::floor (position);
            const double frac = position - n;
            for (int i = 0; i < 4; ++i)
            {
                const double expected = i == n ? 1.0 - frac : (i == n + 1 ? frac : 0.0);
                EXPECT_NEAR (amounts[i], expected, 1e-14) << "chain " << chain << " position " << position << " member " << i;
            }
        }
    }
}

TEST (DecayChainEvaluation, BaseHalfLifeOnlyRescalesTime)
{
    const auto tenth = ratesFor (2, 0.1), unit = ratesFor (2, 1.0);
    for (double position : { 0.0, 1.3, 2.5 })
    {
        double a[4], b[4];
        evaluateDecayChain (tenth.memberRate, position, 1.0, a);
        evaluateDecayChain (unit.memberRate, position, 10.0, b);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (a[i], b[i], 1e-12) << "position " << position << " member " << i;
    }
}
