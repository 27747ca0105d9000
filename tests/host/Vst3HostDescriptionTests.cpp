// What a host sees of the plug-in after scanning its bundle and making an
// instance through the framework's VST3 hosting.
#include "HostTestPaths.h"
#include "HostedPlugin.h"
#include "OrvandelParameterSlot.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
    using juce::AudioChannelSet;

    // The scan reads the bundle's description without the fixture's instance, so this test can
    // fail or pass independently of those that load the plug-in.
    TEST (Vst3HostScan, FindsOneEffectNamedOrvandelByKelvarro)
    {
        const auto types = HostedPlugin::scan (HostTestPaths::vst3Bundle());
        // Stops the test unless exactly one type was found, because the checks below read
        // types[0]. The bundle path in the message shows which location was scanned.
        ASSERT_EQ (types.size(), 1) << HostTestPaths::vst3Bundle().getFullPathName();

        const auto& type = *types[0];
        EXPECT_EQ (type.pluginFormatName, "VST3");
        EXPECT_EQ (type.name, "Orvandel");
        EXPECT_EQ (type.manufacturerName, "Kelvarro");
        EXPECT_EQ (type.version, "0.3.0");
        // The category is a single string that can hold several words, so each word is looked for
        // on its own and neither order nor separator matters.
        EXPECT_TRUE (type.category.contains ("Fx")) << type.category;
        EXPECT_TRUE (type.category.contains ("Filter")) << type.category;
        EXPECT_FALSE (type.isInstrument);
        EXPECT_EQ (type.numInputChannels, 2);
        EXPECT_EQ (type.numOutputChannels, 2);
    }

    // Gives each test its own freshly created instance, so a parameter moved or a layout tried in
    // one test cannot reach the next.
    class Vst3HostInstance : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            juce::String error;
            plugin = HostedPlugin::create (HostTestPaths::vst3Bundle(), error);
            // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests below use
            // the plugin pointer without checking it again.
            ASSERT_NE (plugin, nullptr) << error;
        }

        std::unique_ptr<juce::AudioPluginInstance> plugin;
    };

    TEST_F (Vst3HostInstance, IsAnEffectWithoutMidi)
    {
        EXPECT_EQ (plugin->getName(), "Orvandel");
        EXPECT_FALSE (plugin->acceptsMidi());
        EXPECT_FALSE (plugin->producesMidi());
        EXPECT_FALSE (plugin->isMidiEffect());
        EXPECT_FALSE (plugin->getPluginDescription().isInstrument);
    }

    // The seven parameters in the product's order, then the host bypass that
    // the framework's VST3 client adds. Their VST3 numbers come from the
    // string ids, so host automation stays attached across versions.
    TEST_F (Vst3HostInstance, ListsTheSevenParametersThenTheHostBypass)
    {
        struct Expected
        {
            const char* id;
            const char* name;
            float defaultValue;     // normalised
            const char* defaultText;
            int numSteps;
        };

        const auto continuousSteps = juce::AudioProcessor::getDefaultNumParameterSteps();
        // Rows must stay in slot order, because the loop uses one index for both this table and
        // the host's parameter list. Defaults are normalised: "mode" has 3 steps, so its positions
        // are 0, 0.5 and 1, and 0.5 is the middle one, "Beta".
        const Expected expected[] = {
            { "isotope",   "Isotope",   0.5f, "0.500", continuousSteps },
            { "halflife",  "Half-Life", 0.5f, "0.500", continuousSteps },
            { "glow",      "Glow",      0.5f, "0.500", continuousSteps },
            { "intensity", "Intensity", 0.5f, "0.500", continuousSteps },
            { "mix",       "Mix",       0.5f, "0.500", continuousSteps },
            { "mode",      "Mode",      0.5f, "Beta",  3 },
            { "active",    "Active",    1.0f, "On",    2 },
        };

        const auto& parameters = plugin->getParameters();
        // Seven product parameters plus the bypass. The fatal check also keeps the indexing below
        // within the list.
        ASSERT_EQ (parameters.size(), 8);

        for (int i = 0; i < numOrvandelSlots; ++i)
        {
            const auto& e = expected[i];
            SCOPED_TRACE (e.id);
            auto* parameter = parameters[i];
            // The expected number is the string id's hash with the top bit cleared, which keeps it
            // in the 31-bit range. For "mix" the hash is (109 * 31 + 105) * 31 + 120 = 108124,
            // already below the mask, so the host must show the ID "108124". Renaming a string id
            // changes this number and detaches saved automation.
            const auto vstNumber = (juce::uint32) juce::String (e.id).hashCode() & 0x7fffffffu;

            EXPECT_EQ (parameter->getName (1024), e.name);
            EXPECT_EQ (dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter)->getParameterID(),
                       juce::String (vstNumber));
            EXPECT_FLOAT_EQ (parameter->getDefaultValue(), e.defaultValue);
            // A new instance must start at its defaults, before any state or automation has been
            // applied.
            EXPECT_FLOAT_EQ (parameter->getValue(), e.defaultValue);
            EXPECT_EQ (parameter->getText (parameter->getValue(), 1024), e.defaultText);
            EXPECT_EQ (parameter->getNumSteps(), e.numSteps);
            EXPECT_TRUE (parameter->isAutomatable());
        }

        auto* bypass = parameters[numOrvandelSlots];   // after the pedal's own
        EXPECT_EQ (bypass->getName (1024), "Bypass");
        // Compares pointers: the host's designated bypass must be this very list entry, not merely
        // one with the same name.
        EXPECT_EQ (plugin->getBypassParameter(), bypass);
        // Unlike the others, this ID is a fixed number rather than a hash; as decimal text it is
        // "1652125811".
        EXPECT_EQ (dynamic_cast<juce::HostedAudioProcessorParameter*> (bypass)->getParameterID(),
                   juce::String (0x62797073u));   // 'byps'
        EXPECT_EQ (bypass->getValue(), 0.0f);
    }

    TEST_F (Vst3HostInstance, ReportsNoLatencyAndNoTail)
    {
        // Latency and tail are read while the plug-in is prepared, at 48 kHz with blocks of 512.
        plugin->prepareToPlay (48000.0, 512);
        EXPECT_EQ (plugin->getLatencySamples(), 0);
        EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
        plugin->releaseResources();
    }

    TEST_F (Vst3HostInstance, AcceptsMonoAndStereoThroughAndNothingElse)
    {
        struct Case { AudioChannelSet in, out; bool supported; };
        // The 5.1 row has matching sides and must still be refused, so it tells a rule of "mono or
        // stereo" apart from one of "same on both sides".
        const Case cases[] = {
            { AudioChannelSet::mono(),   AudioChannelSet::mono(),   true },
            { AudioChannelSet::stereo(), AudioChannelSet::stereo(), true },
            { AudioChannelSet::mono(),   AudioChannelSet::stereo(), false },
            { AudioChannelSet::stereo(), AudioChannelSet::mono(),   false },
            { AudioChannelSet::create5point1(), AudioChannelSet::create5point1(), false },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE ((c.in.getDescription() + " to " + c.out.getDescription()).toStdString());
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (c.in);
            layout.outputBuses.add (c.out);
            EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.supported);
        }

        // A refused layout leaves the plug-in where it was.
        EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
        EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);
    }

    // The plug-in has one program, "Default", and no program-change
    // parameter, so the framework's hosting lists no programs (it reads them
    // through that parameter); the controller's own one-entry list is checked
    // with the factory. Whatever a host offers, choosing it changes nothing.
    TEST_F (Vst3HostInstance, ProgramsChangeNothing)
    {
        const auto numPrograms = plugin->getNumPrograms();
        std::cout << "[ host view ] programs: " << numPrograms;
        for (int i = 0; i < numPrograms; ++i)
            std::cout << (i == 0 ? " named " : ", ") << '"' << plugin->getProgramName (i) << '"';
        std::cout << ", current " << plugin->getCurrentProgram()
                  << ", editor " << (plugin->hasEditor() ? "yes" : "no") << std::endl;

        RecordProperty ("numPrograms", numPrograms);
        // An empty list passes too; the name check below then has nothing to look at.
        EXPECT_LE (numPrograms, 1);

        for (int i = 0; i < numPrograms; ++i)
            EXPECT_EQ (plugin->getProgramName (i), "Default");

        auto* isotope = plugin->getParameters()[slotIndex (OrvandelSlot::isotope)];
        // 0.25 differs from the default of 0.5, so a program change that reset the parameters
        // would show up.
        isotope->setValueNotifyingHost (0.25f);
        // Called even when the list is empty, as a host might do, and index 0 must still be
        // reported as current afterwards.
        plugin->setCurrentProgram (0);
        EXPECT_FLOAT_EQ (isotope->getValue(), 0.25f);
        EXPECT_EQ (plugin->getCurrentProgram(), 0);
    }
}
