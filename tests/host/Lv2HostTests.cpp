// The LV2 build as the framework's LV2 hosting sees it: found by its URI in
// the bundle's folder, with the seven parameters, and sounding exactly like
// the processor made in-process (the same reference as the VST3 tests).
#include "HostTestPaths.h"
#include "RenderScenario.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    class Lv2Host : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const auto bundle = HostTestPaths::lv2Bundle();
            if (bundle == juce::File())
                GTEST_SKIP() << "no LV2 bundle given (--lv2=<bundle> --lv2-uri=<uri>)";

            ASSERT_TRUE (bundle.isDirectory()) << "no LV2 bundle at " << bundle.getFullPathName();

            format = std::make_unique<juce::LV2PluginFormat>();
            const auto found = format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false);
            ASSERT_TRUE (found.contains (HostTestPaths::lv2Uri())) << found.joinIntoString (", ").toStdString();

            format->findAllTypesForFile (types, HostTestPaths::lv2Uri());
            ASSERT_EQ (types.size(), 1);
        }

        std::unique_ptr<juce::AudioPluginInstance> create()
        {
            juce::String error;
            auto plugin = format->createInstanceFromDescription (*types[0], RenderScenario::sampleRate,
                                                                 RenderScenario::maximumBlockSize, error);
            EXPECT_NE (plugin, nullptr) << error;
            return plugin;
        }

        std::unique_ptr<juce::LV2PluginFormat> format;
        juce::OwnedArray<juce::PluginDescription> types;
    };

    // LV2 parameters are properties of the plug-in, without an order: the
    // framework's hosting lists them by URI after the "enabled" port, which it
    // presents as the bypass.
    TEST_F (Lv2Host, FindsTheEffectByItsUriWithTheSevenParametersAndABypass)
    {
        const auto& type = *types[0];
        EXPECT_EQ (type.name, "Orvandel");
        EXPECT_EQ (type.manufacturerName, "Kelvarro");
        EXPECT_FALSE (type.isInstrument);

        auto plugin = create();
        ASSERT_NE (plugin, nullptr);

        juce::StringArray names;
        for (auto* parameter : plugin->getParameters())
            names.add (parameter->getName (1024));

        RecordProperty ("parameters", names.joinIntoString (", ").toStdString());
        EXPECT_EQ (names.size(), 8) << names.joinIntoString (", ");

        for (const auto* name : { "Isotope", "Half-Life", "Glow", "Intensity", "Mix", "Mode", "Active" })
            EXPECT_TRUE (names.contains (name)) << name;

        ASSERT_NE (plugin->getBypassParameter(), nullptr);
        EXPECT_EQ (plugin->getBypassParameter()->getName (1024), "Bypass");
        EXPECT_FALSE (plugin->acceptsMidi());
        EXPECT_FALSE (plugin->producesMidi());
    }

    TEST_F (Lv2Host, StereoRenderingEqualsTheInProcessProcessorSampleForSample)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (HostTestPaths::referenceRender().loadFileAsData (data));
        const auto length = (size_t) RenderScenario::lengthInSamples;
        ASSERT_EQ (data.getSize(), 3 * length * sizeof (float));

        auto plugin = create();
        ASSERT_NE (plugin, nullptr);
        const auto hosted = RenderScenario::render (*plugin, 2);
        ASSERT_EQ (hosted.size(), 2u);

        for (size_t c = 0; c < 2; ++c)
        {
            const auto* reference = static_cast<const float*> (data.getData()) + c * length;
            ASSERT_EQ (hosted[c].size(), length);

            long firstDifference = -1;
            for (size_t i = 0; i < length && firstDifference < 0; ++i)
                if (std::memcmp (&hosted[c][i], &reference[i], sizeof (float)) != 0)
                    firstDifference = (long) i;

            EXPECT_EQ (firstDifference, -1) << "channel " << c;
        }
    }
}
