#pragma once

// Shared by the host tests that compare the loaded plug-in's rendering of the
// test phrase with the in-process reference rendering: loads the reference
// file and renders the phrase through the plug-in from its bundle.
#include "HostTestPaths.h"
#include "HostedPlugin.h"
#include "RenderScenario.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

class HostedRenderFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto file = HostTestPaths::referenceRender();
        ASSERT_TRUE (file.existsAsFile()) << "no reference rendering at " << file.getFullPathName();

        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));

        // Stereo channel 0, stereo channel 1, mono.
        const auto length = (size_t) RenderScenario::lengthInSamples;
        ASSERT_EQ (data.getSize(), 3 * length * sizeof (float));

        for (size_t c = 0; c < 3; ++c)
        {
            std::vector<float> channel (length);
            std::memcpy (channel.data(), static_cast<const float*> (data.getData()) + c * length, length * sizeof (float));
            (c < 2 ? stereoReference : monoReference).push_back (std::move (channel));
        }
    }

    static std::vector<std::vector<float>> renderHosted (int numChannels)
    {
        juce::String error;
        auto plugin = HostedPlugin::create (HostTestPaths::vst3Bundle(), error,
                                            RenderScenario::sampleRate, RenderScenario::maximumBlockSize);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin != nullptr ? RenderScenario::render (*plugin, numChannels) : std::vector<std::vector<float>> {};
    }

    std::vector<std::vector<float>> stereoReference, monoReference;
};
