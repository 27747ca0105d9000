// Engine state, preparation and the once-per-block control update.

#include "EngineTestSupport.h"
#include "PluckedPhrase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace enginetest;

namespace
{
    // Number of getNextValue steps a smoother takes for a fresh ramp (its ramp length).
    int rampSteps (juce::SmoothedValue<float> smoother)
    {
        smoother.setCurrentAndTargetValue (0.0f);
        smoother.setTargetValue (1.0f);
        int steps = 0;
        while (smoother.isSmoothing() && steps < 1000000)
        {
            smoother.getNextValue();
            ++steps;
        }
        return steps;
    }

    // An engine that has been playing: a loud note with many emissions sounding.
    void playNote (OrvandelDSP& engine, double sampleRate, double seconds)
    {
        setSlots (engine, 0.33f, 0.6f, 0.8f, 1.0f, 1.0f, 1.0f);
        auto note = sine (2, sampleRate, 196.0, seconds, 0.5);
        run (engine, note, 256);
    }
}

TEST (EngineConstruction, StartsWithTheDocumentedState)
{
    OrvandelDSP engine;

    EXPECT_EQ (engine.getLatencySamples(), 0);
    const float slots[] = { 0.33f, 0.6f, 0.5f, 0.6f, 0.5f, 1.0f, 1.0f };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (engine.parameterSlots[i], slots[i]) << "slot " << i;

    EXPECT_EQ (engine.sampleRate, 44100.0);
    EXPECT_EQ (engine.tracker.decimation, 2);
    EXPECT_EQ (engine.resonators[0][0].size, 0);
    EXPECT_EQ (engine.shifters[1].windowLength, 2048);
    EXPECT_EQ (engine.targetPeriod, 200.0f);
    EXPECT_EQ (engine.smoothedPeriod, 200.0f);
    EXPECT_FALSE (engine.locked);
    EXPECT_EQ (engine.activity, 1.0);
    EXPECT_EQ (engine.onsetTime, 0.0);
    EXPECT_EQ (engine.activityRatio, 1.0);
    EXPECT_EQ (engine.chainRates.chainIndex, -1);
    EXPECT_EQ (engine.chainRates.baseHalfLife, -1.0);
    const float shares[] = { 1.0f, 0.0f, 0.0f, 0.0f };
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ (engine.memberShare[j], shares[j]);
        EXPECT_EQ (engine.smoothedShare[j], shares[j]);
    }
    EXPECT_EQ (engine.noiseState, 0x92D68CA2u);
    for (const auto& e : engine.emissions)
    {
        EXPECT_FALSE (e.inUse);
        EXPECT_EQ (e.decay, 1.0f);
        EXPECT_EQ (e.gainLeft, 1.0f);
        EXPECT_EQ (e.gainRight, 1.0f);
        EXPECT_EQ (e.amplitude, 0.0f);
    }
    EXPECT_EQ (engine.sampleCounter, 0u);
    EXPECT_TRUE (engine.firstBlock);
    EXPECT_EQ (engine.mixSmoother.getCurrentValue(), 0.0f);
    EXPECT_FALSE (engine.isotopeSmoother.isSmoothing());
}

TEST (EngineParameters, OnlySlotsZeroToSixWithFiniteValuesAreStored)
{
    OrvandelDSP engine;
    float before[7];
    std::memcpy (before, engine.parameterSlots, sizeof before);

    // Out-of-range slots and non-finite values leave every slot as it was.
    engine.setParameter (7, 0.9f);
    engine.setParameter (-1, 0.9f);
    engine.setParameter (1000000, 0.9f);
    engine.setParameter (2, std::numeric_limits<float>::quiet_NaN());
    engine.setParameter (3, std::numeric_limits<float>::infinity());
    engine.setParameter (4, -std::numeric_limits<float>::infinity());
    EXPECT_EQ (std::memcmp (before, engine.parameterSlots, sizeof before), 0);

    // Values are stored unclamped, to take effect at the next block.
    engine.setParameter (0, 0.123f);
    engine.setParameter (6, 0.0f);
    engine.setParameter (3, 1.7f);
    EXPECT_EQ (engine.parameterSlots[0], 0.123f);
    EXPECT_EQ (engine.parameterSlots[6], 0.0f);
    EXPECT_EQ (engine.parameterSlots[3], 1.7f);
}

TEST (EngineParameters, ANonFiniteValueForOneBlockLeavesTheSoundAlone)
{
    juce::ScopedNoDenormals noDenormals;
    auto clean = PluckedPhrase::render (44100.0);
    clean[0].resize (44100);
    clean[1].resize (44100);
    auto poisoned = clean;

    OrvandelDSP a, b;
    a.prepare (44100.0, 512);
    b.prepare (44100.0, 512);
    run (a, clean, 512);
    run (b, poisoned, 512, [&b] (int start)
    {
        if (start == 10240)
            for (int slot = 0; slot < 5; ++slot)
                b.setParameter (slot, std::numeric_limits<float>::quiet_NaN());
    });

    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < clean[0].size(); ++i)
            ASSERT_EQ (bitsOf (clean[(size_t) c][i]), bitsOf (poisoned[(size_t) c][i])) << "channel " << c << " frame " << i;

    for (int j = 0; j < 4; ++j)
        EXPECT_TRUE (std::isfinite (b.smoothedShare[j]));
}

namespace
{
    struct PrepareCase
    {
        double sampleRate;
        int maximumBlockSize;
        int decimation, ringSize, windowLength;
        float startPeriod;
        int mixSteps, intensitySteps, glowSteps, isotopeSteps;
    };

    class EnginePrepare : public ::testing::TestWithParam<PrepareCase> {};
}

TEST_P (EnginePrepare, SizesTheBlocksAndSetsPeriodAndRamps)
{
    const auto c = GetParam();
    OrvandelDSP engine;
    engine.prepare (c.sampleRate, c.maximumBlockSize);

    EXPECT_EQ (engine.sampleRate, c.sampleRate);
    EXPECT_EQ (engine.tracker.decimation, c.decimation);
    for (const auto& channel : engine.resonators)
        for (const auto& ring : channel)
        {
            EXPECT_EQ (ring.size, c.ringSize);
            EXPECT_EQ ((int) ring.ring.size(), c.ringSize);
        }
    for (const auto& shifter : engine.shifters)
    {
        EXPECT_EQ (shifter.windowLength, c.windowLength);
        EXPECT_EQ (shifter.size, 4 * c.windowLength);
    }
    EXPECT_FLOAT_EQ (engine.targetPeriod, c.startPeriod);
    EXPECT_EQ (engine.smoothedPeriod, engine.targetPeriod);
    EXPECT_EQ (rampSteps (engine.mixSmoother), c.mixSteps);
    EXPECT_EQ (rampSteps (engine.intensitySmoother), c.intensitySteps);
    EXPECT_EQ (rampSteps (engine.glowSmoother), c.glowSteps);
    EXPECT_EQ (rampSteps (engine.isotopeSmoother), c.isotopeSteps);
    EXPECT_TRUE (engine.firstBlock);
    EXPECT_EQ (engine.getLatencySamples(), 0);
}

INSTANTIATE_TEST_SUITE_P (Rates, EnginePrepare, ::testing::Values (
    PrepareCase { 8000.0, 64, 1, 384, 368, 32.0f, 240, 240, 400, 640 },
    PrepareCase { 44100.0, 1, 2, 1828, 2028, 176.4f, 1323, 1323, 2205, 3528 },
    PrepareCase { 44100.0, 4096, 2, 1828, 2028, 176.4f, 1323, 1323, 2205, 3528 },
    PrepareCase { 48000.0, 512, 2, 1984, 2208, 192.0f, 1440, 1440, 2400, 3840 },
    PrepareCase { 96000.0, 512, 4, 3904, 4416, 384.0f, 2880, 2880, 4800, 7680 }));

TEST (EnginePrepare, EnvelopeCoefficientsAt44k)
{
    OrvandelDSP engine;
    engine.prepare (44100.0, 512);
    EXPECT_NEAR (engine.inputEnvAttack, 0.99246991, 1e-7);
    EXPECT_NEAR (engine.resonatorEnvAttack, 0.99547511, 1e-7);
    EXPECT_NEAR (engine.resonatorEnvRelease, 0.99990928, 1e-7);
    EXPECT_NEAR (engine.inputEnvRelease, 0.99984884, 1e-7);
}

TEST (EnginePrepare, ReprepareClearsTheAudioHistoryButKeepsEmissionsAndTheChainClock)
{
    juce::ScopedNoDenormals noDenormals;
    OrvandelDSP engine;
    engine.prepare (44100.0, 256);
    playNote (engine, 44100.0, 1.0);

    int sounding = 0;
    for (const auto& e : engine.emissions)
        sounding += e.inUse ? 1 : 0;
    ASSERT_GT (sounding, 0);
    ASSERT_TRUE (engine.locked);

    Emission emissionsBefore[16];
    std::copy (std::begin (engine.emissions), std::end (engine.emissions), emissionsBefore);
    const double onsetTime = engine.onsetTime, ratio = engine.activityRatio;
    const std::uint32_t noise = engine.noiseState, counter = engine.sampleCounter;
    float shares[4];
    std::memcpy (shares, engine.smoothedShare, sizeof shares);

    engine.prepare (44100.0, 256);

    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (engine.emissions[i].inUse, emissionsBefore[i].inUse);
        EXPECT_EQ (engine.emissions[i].amplitude, emissionsBefore[i].amplitude);
        EXPECT_EQ (engine.emissions[i].phase, emissionsBefore[i].phase);
    }
    EXPECT_EQ (engine.onsetTime, onsetTime);
    EXPECT_EQ (engine.activityRatio, ratio);
    EXPECT_EQ (engine.noiseState, noise);
    EXPECT_EQ (engine.sampleCounter, counter);
    EXPECT_EQ (std::memcmp (shares, engine.smoothedShare, sizeof shares), 0);

    // The audio history, the envelopes and the lock are gone.
    EXPECT_FALSE (engine.locked);
    EXPECT_EQ (engine.onsetCountdown, 0);
    EXPECT_EQ (engine.sustainEnvelope, 0.0f);
    EXPECT_EQ (engine.inputEnvelope, 0.0f);
    EXPECT_FLOAT_EQ (engine.smoothedPeriod, 176.4f);
    EXPECT_TRUE (engine.firstBlock);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (engine.resonatorEnvelope[c], 0.0f);
        EXPECT_EQ (engine.toneState[c], 0.0f);
        EXPECT_EQ (engine.shifters[c].writeIndex, 0);
        for (float v : engine.shifters[c].ring)
            ASSERT_EQ (v, 0.0f);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ (engine.dampState[c][k], 0.0f);
            EXPECT_EQ (engine.dcState[c][k], 0.0f);
            for (float v : engine.resonators[c][k].ring)
                ASSERT_EQ (v, 0.0f);
        }
    }

    // The emissions go on decaying and the clock runs on, but with the held
    // level at zero they stay inaudible: silence in, silence out.
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    engine.process (silence);
    EXPECT_NEAR (engine.onsetTime, onsetTime + 64.0 / 44100.0, 1e-12);
    for (int i = 0; i < 16; ++i)
    {
        if (emissionsBefore[i].inUse && engine.emissions[i].inUse)
        {
            EXPECT_LT (engine.emissions[i].amplitude, emissionsBefore[i].amplitude);
        }
    }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ (silence.getSample (c, i), 0.0f);
}

TEST (EngineProcess, EmptyBlocksChangeNothing)
{
    juce::ScopedNoDenormals noDenormals;
    OrvandelDSP engine;
    engine.prepare (48000.0, 256);
    setSlots (engine, 0.5f, 0.4f, 0.7f, 0.9f, 0.3f, 2.0f);

    // Both before the first block (firstBlock must survive) and while playing.
    for (int round = 0; round < 2; ++round)
    {
        std::vector<unsigned char> before (sizeof (OrvandelDSP));
        std::memcpy (before.data(), (const void*) &engine, sizeof (OrvandelDSP));
        const auto ringBefore = engine.resonators[1][3].ring;

        juce::AudioBuffer<float> noSamples (2, 0), noChannels (0, 64);
        engine.process (noSamples);
        engine.process (noChannels);

        EXPECT_EQ (std::memcmp (before.data(), (const void*) &engine, sizeof (OrvandelDSP)), 0) << "round " << round;
        EXPECT_EQ (ringBefore, engine.resonators[1][3].ring);

        if (round == 0)
        {
            EXPECT_TRUE (engine.firstBlock);
            playNote (engine, 48000.0, 0.5);
        }
    }
}

TEST (EngineProcess, ABlockBeforeAnyPrepareIsLeftAlone)
{
    OrvandelDSP engine;
    juce::AudioBuffer<float> buffer (2, 32);
    for (int i = 0; i < 32; ++i)
        buffer.setSample (0, i, 0.25f);
    engine.process (buffer);

    EXPECT_EQ (buffer.getSample (0, 31), 0.25f);
    EXPECT_TRUE (engine.firstBlock);
    EXPECT_EQ (engine.sampleCounter, 0u);
}

TEST (EngineProcess, ChannelsBeyondTheSecondAreLeftUntouched)
{
    juce::ScopedNoDenormals noDenormals;
    const auto phrase = PluckedPhrase::render (44100.0);
    const int n = 22050;

    juce::AudioBuffer<float> buffer (4, n);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < n; ++i)
            buffer.setSample (c, i, phrase[(size_t) (c % 2)][(size_t) i] * (c < 2 ? 1.0f : -0.5f));
    juce::AudioBuffer<float> original (buffer);

    OrvandelDSP engine;
    engine.prepare (44100.0, n);
    engine.process (buffer);

    for (int c = 2; c < 4; ++c)
        EXPECT_EQ (std::memcmp (buffer.getReadPointer (c), original.getReadPointer (c), sizeof (float) * (size_t) n), 0);
    for (int c = 0; c < 2; ++c)
        EXPECT_NE (std::memcmp (buffer.getReadPointer (c), original.getReadPointer (c), sizeof (float) * (size_t) n), 0);
}

//==============================================================================
namespace
{
    struct LeverCase
    {
        float slot;
        int row;
    };

    class LeverRounding : public ::testing::TestWithParam<LeverCase> {};
}

TEST_P (LeverRounding, SelectsTheVoicingRowAndChain)
{
    OrvandelDSP engine;
    engine.prepare (44100.0, 64);
    engine.setParameter (5, GetParam().slot);
    processFrames (engine, 1, 1);

    const int row = GetParam().row;
    EXPECT_EQ (engine.block.lever, row);
    EXPECT_EQ (engine.chainRates.chainIndex, row);
    EXPECT_FLOAT_EQ (engine.block.toneFrequency, 1000.0f / ModeVoicingTable::rows[row].toneConstant);
}

INSTANTIATE_TEST_SUITE_P (Values, LeverRounding, ::testing::Values (
    LeverCase { -1.0f, 0 }, LeverCase { 7.0f, 2 }, LeverCase { 1.5f, 2 }, LeverCase { 0.5f, 0 },
    LeverCase { 2.5f, 2 }, LeverCase { 0.49f, 0 }, LeverCase { 1.4f, 1 }, LeverCase { -0.4f, 0 },
    LeverCase { 0.0f, 0 }, LeverCase { 1.0f, 1 }, LeverCase { 2.0f, 2 }, LeverCase { 1e30f, 2 }));

TEST (BlockControl, VoicingConstantsAt44k)
{
    struct Row
    {
        float toneGain, emissionLevel;
    };
    const Row expected[] = { { 0.319126f, 0.226349f }, { 0.556297f, 0.545159f }, { 0.799486f, 0.805189f } };

    for (int m = 0; m < 3; ++m)
    {
        OrvandelDSP engine;
        engine.prepare (44100.0, 64);
        engine.setParameter (5, (float) m);
        processFrames (engine, 2, 1);
        EXPECT_NEAR (engine.block.toneGain, expected[m].toneGain, 2e-6) << "row " << m;
        EXPECT_NEAR (engine.block.emissionLevel, expected[m].emissionLevel, 2e-6) << "row " << m;
        EXPECT_EQ (engine.block.invSampleRate, 1.0 / 44100.0);
        EXPECT_EQ (engine.block.invSampleRateFloat, (float) (1.0 / 44100.0));
    }

    // At 8 kHz the Gamma tone cut-off is held at 0.45 x the rate, 3600 Hz.
    OrvandelDSP low;
    low.prepare (8000.0, 64);
    low.setParameter (5, 2.0f);
    processFrames (low, 2, 1);
    EXPECT_NEAR (low.block.toneGain, 1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * 3600.0 / 8000.0), 2e-6);
}

TEST (BlockControl, HalflifeSetsSustainFeedbackAndChainSpeed)
{
    struct Case
    {
        float halflife;
        double baseHalfLife;
        float sustainCoefficient, feedbackAtAlpha;
    };
    const Case cases[] = {
        { 0.0f, 0.1, 0.99984282f, 0.998f },
        { 0.25f, 0.34996, 0.0f, 0.998031f },
        { 0.5f, 1.2247, 0.99998719f, 0.99825f },
        { 0.75f, 4.2862, 0.0f, 0.998844f },
        { 0.97f, 12.9065, 0.99999881f, 0.999825f },
        { 0.971f, 15.0, 1.0f, 0.0f },
        { 1.0f, 15.0, 1.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        OrvandelDSP engine;
        engine.prepare (44100.0, 64);
        engine.setParameter (5, 0.0f);
        engine.setParameter (1, c.halflife);
        processFrames (engine, 2, 1);

        EXPECT_NEAR (engine.chainRates.baseHalfLife, c.baseHalfLife, 1e-4) << "halflife " << c.halflife;
        if (c.sustainCoefficient > 0.0f)
        {
            EXPECT_NEAR (engine.block.sustainCoefficient, c.sustainCoefficient, 1e-7) << "halflife " << c.halflife;
        }
        if (c.feedbackAtAlpha > 0.0f)
        {
            EXPECT_NEAR (engine.block.blockFeedback, c.feedbackAtAlpha, 1e-6) << "halflife " << c.halflife;
        }
    }

    // 0.97 itself still decays; just above it the held level never does.
    OrvandelDSP engine;
    engine.prepare (44100.0, 64);
    engine.setParameter (1, 0.97f);
    processFrames (engine, 2, 1);
    EXPECT_LT (engine.block.sustainCoefficient, 1.0f);
    engine.setParameter (1, 0.971f);
    processFrames (engine, 2, 1);
    EXPECT_EQ (engine.block.sustainCoefficient, 1.0f);
    EXPECT_EQ (engine.chainRates.baseHalfLife, 15.0);
}

TEST (BlockControl, ChainRatesAreRecomputedOnlyForRealChanges)
{
    OrvandelDSP engine;
    engine.prepare (44100.0, 64);
    engine.setParameter (1, 0.5f);
    engine.setParameter (5, 1.0f);
    processFrames (engine, 2, 1);
    const double base = engine.chainRates.baseHalfLife;
    const double rate1 = engine.chainRates.memberRate[1];

    // One step of the float knob moves the base half-life by well under 1e-6 s.
    engine.setParameter (1, std::nextafter (0.5f, 1.0f));
    processFrames (engine, 2, 1);
    EXPECT_EQ (engine.chainRates.baseHalfLife, base);
    EXPECT_EQ (engine.chainRates.memberRate[1], rate1);

    // A lever move recomputes even with the same base half-life.
    engine.setParameter (5, 2.0f);
    processFrames (engine, 2, 1);
    EXPECT_EQ (engine.chainRates.chainIndex, 2);
    EXPECT_NE (engine.chainRates.baseHalfLife, base);
    EXPECT_NE (engine.chainRates.memberRate[1], rate1);
}

TEST (BlockControl, FirstBlockSnapsTheSmoothersLaterBlocksRamp)
{
    OrvandelDSP engine;
    engine.prepare (44100.0, 512);
    engine.setParameter (4, 0.8f);
    engine.setParameter (3, 0.5f);
    processFrames (engine, 2, 1);

    EXPECT_EQ (engine.lastFrame.mix, 0.8f);
    EXPECT_FALSE (engine.firstBlock);
    EXPECT_NEAR (engine.activity, 0.316228, 1e-6);

    // A later change ramps linearly over 1323 frames at 44.1 kHz.
    engine.setParameter (4, 0.2f);
    processFrames (engine, 2, 1);
    const float firstStep = engine.lastFrame.mix;
    EXPECT_LT (firstStep, 0.8f);
    EXPECT_GT (firstStep, 0.79f);
    processFrames (engine, 2, 1321);
    EXPECT_NE (engine.lastFrame.mix, 0.2f);
    EXPECT_TRUE (engine.mixSmoother.isSmoothing());
    processFrames (engine, 2, 1);
    EXPECT_EQ (engine.lastFrame.mix, 0.2f);
    EXPECT_FALSE (engine.mixSmoother.isSmoothing());

    // A re-prepare snaps again on the next block.
    engine.setParameter (4, 0.6f);
    engine.prepare (44100.0, 512);
    processFrames (engine, 2, 1);
    EXPECT_EQ (engine.lastFrame.mix, 0.6f);
}

TEST (BlockControl, ATargetWithinFloatToleranceDoesNotRestartTheRamp)
{
    OrvandelDSP engine;
    engine.prepare (44100.0, 512);
    engine.setParameter (4, 0.8f);
    processFrames (engine, 2, 1);

    engine.setParameter (4, 0.2f);
    processFrames (engine, 2, 1000);

    // Relative difference of one float epsilon: ignored, the ramp runs on to
    // 0.2 and ends on schedule instead of starting 1323 steps afresh.
    engine.setParameter (4, std::nextafter (0.2f, 1.0f));
    processFrames (engine, 2, 323);
    EXPECT_EQ (engine.lastFrame.mix, 0.2f);
    EXPECT_FALSE (engine.mixSmoother.isSmoothing());
}
