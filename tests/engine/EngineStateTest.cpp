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

TEST (EngineConstruction, AFreshEngineWaitsForItsFirstNoteOnTheFundamental)
{
    OrvandelDSP engine;
    EXPECT_EQ (engine.getLatencySamples(), 0);

    // The slots hold these values until the host sends its own.
    const std::pair<OrvandelSlot, float> initialSlots[] = {
        { OrvandelSlot::isotope, 0.33f }, { OrvandelSlot::halflife, 0.6f }, { OrvandelSlot::glow, 0.5f },
        { OrvandelSlot::intensity, 0.6f }, { OrvandelSlot::mix, 0.5f }, { OrvandelSlot::mode, 1.0f },
        { OrvandelSlot::active, 1.0f } };
    for (const auto& [slot, value] : initialSlots)
        EXPECT_EQ (engine.parameter (slot), value) << "slot " << slotIndex (slot);

    // Prepared, it holds the resonators at 250 Hz, unlocked, with all the
    // weight on the fundamental, no emission sounding and the chain clock at 0.
    engine.prepare (44100.0, 512);
    EXPECT_FLOAT_EQ (engine.getSampleRate() / engine.control().period(), 250.0);
    EXPECT_FALSE (engine.control().isLocked());
    const float fundamentalOnly[] = { 1.0f, 0.0f, 0.0f, 0.0f };
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ (engine.chain().shares()[j], fundamentalOnly[j]);
        EXPECT_EQ (engine.chain().weights()[j], fundamentalOnly[j]);
    }
    for (const auto& e : engine.emissions())
        EXPECT_FALSE (e.inUse);
    EXPECT_EQ (engine.chain().onsetClock(), 0.0);
    EXPECT_EQ (engine.control().framesProcessed(), 0u);
    EXPECT_TRUE (engine.control().awaitsFirstBlock());
}

TEST (EngineParameters, OnlyKnownSlotsWithFiniteValuesAreStored)
{
    OrvandelDSP engine;
    auto slotValues = [&engine]
    {
        std::vector<float> values;
        for (int slot = 0; slot < numOrvandelSlots; ++slot)
            values.push_back (engine.parameter ((OrvandelSlot) slot));
        return values;
    };
    const auto before = slotValues();

    // Out-of-range slots and non-finite values leave every slot as it was.
    engine.setParameter (numOrvandelSlots, 0.9f);
    engine.setParameter (-1, 0.9f);
    engine.setParameter (1000000, 0.9f);
    engine.setParameter (OrvandelSlot::glow, std::numeric_limits<float>::quiet_NaN());
    engine.setParameter (OrvandelSlot::intensity, std::numeric_limits<float>::infinity());
    engine.setParameter (OrvandelSlot::mix, -std::numeric_limits<float>::infinity());
    EXPECT_EQ (slotValues(), before);

    // Values are stored unclamped, to take effect at the next block.
    engine.setParameter (OrvandelSlot::isotope, 0.123f);
    engine.setParameter (OrvandelSlot::active, 0.0f);
    engine.setParameter (OrvandelSlot::intensity, 1.7f);
    EXPECT_EQ (engine.parameter (OrvandelSlot::isotope), 0.123f);
    EXPECT_EQ (engine.parameter (OrvandelSlot::active), 0.0f);
    EXPECT_EQ (engine.parameter (OrvandelSlot::intensity), 1.7f);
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
            for (const auto knob : { OrvandelSlot::isotope, OrvandelSlot::halflife, OrvandelSlot::glow,
                                     OrvandelSlot::intensity, OrvandelSlot::mix })
                b.setParameter (knob, std::numeric_limits<float>::quiet_NaN());
    });

    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < clean[0].size(); ++i)
            ASSERT_EQ (bitsOf (clean[(size_t) c][i]), bitsOf (poisoned[(size_t) c][i])) << "channel " << c << " frame " << i;

    for (int j = 0; j < 4; ++j)
        EXPECT_TRUE (std::isfinite (b.chain().weights()[j]));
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

    EXPECT_EQ (engine.getSampleRate(), c.sampleRate);
    EXPECT_EQ (engine.control().periodTracker().decimation, c.decimation);
    for (int ch = 0; ch < OrvandelDSP::maxChannels; ++ch)
    {
        for (const auto& ring : engine.channel (ch).rings)
        {
            EXPECT_EQ (ring.size, c.ringSize);
            EXPECT_EQ ((int) ring.ring.size(), c.ringSize);
        }
        EXPECT_EQ (engine.channel (ch).shifter.windowLength, c.windowLength);
        EXPECT_EQ (engine.channel (ch).shifter.size, 4 * c.windowLength);
    }
    EXPECT_FLOAT_EQ (engine.control().targetPeriodOfResonators(), c.startPeriod);
    EXPECT_EQ (engine.control().period(), engine.control().targetPeriodOfResonators());
    EXPECT_EQ (rampSteps (engine.control().mixSmoother()), c.mixSteps);
    EXPECT_EQ (rampSteps (engine.control().intensitySmoother()), c.intensitySteps);
    EXPECT_EQ (rampSteps (engine.control().glowSmoother()), c.glowSteps);
    EXPECT_EQ (rampSteps (engine.control().isotopeSmoother()), c.isotopeSteps);
    EXPECT_TRUE (engine.control().awaitsFirstBlock());
    EXPECT_EQ (engine.getLatencySamples(), 0);
}

INSTANTIATE_TEST_SUITE_P (Rates, EnginePrepare, ::testing::Values (
    PrepareCase { 8000.0, 64, 1, 384, 368, 32.0f, 240, 240, 400, 640 },
    PrepareCase { 44100.0, 1, 2, 1828, 2028, 176.4f, 1323, 1323, 2205, 3528 },
    PrepareCase { 44100.0, 4096, 2, 1828, 2028, 176.4f, 1323, 1323, 2205, 3528 },
    PrepareCase { 48000.0, 512, 2, 1984, 2208, 192.0f, 1440, 1440, 2400, 3840 },
    PrepareCase { 96000.0, 512, 4, 3904, 4416, 384.0f, 2880, 2880, 4800, 7680 }));

TEST (EnginePrepare, TheInputLevelFollowsInThreeMillisecondsAndFallsInOneHundredFifty)
{
    juce::ScopedNoDenormals noDenormals;
    const double rate = 44100.0;
    OrvandelDSP engine;
    engine.prepare (rate, 512);
    setSlots (engine, 0.33f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f);

    // A step to 0.5: one time constant (3 ms) later the level is 1 - 1/e of it.
    const int attackFrames = (int) (0.003 * rate);
    processFrames (engine, 2, attackFrames, 0.5f);
    EXPECT_NEAR (engine.control().inputLevel(), 0.5 * (1.0 - std::exp (-attackFrames / (0.003 * rate))), 2e-4);

    // Then silence: 150 ms later it has fallen to 1/e.
    const float start = engine.control().inputLevel();
    const int releaseFrames = (int) (0.15 * rate);
    processFrames (engine, 2, releaseFrames, 0.0f);
    EXPECT_NEAR (engine.control().inputLevel() / start, std::exp (-releaseFrames / (0.15 * rate)), 2e-4);

    // The wet level follower: 5 ms attack, 250 ms release.
    EXPECT_NEAR (-1.0 / std::log ((double) engine.wetEnvelopeAttack()) / rate, 0.005, 1e-6);
    EXPECT_NEAR (-1.0 / std::log ((double) engine.wetEnvelopeRelease()) / rate, 0.25, 1e-3);
}

TEST (EnginePrepare, ReprepareClearsTheAudioHistoryButKeepsEmissionsAndTheChainClock)
{
    juce::ScopedNoDenormals noDenormals;
    OrvandelDSP engine;
    engine.prepare (44100.0, 256);
    playNote (engine, 44100.0, 1.0);

    int sounding = 0;
    for (const auto& e : engine.emissions())
        sounding += e.inUse ? 1 : 0;
    ASSERT_GT (sounding, 0);
    ASSERT_TRUE (engine.control().isLocked());

    Emission emissionsBefore[16];
    std::copy (std::begin (engine.emissions()), std::end (engine.emissions()), emissionsBefore);
    const double onsetTime = engine.chain().onsetClock(), ratio = engine.chain().activityRatio();
    const std::uint32_t noise = engine.emissions().generatorState(), counter = engine.control().framesProcessed();
    float shares[4];
    std::memcpy (shares, engine.chain().weights(), sizeof shares);

    engine.prepare (44100.0, 256);

    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (engine.emissions().slot (i).inUse, emissionsBefore[i].inUse);
        EXPECT_EQ (engine.emissions().slot (i).amplitude, emissionsBefore[i].amplitude);
        EXPECT_EQ (engine.emissions().slot (i).phase, emissionsBefore[i].phase);
    }
    EXPECT_EQ (engine.chain().onsetClock(), onsetTime);
    EXPECT_EQ (engine.chain().activityRatio(), ratio);
    EXPECT_EQ (engine.emissions().generatorState(), noise);
    EXPECT_EQ (engine.control().framesProcessed(), counter);
    EXPECT_EQ (std::memcmp (shares, engine.chain().weights(), sizeof shares), 0);

    // The audio history, the envelopes and the lock are gone.
    EXPECT_FALSE (engine.control().isLocked());
    EXPECT_EQ (engine.control().retuneFramesLeft(), 0);
    EXPECT_EQ (engine.control().heldLevel(), 0.0f);
    EXPECT_EQ (engine.control().inputLevel(), 0.0f);
    EXPECT_FLOAT_EQ (engine.control().period(), 176.4f);
    EXPECT_TRUE (engine.control().awaitsFirstBlock());
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (engine.channel (c).wetEnvelope, 0.0f);
        EXPECT_EQ (engine.channel (c).tone, 0.0f);
        EXPECT_EQ (engine.channel (c).shifter.writeIndex, 0);
        for (float v : engine.channel (c).shifter.ring)
            ASSERT_EQ (v, 0.0f);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ (engine.channel (c).damp[k], 0.0f);
            EXPECT_EQ (engine.channel (c).dc[k], 0.0f);
            for (float v : engine.channel (c).rings[k].ring)
                ASSERT_EQ (v, 0.0f);
        }
    }

    // The emissions go on decaying and the clock runs on, but with the held
    // level at zero they stay inaudible: silence in, silence out.
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    engine.process (silence);
    EXPECT_NEAR (engine.chain().onsetClock(), onsetTime + 64.0 / 44100.0, 1e-12);
    for (int i = 0; i < 16; ++i)
    {
        if (emissionsBefore[i].inUse && engine.emissions().slot (i).inUse)
        {
            EXPECT_LT (engine.emissions().slot (i).amplitude, emissionsBefore[i].amplitude);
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
        const auto ringBefore = engine.channel (1).rings[3].ring;

        juce::AudioBuffer<float> noSamples (2, 0), noChannels (0, 64);
        engine.process (noSamples);
        engine.process (noChannels);

        EXPECT_EQ (std::memcmp (before.data(), (const void*) &engine, sizeof (OrvandelDSP)), 0) << "round " << round;
        EXPECT_EQ (ringBefore, engine.channel (1).rings[3].ring);

        if (round == 0)
        {
            EXPECT_TRUE (engine.control().awaitsFirstBlock());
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
    EXPECT_TRUE (engine.control().awaitsFirstBlock());
    EXPECT_EQ (engine.control().framesProcessed(), 0u);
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
    engine.setParameter (OrvandelSlot::mode, GetParam().slot);
    processFrames (engine, 1, 1);

    const int row = GetParam().row;
    EXPECT_EQ (engine.blockConstants().mode, row);
    EXPECT_EQ (engine.chain().chainRates().chainIndex, row);
    EXPECT_FLOAT_EQ (engine.blockConstants().frame.toneFrequency, 1000.0f / ModeVoicingTable::rows[row].toneConstant);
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
        engine.setParameter (OrvandelSlot::mode, (float) m);
        processFrames (engine, 2, 1);
        EXPECT_NEAR (engine.blockConstants().toneGain, expected[m].toneGain, 2e-6) << "row " << m;
        EXPECT_NEAR (engine.blockConstants().emissionLevel, expected[m].emissionLevel, 2e-6) << "row " << m;
        EXPECT_EQ (engine.blockConstants().invSampleRate, 1.0 / 44100.0);
        EXPECT_EQ (engine.blockConstants().invSampleRateFloat, (float) (1.0 / 44100.0));
    }

    // At 8 kHz the Gamma tone cut-off is held at 0.45 x the rate, 3600 Hz.
    OrvandelDSP low;
    low.prepare (8000.0, 64);
    low.setParameter (OrvandelSlot::mode, 2.0f);
    processFrames (low, 2, 1);
    EXPECT_NEAR (low.blockConstants().toneGain, 1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * 3600.0 / 8000.0), 2e-6);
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
        engine.setParameter (OrvandelSlot::mode, 0.0f);
        engine.setParameter (OrvandelSlot::halflife, c.halflife);
        processFrames (engine, 2, 1);

        EXPECT_NEAR (engine.chain().chainRates().baseHalfLife, c.baseHalfLife, 1e-4) << "halflife " << c.halflife;
        if (c.sustainCoefficient > 0.0f)
        {
            EXPECT_NEAR (engine.blockConstants().frame.sustainCoefficient, c.sustainCoefficient, 1e-7) << "halflife " << c.halflife;
        }
        if (c.feedbackAtAlpha > 0.0f)
        {
            EXPECT_NEAR (engine.blockConstants().frame.feedback, c.feedbackAtAlpha, 1e-6) << "halflife " << c.halflife;
        }
    }

    // 0.97 itself still decays; just above it the held level never does.
    OrvandelDSP engine;
    engine.prepare (44100.0, 64);
    engine.setParameter (OrvandelSlot::halflife, 0.97f);
    processFrames (engine, 2, 1);
    EXPECT_LT (engine.blockConstants().frame.sustainCoefficient, 1.0f);
    engine.setParameter (OrvandelSlot::halflife, 0.971f);
    processFrames (engine, 2, 1);
    EXPECT_EQ (engine.blockConstants().frame.sustainCoefficient, 1.0f);
    EXPECT_EQ (engine.chain().chainRates().baseHalfLife, 15.0);
}

TEST (BlockControl, ChainRatesAreRecomputedOnlyForRealChanges)
{
    OrvandelDSP engine;
    engine.prepare (44100.0, 64);
    engine.setParameter (OrvandelSlot::halflife, 0.5f);
    engine.setParameter (OrvandelSlot::mode, 1.0f);
    processFrames (engine, 2, 1);
    const double base = engine.chain().chainRates().baseHalfLife;
    const double rate1 = engine.chain().chainRates().memberRate[1];

    // One step of the float knob moves the base half-life by well under 1e-6 s.
    engine.setParameter (OrvandelSlot::halflife, std::nextafter (0.5f, 1.0f));
    processFrames (engine, 2, 1);
    EXPECT_EQ (engine.chain().chainRates().baseHalfLife, base);
    EXPECT_EQ (engine.chain().chainRates().memberRate[1], rate1);

    // A lever move recomputes even with the same base half-life.
    engine.setParameter (OrvandelSlot::mode, 2.0f);
    processFrames (engine, 2, 1);
    EXPECT_EQ (engine.chain().chainRates().chainIndex, 2);
    EXPECT_NE (engine.chain().chainRates().baseHalfLife, base);
    EXPECT_NE (engine.chain().chainRates().memberRate[1], rate1);
}

TEST (BlockControl, FirstBlockSnapsTheSmoothersLaterBlocksRamp)
{
    OrvandelDSP engine;
    engine.prepare (44100.0, 512);
    engine.setParameter (OrvandelSlot::mix, 0.8f);
    engine.setParameter (OrvandelSlot::intensity, 0.5f);
    processFrames (engine, 2, 1);

    EXPECT_EQ (engine.lastFrame().mix, 0.8f);
    EXPECT_FALSE (engine.control().awaitsFirstBlock());
    EXPECT_NEAR (engine.blockConstants().activity, 0.316228, 1e-6);

    // A later change ramps linearly over 1323 frames at 44.1 kHz.
    engine.setParameter (OrvandelSlot::mix, 0.2f);
    processFrames (engine, 2, 1);
    const float firstStep = engine.lastFrame().mix;
    EXPECT_LT (firstStep, 0.8f);
    EXPECT_GT (firstStep, 0.79f);
    processFrames (engine, 2, 1321);
    EXPECT_NE (engine.lastFrame().mix, 0.2f);
    EXPECT_TRUE (engine.control().mixSmoother().isSmoothing());
    processFrames (engine, 2, 1);
    EXPECT_EQ (engine.lastFrame().mix, 0.2f);
    EXPECT_FALSE (engine.control().mixSmoother().isSmoothing());

    // A re-prepare snaps again on the next block.
    engine.setParameter (OrvandelSlot::mix, 0.6f);
    engine.prepare (44100.0, 512);
    processFrames (engine, 2, 1);
    EXPECT_EQ (engine.lastFrame().mix, 0.6f);
}

TEST (BlockControl, ATargetWithinFloatToleranceDoesNotRestartTheRamp)
{
    OrvandelDSP engine;
    engine.prepare (44100.0, 512);
    engine.setParameter (OrvandelSlot::mix, 0.8f);
    processFrames (engine, 2, 1);

    engine.setParameter (OrvandelSlot::mix, 0.2f);
    processFrames (engine, 2, 1000);

    // Relative difference of one float epsilon: ignored, the ramp runs on to
    // 0.2 and ends on schedule instead of starting 1323 steps afresh.
    engine.setParameter (OrvandelSlot::mix, std::nextafter (0.2f, 1.0f));
    processFrames (engine, 2, 323);
    EXPECT_EQ (engine.lastFrame().mix, 0.2f);
    EXPECT_FALSE (engine.control().mixSmoother().isSmoothing());
}
