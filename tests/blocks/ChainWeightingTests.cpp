// The chain weighting on its own: member shares and the activity ratio at
// known times, the clock restart at an onset, the slow weights.
#include "ChainWeighting.h"
#include "EngineConstants.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Base half-life of halflife 0.5: about 1.2247 s.
    double baseHalfLifeAtHalf() { return (double) engine::halfLifeSeconds (0.5f); }

    struct ShareCase
    {
        int chain;
        float isotope;   // smoothed knob value; the start position is (v - 0.35) x 4.6
        double time;
        double shares[4];
        double ratio;
    };

    class ChainShares : public ::testing::TestWithParam<ShareCase> {};
}

TEST_P (ChainShares, AtTheStatedTimes)
{
    const auto c = GetParam();
    ChainWeighting chain;
    chain.setChain (c.chain, baseHalfLifeAtHalf());
    chain.setClock (c.time);
    chain.updatePopulations (c.isotope);

    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR (chain.shares()[j], c.shares[j], 1e-4) << "member " << j;
    EXPECT_NEAR (chain.activityRatio(), c.ratio, 1e-3);
}

INSTANTIATE_TEST_SUITE_P (Chains, ChainShares, ::testing::Values (
    ShareCase { 0, 0.33f, 0.0, { 1, 0, 0, 0 }, 1.0 },
    ShareCase { 0, 0.33f, 0.5, { 0.2438, 0.2521, 0.2530, 0.2510 }, 3.090 },
    ShareCase { 0, 0.33f, 5.0, { 0.2280, 0.2510, 0.2563, 0.2647 }, 0.259 },
    ShareCase { 1, 0.0f, 2.0, { 0.4872, 0.4724, 0.0379, 0.0025 }, 0.662 },
    ShareCase { 2, 0.35f + 2.0f / 4.6f, 5.0, { 0, 0, 0.2523, 0.7477 }, 0.912 }));

TEST (ChainShares, AllSharesVanishOnceTheAlphaChainHasDecayed)
{
    ChainWeighting chain;
    chain.setChain (0, baseHalfLifeAtHalf());
    chain.setClock (20.0);

    // The knob value whose start position is 1 (the float just reaching it).
    float isotope = 0.5f;
    while ((double) (isotope - 0.35f) * 4.6 < 1.0)
        isotope = std::nextafter (isotope, 1.0f);
    ASSERT_LT ((double) (isotope - 0.35f) * 4.6, 1.000001);

    chain.updatePopulations (isotope);

    for (int j = 0; j < 4; ++j)
        EXPECT_EQ (chain.shares()[j], 0.0f) << "member " << j;
}

TEST (ChainClock, AnOnsetRestartsItBeforeTheFrameAdvancesIt)
{
    ChainWeighting chain;
    chain.setChain (0, baseHalfLifeAtHalf());
    const double dt = 1.0 / 48000.0;

    for (int i = 0; i < 100; ++i)
        chain.step (false, dt, false, 0.33f);
    EXPECT_NEAR (chain.onsetClock(), 100 * dt, 1e-15);

    chain.step (true, dt, false, 0.33f);
    EXPECT_EQ (chain.onsetClock(), dt);
}

TEST (ChainWeights, FollowTheSharesSlowlyAndOnlyEvaluateWhenAsked)
{
    ChainWeighting chain;
    chain.setChain (2, baseHalfLifeAtHalf());
    chain.setClock (5.0);

    // Not due: the shares stay at the fundamental.
    chain.step (false, 0.0, false, 0.35f + 2.0f / 4.6f);
    EXPECT_EQ (chain.shares()[3], 0.0f);

    chain.step (false, 0.0, true, 0.35f + 2.0f / 4.6f);
    EXPECT_NEAR (chain.shares()[3], 0.7477, 1e-3);
    EXPECT_FLOAT_EQ (chain.weights()[3], chain.shares()[3] * ChainWeighting::weightGlide);

    // A second later (at 44.1 kHz) the weights have arrived.
    for (int i = 0; i < 44100; ++i)
        chain.step (false, 0.0, false, 0.35f + 2.0f / 4.6f);
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR (chain.weights()[j], chain.shares()[j], 1e-3);
}
