/*
 * Drives a processor built from a test pedal definition and checks both what a host sees and what
 * reaches the engine behind it. The engine notes its calls in a shared log, so a test clears the
 * log, acts, then compares the entries by position. Fixture tests get a new processor each; the
 * definition rules change a definition first and build their own processor from it. A parameter is
 * known to the host by its id and to the engine by its slot, which is its position in the
 * definition.
 */
#include "IdenticalSamples.h"
#include "PedalPluginProcessor.h"
#include "TestPedal.h"

#include <gtest/gtest.h>

namespace
{
    struct ProcessorFixture : ::testing::Test
    {
        // Must stand before processor: members are initialised in order of declaration, and the
        // processor's definition takes the log.
        std::shared_ptr<std::vector<EngineCall>> log = std::make_shared<std::vector<EngineCall>>();
        PedalPluginProcessor processor { makeTestPedal (log) };

        // Takes a value in the parameter's own units and normalises it, since
        // setValueNotifyingHost expects 0 to 1: mode 2, the last of three choices, goes in as 1.0.
        // A failed ASSERT leaves this helper only, and the calling test goes on.
        void setRaw (const juce::String& id, float raw)
        {
            auto* parameter = processor.getValueTreeState().getParameter (id);
            ASSERT_NE (parameter, nullptr);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (raw));
        }

        float raw (const juce::String& id)
        {
            return processor.getValueTreeState().getRawParameterValue (id)->load();
        }

        void runBlock (juce::AudioBuffer<float>& buffer)
        {
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
        }

        // The seed is fixed, so calls with the same shape give the same samples, from -1 up to but
        // not including 1. Zero samples give a buffer that still has its channels.
        static juce::AudioBuffer<float> noiseBlock (int channels, int samples)
        {
            juce::AudioBuffer<float> buffer (channels, samples);
            juce::Random random (42);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < samples; ++i)
                    buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
            return buffer;
        }
    };
}

TEST_F (ProcessorFixture, PrepareAsksTheEngineForItsLatencyAndReportsIt)
{
    PedalPluginProcessor withLatency { makeTestPedal (log, 17) };
    // The log is shared with the fixture's processor, so it is cleared once both are built and
    // only calls made by prepareToPlay count.
    log->clear();
    withLatency.prepareToPlay (48000.0, 256);

    ASSERT_EQ (log->size(), 2u);
    EXPECT_EQ ((*log)[0].what, "prepare");
    EXPECT_EQ ((*log)[0].a, 48000.0);
    EXPECT_EQ ((*log)[0].b, 256.0);
    EXPECT_EQ ((*log)[1].what, "latency");
    EXPECT_EQ (withLatency.getLatencySamples(), 17);

    // Every re-preparation asks again.
    withLatency.prepareToPlay (44100.0, 64);
    // The log was not cleared in between, so the second round shows up as entries 2 and 3.
    ASSERT_EQ (log->size(), 4u);
    EXPECT_EQ ((*log)[2].a, 44100.0);
    EXPECT_EQ ((*log)[3].what, "latency");
}

TEST_F (ProcessorFixture, EveryBlockForwardsAllSlotsInOrderThenProcessesOnce)
{
    processor.prepareToPlay (44100.0, 128);
    setRaw ("glow", 0.25f);
    setRaw ("mode", 2.0f);

    for (int samples : { 128, 0 }) // a zero-length block still forwards the parameters
    {
        log->clear();
        auto buffer = noiseBlock (2, samples);
        runBlock (buffer);

        // Seven setParameter calls and one process. The settings change only before the loop, so
        // the second pass shows that unchanged values are sent again.
        ASSERT_EQ (log->size(), 8u) << "block of " << samples;
        // By slot: four knobs keep their default of 0.5, glow is 0.25, mode is index 2, and the
        // switch itself is forwarded as 1.
        const float expected[] = { 0.5f, 0.5f, 0.25f, 0.5f, 0.5f, 2.0f, 1.0f };
        for (int slot = 0; slot < 7; ++slot)
        {
            EXPECT_EQ ((*log)[(size_t) slot].what, "setParameter");
            EXPECT_EQ ((*log)[(size_t) slot].a, slot);
            EXPECT_FLOAT_EQ ((float) (*log)[(size_t) slot].b, expected[slot]);
        }
        EXPECT_EQ ((*log)[7].what, "process");
        EXPECT_EQ ((*log)[7].samples, samples);
    }
}

TEST_F (ProcessorFixture, SwitchedOffPassesAudioThroughAndLeavesTheEngineAlone)
{
    processor.prepareToPlay (48000.0, 64);
    setRaw ("active", 0.0f);
    log->clear();

    auto buffer = noiseBlock (2, 64);
    // A full copy taken before the call, because processBlock overwrites its input in place.
    const auto original = buffer;
    runBlock (buffer);

    EXPECT_TRUE (identicalSamples (buffer, original));
    EXPECT_TRUE (log->empty());

    // On again: the engine simply continues; nothing resets or re-prepares it.
    setRaw ("active", 1.0f);
    runBlock (buffer);
    // The log still spans both blocks, so a count of eight also proves that the block played while
    // off added nothing.
    ASSERT_EQ (log->size(), 8u);
    EXPECT_EQ (log->back().what, "process");
    for (const auto& call : *log)
        EXPECT_NE (call.what, "prepare");
}

TEST_F (ProcessorFixture, EnableThresholdIsStrictlyBelowOneHalf)
{
    processor.prepareToPlay (48000.0, 16);
    // Writing the atomic directly goes round the parameter, which would snap a switch to 0 or 1
    // and could not deliver 0.4999.
    auto* cell = processor.getValueTreeState().getRawParameterValue ("active");

    // Comparisons with NaN are false, so the NaN row passes only if the processor asks "is it
    // below 0.5?" to switch off; asking "is it at least 0.5?" to switch on would stop the engine.
    const struct { float value; bool runs; } cases[] = {
        { 0.5f, true }, { 0.4999f, false }, { 1.0f, true }, { 0.0f, false },
        { std::numeric_limits<float>::quiet_NaN(), true },
    };

    for (const auto& c : cases)
    {
        cell->store (c.value);
        log->clear();
        auto buffer = noiseBlock (2, 16);
        runBlock (buffer);
        EXPECT_EQ (! log->empty(), c.runs) << "active = " << c.value;
    }
}

TEST_F (ProcessorFixture, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    // Input and output must match and be mono or stereo: 5.1 on both sides matches and is still
    // refused.
    const struct { Set in, out; bool accepted; } cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };

    auto stereoOnlyDefinition = makeTestPedal (log);
    stereoOnlyDefinition.stereoOnly = true;
    PedalPluginProcessor stereoOnly { stereoOnlyDefinition };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
        // The stereo-only pedal accepts one row of the table, so mono to mono, fine for the other
        // processor, is refused here.
        EXPECT_EQ (stereoOnly.checkBusesLayoutSupported (layout), c.in == Set::stereo() && c.out == Set::stereo());
    }
}

TEST_F (ProcessorFixture, IdentityProgramsAndTails)
{
    EXPECT_EQ (processor.getName(), "Test Pedal");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // There is one fixed program: selecting number 3 and renaming program 0 must both leave no
    // trace.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_TRUE (processor.getProgramName (5).isEmpty());
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBusCount (false), 1);
}

TEST_F (ProcessorFixture, ParametersFollowTheirSpecs)
{
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 7);

    // This is also the slot order in which the engine receives its values, so moving a parameter
    // in the definition would change what each slot means.
    const char* ids[] = { "isotope", "halflife", "glow", "intensity", "mix", "mode", "active" };
    for (int i = 0; i < 7; ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), ids[i]);
        EXPECT_EQ (withId->getVersionHint(), 1);
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
    }

    EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameters[0]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (parameters[5]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameters[6]), nullptr);

    auto& tree = processor.getValueTreeState();
    // Knobs show three decimals, which matches their step of 0.001; mode shows the name of its
    // default, index 1.
    EXPECT_EQ (tree.getParameter ("isotope")->getCurrentValueAsText(), "0.500");
    EXPECT_EQ (tree.getParameter ("active")->getCurrentValueAsText(), "On");
    EXPECT_EQ (tree.getParameter ("mode")->getCurrentValueAsText(), "Beta");
    // getText takes a normalised value; on a range of 0 to 1 without skew that equals the raw one.
    EXPECT_EQ (tree.getParameter ("isotope")->getText (0.25f, 100), "0.250");

    auto* isotope = dynamic_cast<juce::AudioParameterFloat*> (parameters[0]);
    EXPECT_EQ (isotope->range.start, 0.0f);
    EXPECT_EQ (isotope->range.end, 1.0f);
    EXPECT_EQ (isotope->range.interval, 0.001f);
    EXPECT_EQ (isotope->range.skew, 1.0f);
}

// A toggle default of exactly 0.5 means off, while a raw 0.5 in the running switch counts as on,
// so the two thresholds differ at that point. Rounding the choice would turn 1.9 into index 2.
TEST (PedalDefinitionRules, DefaultsTruncateChoicesAndThresholdToggles)
{
    auto log = std::make_shared<std::vector<EngineCall>>();
    auto definition = makeTestPedal (log);
    definition.parameters[5].defaultValue = 1.9f;  // choice: truncated to index 1
    definition.parameters[6].defaultValue = 0.5f;  // toggle: only above 0.5 is on

    PedalPluginProcessor processor { definition };
    auto& tree = processor.getValueTreeState();
    EXPECT_EQ (tree.getRawParameterValue ("mode")->load(), 1.0f);
    EXPECT_EQ (tree.getRawParameterValue ("active")->load(), 0.0f);
}

// Calling an empty std::function throws, and the constructor lets the exception out, so no
// processor comes to exist without an engine.
TEST (PedalDefinitionRules, AnEmptyEngineFactoryCannotMakeAProcessor)
{
    auto log = std::make_shared<std::vector<EngineCall>>();
    auto definition = makeTestPedal (log);
    definition.createDSP = nullptr;
    EXPECT_THROW (PedalPluginProcessor { definition }, std::bad_function_call);
}

TEST (PedalDefinitionRules, WithoutAnEnableParameterTheEngineAlwaysRuns)
{
    auto log = std::make_shared<std::vector<EngineCall>>();
    for (juce::String enableId : { "", "nonexistent" })
    {
        auto definition = makeTestPedal (log);
        definition.enableParameterId = enableId;
        PedalPluginProcessor processor { definition };
        processor.prepareToPlay (44100.0, 8);
        // With no parameter matching the enable id, active is just another slot value, and storing
        // 0 in it must not stop the engine.
        processor.getValueTreeState().getRawParameterValue ("active")->store (0.0f);

        log->clear();
        juce::AudioBuffer<float> buffer (2, 8);
        // AudioBuffer does not initialise its samples, so they are set before the block is
        // processed.
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (log->size(), 8u) << "enable id '" << enableId << "'";
    }
}
