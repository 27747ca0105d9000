// The chain weighting and the emissions inside the engine: the first frame
// evaluates the shares, the knobs reach the pieces, births follow the
// engine's period and the lever's emission level.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace enginetest;

TEST (ChainShares, TheFirstFrameEvaluatesTheSharesAndTheWeightsFollowSlowly)
{
    juce::ScopedNoDenormals noDenormals;
    OrvandelDSP engine;
    engine.prepare (44100.0, 64);
    setSlots (engine, 0.35f + 2.0f / 4.6f, 0.5f, 0.5f, 0.0f, 0.5f, 2.0f);
    engine.chain().setClock (5.0);

    processFrames (engine, 2, 1);
    EXPECT_NEAR (engine.chain().shares()[3], 0.7477, 1e-3);
    EXPECT_FLOAT_EQ (engine.chain().weights()[3], engine.chain().shares()[3] * ChainWeighting::weightGlide);

    processFrames (engine, 2, 44100);
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR (engine.chain().weights()[j], engine.chain().shares()[j], 1e-3);
}

TEST (Emissions, BirthsAtThePreparedPeriodSoundTheEvenHarmonicsAtTheLeversLevel)
{
    juce::ScopedNoDenormals noDenormals;
    OrvandelDSP engine;
    engine.prepare (44100.0, 64);
    // Intensity 2 gives 1.5e5 births per second: a birth on every frame.
    setSlots (engine, 0.35f + 1.5f / 4.6f, 0.5f, 0.5f, 2.0f, 0.5f, 1.0f);

    // Equal weights, so every harmonic can be picked.
    engine.chain().setSharesAndWeights (0.25f);
    engine.chain().setClock (0.0);

    processFrames (engine, 2, 16);

    std::set<int> heard;
    for (const auto& e : engine.emissions())
    {
        ASSERT_TRUE (e.inUse);
        const float frequency = e.phaseIncrement * 44100.0f / 6.2831855f;
        const int harmonic = (int) std::lround (frequency / 250.0f);
        EXPECT_NEAR (frequency, 250.0f * (float) harmonic, 0.05f);
        heard.insert (harmonic);
        EXPECT_LE (e.amplitude, 1.5f * engine.blockConstants().emissionLevel);
    }
    EXPECT_GE (heard.size(), 3u);
    EXPECT_TRUE (heard.count (2) + heard.count (4) + heard.count (6) + heard.count (8) == heard.size());
}
