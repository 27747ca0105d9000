// The factory presets as a VST3 host loads them: each ".vstpreset" file goes
// through the framework's VST3 hosting, which checks the file's header, class
// ID and chunk list and hands the component state to the plug-in.
#include "OrvandelParameterSlot.h"
#include "Vst3HostStateFixture.h"
#include "VstPresetFile.h"

namespace
{
    constexpr size_t fewestFactoryPresets = 6;
    const char* const idsInSlotOrder[] = { "isotope", "halflife", "glow", "intensity", "mix", "mode", "active" };
    constexpr double highestModeIndex = 2.0;

    // What VST3PluginFormat::setStateFromVSTPresetFile does, by the route the
    // framework now recommends in its place.
    bool loadPreset (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& data)
    {
        struct Loader : juce::ExtensionsVisitor
        {
            const juce::MemoryBlock& data;
            bool visited = false, loaded = false;

            explicit Loader (const juce::MemoryBlock& d) : data (d) {}

            void visitVST3Client (const VST3Client& client) override
            {
                visited = true;
                loaded = client.setPreset (data);
            }
        } loader { data };

        plugin.getExtensions (loader);
        EXPECT_TRUE (loader.visited) << "not a VST3 instance";
        return loader.loaded;
    }

    juce::MemoryBlock load (const juce::File& file)
    {
        juce::MemoryBlock data;
        EXPECT_TRUE (file.loadFileAsData (data)) << file.getFullPathName();
        return data;
    }

    // The parameters inside a preset file's component state, read by our
    // own reader: what the host must end up with.
    std::map<juce::String, double> parametersInPresetFile (const juce::MemoryBlock& file)
    {
        std::map<juce::String, double> values;
        const auto classId = VstPresetFile::componentClassId (0x4b76726f /* Kvro */, 0x4f727664 /* Orvd */);
        const auto state = VstPresetFile::readComponentState (file.getData(), file.getSize(), classId);

        if (state.has_value())
            if (const auto xml = juce::AudioProcessor::getXmlFromBinary (state->getData(), (int) state->getSize()))
                for (auto* parameter : xml->getChildWithTagNameIterator ("PARAM"))
                    values[parameter->getStringAttribute ("id")] = parameter->getDoubleAttribute ("value");

        return values;
    }

    struct Vst3HostPresets : Vst3HostState
    {
        juce::Array<juce::File> presetFiles = HostTestPaths::presetFolder().findChildFiles (juce::File::findFiles, false, "*.vstpreset");

        // A non-default setting to see that a refused preset leaves it alone.
        static void setSomethingElse (juce::AudioPluginInstance& plugin)
        {
            plugin.getParameters()[slotIndex (OrvandelSlot::mix)]->setValueNotifyingHost (0.123f);
            plugin.getParameters()[slotIndex (OrvandelSlot::mode)]->setValueNotifyingHost (0.0f);
            processBlock (plugin);
        }
    };

    TEST_F (Vst3HostPresets, EachFactoryPresetFileLoadsWithExactlyItsValues)
    {
        ASSERT_GE ((size_t) presetFiles.size(), fewestFactoryPresets) << HostTestPaths::presetFolder().getFullPathName();

        for (const auto& file : presetFiles)
        {
            SCOPED_TRACE (file.getFileName());
            auto plugin = createPrepared();
            ASSERT_NE (plugin, nullptr);
            setSomethingElse (*plugin);

            const auto data = load (file);
            const auto expected = parametersInPresetFile (data);
            ASSERT_EQ (expected.size(), std::size (idsInSlotOrder));

            ASSERT_TRUE (loadPreset (*plugin, data));
            processBlock (*plugin);

            // Inside the plug-in, to the last digit of its saved text.
            EXPECT_EQ (savedParameters (*plugin), expected);

            // And as the host's parameters show them (normalised: the lever's
            // three positions are 0, 0.5 and 1).
            const auto values = hostValues (*plugin);
            for (size_t slot = 0; slot < std::size (idsInSlotOrder); ++slot)
            {
                const auto raw = expected.at (idsInSlotOrder[slot]);
                const auto normalised = slot == (size_t) slotIndex (OrvandelSlot::mode) ? raw / highestModeIndex : raw;
                EXPECT_EQ (values[slot], (float) normalised) << idsInSlotOrder[slot];
            }
        }
    }

    TEST_F (Vst3HostPresets, ATruncatedOrDamagedPresetFileIsRefusedAndChangesNothing)
    {
        ASSERT_FALSE (presetFiles.isEmpty());
        const auto good = load (presetFiles.getFirst());
        auto plugin = createPrepared();
        ASSERT_NE (plugin, nullptr);
        setSomethingElse (*plugin);
        const auto before = savedParameters (*plugin);
        const auto hostBefore = hostValues (*plugin);

        std::vector<std::pair<juce::String, juce::MemoryBlock>> broken;
        for (size_t length : { (size_t) 0, (size_t) 4, (size_t) 47, (size_t) 48, good.getSize() / 2, good.getSize() - 1 })
            broken.emplace_back ("cut to " + juce::String ((int) length) + " bytes", juce::MemoryBlock (good.getData(), length));

        juce::MemoryBlock otherClass (good);
        static_cast<char*> (otherClass.getData())[20] ^= 1;
        broken.emplace_back ("another class ID", otherClass);

        juce::MemoryBlock badList (good);
        static_cast<char*> (badList.getData())[good.getSize() - 28] = 'X';   // the "List" tag
        broken.emplace_back ("damaged chunk list", badList);

        for (const auto& [name, data] : broken)
        {
            SCOPED_TRACE (name);
            EXPECT_FALSE (loadPreset (*plugin, data));
            processBlock (*plugin);
            EXPECT_EQ (savedParameters (*plugin), before);
            EXPECT_EQ (hostValues (*plugin), hostBefore);
        }

        // A well-formed file around a scrambled state: the hosting cannot
        // tell (the component takes any bytes), the plug-in ignores them.
        juce::MemoryBlock scrambled (good);
        juce::Random (9).fillBitsRandomly (static_cast<char*> (scrambled.getData()) + 48, good.getSize() - 48 - 28);
        loadPreset (*plugin, scrambled);
        processBlock (*plugin);
        EXPECT_EQ (savedParameters (*plugin), before);
        EXPECT_EQ (hostValues (*plugin), hostBefore);
    }
}
