// Chain weighting (member shares, activity ratio) and the emissions.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace enginetest;

namespace
{
    // Base half-life of halflife 0.5: 0.1 x 150^0.5 s, about 1.2247 s.
    double baseHalfLifeAtHalf() { return (double) (std::pow (150.0f, 0.5f) * 0.1f); }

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
    OrvandelDSP engine;
    engine.chainRates.update (c.chain, baseHalfLifeAtHalf());
    engine.onsetTime = c.time;
    engine.updatePopulations (c.isotope);

    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR (engine.memberShare[j], c.shares[j], 1e-4) << "member " << j;
    EXPECT_NEAR (engine.activityRatio, c.ratio, 1e-3);
}

INSTANTIATE_TEST_SUITE_P (Chains, ChainShares, ::testing::Values (
    ShareCase { 0, 0.33f, 0.0, { 1, 0, 0, 0 }, 1.0 },
    ShareCase { 0, 0.33f, 0.5, { 0.2438, 0.2521, 0.2530, 0.2510 }, 3.090 },
    ShareCase { 0, 0.33f, 5.0, { 0.2280, 0.2510, 0.2563, 0.2647 }, 0.259 },
    ShareCase { 1, 0.0f, 2.0, { 0.4872, 0.4724, 0.0379, 0.0025 }, 0.662 },
    ShareCase { 2, 0.35f + 2.0f / 4.6f, 5.0, { 0, 0, 0.2523, 0.7477 }, 0.912 }));

TEST (ChainShares, AllSharesVanishOnceTheAlphaChainHasDecayed)
{
    OrvandelDSP engine;
    engine.chainRates.update (0, baseHalfLifeAtHalf());
    engine.onsetTime = 20.0;

    // The knob value whose start position is 1 (the float just reaching it).
    float isotope = 0.5f;
    while ((double) (isotope - 0.35f) * 4.6 < 1.0)
        isotope = std::nextafter (isotope, 1.0f);
    ASSERT_LT ((double) (isotope - 0.35f) * 4.6, 1.000001);

    engine.updatePopulations (isotope);

    for (int j = 0; j < 4; ++j)
        EXPECT_EQ (engine.memberShare[j], 0.0f) << "member " << j;
}

TEST (ChainShares, TheWeightsFollowTheSharesSlowly)
{
    juce::ScopedNoDenormals noDenormals;
    OrvandelDSP engine;
    engine.prepare (44100.0, 64);
    setSlots (engine, 0.35f + 2.0f / 4.6f, 0.5f, 0.5f, 0.0f, 0.5f, 2.0f);
    engine.onsetTime = 5.0;

    // The first frame ever processed runs the population update.
    processFrames (engine, 2, 1);
    EXPECT_NEAR (engine.memberShare[3], 0.7477, 1e-3);
    EXPECT_FLOAT_EQ (engine.smoothedShare[3], engine.memberShare[3] * 0.0015f);

    processFrames (engine, 2, 44100);
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR (engine.smoothedShare[j], engine.memberShare[j], 1e-3);
}

//==============================================================================
TEST (Emissions, FirstDrawsFromTheConstructionState)
{
    OrvandelDSP engine;
    const std::uint32_t states[] = { 723471715u, 2497366906u, 2064144800u };
    const float draws[] = { 0.168446f, 0.581464f, 0.480596f };

    for (int i = 0; i < 3; ++i)
    {
        const float u = engine.drawUniform();
        EXPECT_EQ (engine.noiseState, states[i]);
        EXPECT_NEAR (u, draws[i], 1e-6);
        EXPECT_EQ (u, (float) (states[i] >> 8) * 5.9604645e-8f);
    }
}

namespace
{
    // Steps the generator n times from state r.
    std::uint32_t advance (std::uint32_t r, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            r ^= r << 13;
            r ^= r >> 17;
            r ^= r << 5;
        }
        return r;
    }

    // Intensity 2 gives 1.5e5 births per second: a birth on every frame.
    void prepareForCertainBirths (OrvandelDSP& engine)
    {
        engine.prepare (44100.0, 64);
        setSlots (engine, 0.33f, 0.5f, 0.5f, 2.0f, 0.5f, 1.0f);
    }
}

TEST (Emissions, AFullPoolDropsTheBirthAfterOneDraw)
{
    juce::ScopedNoDenormals noDenormals;
    OrvandelDSP engine;
    prepareForCertainBirths (engine);

    for (auto& e : engine.emissions)
    {
        e.inUse = true;
        e.amplitude = 1.0f;
        e.decay = 1.0f;
        e.phaseIncrement = 0.01f;
    }

    const std::uint32_t before = engine.noiseState;
    processFrames (engine, 2, 1);
    EXPECT_EQ (engine.noiseState, advance (before, 1));
    for (const auto& e : engine.emissions)
    {
        EXPECT_TRUE (e.inUse);
        EXPECT_EQ (e.phaseIncrement, 0.01f);
        EXPECT_EQ (e.amplitude, 1.0f);
    }

    // One free slot: the birth takes it, with four more draws (harmonic,
    // amplitude, decay, pan).
    engine.emissions[9].inUse = false;
    const std::uint32_t next = engine.noiseState;
    processFrames (engine, 2, 1);
    EXPECT_EQ (engine.noiseState, advance (next, 5));
    EXPECT_TRUE (engine.emissions[9].inUse);
    EXPECT_NE (engine.emissions[9].phaseIncrement, 0.01f);
}

TEST (Emissions, BirthsAtThePreparedPeriodSoundTheEvenHarmonics)
{
    juce::ScopedNoDenormals noDenormals;
    OrvandelDSP engine;
    prepareForCertainBirths (engine);

    // Equal weights, so every harmonic can be picked.
    for (int j = 0; j < 4; ++j)
        engine.memberShare[j] = engine.smoothedShare[j] = 0.25f;
    engine.onsetTime = 0.0;
    engine.setParameter (0, 0.35f + 1.5f / 4.6f);

    processFrames (engine, 2, 16);

    std::set<int> heard;
    const float s = 44100.0f;
    for (const auto& e : engine.emissions)
    {
        ASSERT_TRUE (e.inUse);
        const float frequency = e.phaseIncrement * s / 6.2831855f;
        const int harmonic = (int) std::lround (frequency / 250.0f);
        EXPECT_NEAR (frequency, 250.0f * (float) harmonic, 0.05f);
        EXPECT_TRUE (harmonic == 2 || harmonic == 4 || harmonic == 6 || harmonic == 8) << frequency;
        heard.insert (harmonic);

        // A 10 to 35 ms time constant, a quarter-circle pan, an amplitude
        // between 0.5 and 1.5 times the emission level (before its decay).
        EXPECT_GE (e.decay, std::exp (-1.0f / (0.01f * s)) - 1e-7f);
        EXPECT_LE (e.decay, std::exp (-1.0f / (0.035f * s)) + 1e-7f);
        EXPECT_NEAR (e.gainLeft * e.gainLeft + e.gainRight * e.gainRight, 1.0f, 1e-6f);
        EXPECT_LE (e.amplitude, 1.5f * engine.block.emissionLevel);
    }
    EXPECT_GE (heard.size(), 3u);
}

TEST (Emissions, ANewbornPingStartsAtZeroAndIsRenderedAtOnce)
{
    juce::ScopedNoDenormals noDenormals;
    OrvandelDSP engine;
    prepareForCertainBirths (engine);

    processFrames (engine, 2, 1);
    const Emission& e = engine.emissions[0];
    ASSERT_TRUE (e.inUse);
    EXPECT_EQ (e.phase, e.phaseIncrement);   // rendered once, from phase 0
    EXPECT_EQ (engine.lastFrame.sparkLeft, 0.0f);
    EXPECT_EQ (engine.lastFrame.sparkRight, 0.0f);

    processFrames (engine, 2, 1);
    EXPECT_NE (engine.lastFrame.sparkLeft, 0.0f);
}

TEST (Emissions, AFadedPingFreesItsSlot)
{
    juce::ScopedNoDenormals noDenormals;
    OrvandelDSP engine;
    engine.prepare (44100.0, 64);
    setSlots (engine, 0.33f, 0.5f, 0.5f, 0.0f, 0.5f, 1.0f);

    // intensity 0: 0.15 births per second, none expected in these frames.
    auto& e = engine.emissions[3];
    e.inUse = true;
    e.amplitude = 0.00011f;
    e.decay = 0.9f;
    e.phase = 1.0f;
    e.phaseIncrement = 0.1f;
    e.gainLeft = 0.6f;
    e.gainRight = 0.8f;

    processFrames (engine, 2, 1);
    EXPECT_FALSE (e.inUse);   // amplitude fell below 0.0001 ...
    const float v = std::sin (1.0f) * 0.00011f;
    EXPECT_EQ (engine.lastFrame.sparkLeft, 0.6f * v);   // ... but its last value still sounds
    EXPECT_EQ (engine.lastFrame.sparkRight, 0.8f * v);

    processFrames (engine, 2, 1);
    EXPECT_EQ (engine.lastFrame.sparkLeft, 0.0f);
}
