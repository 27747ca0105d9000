#pragma once

// A host's view of the plug-in's state: instances of the built VST3, blocks
// of audio as a host's audio thread delivers them, the host-side parameter
// values and the plug-in's own saved parameters inside the host's state.
#include "HostTestPaths.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

inline constexpr int hostBlockSize = 256;

class Vst3HostState : public ::testing::Test
{
protected:
    static std::unique_ptr<juce::AudioPluginInstance> createPrepared()
    {
        juce::String error;
        auto plugin = HostedPlugin::create (HostTestPaths::vst3Bundle(), error, 48000.0, hostBlockSize);
        EXPECT_NE (plugin, nullptr) << error;

        if (plugin != nullptr)
            plugin->prepareToPlay (48000.0, hostBlockSize);

        return plugin;
    }

    // One block of a quiet tone, as a host's audio thread would deliver
    // it; parameter changes reach the plug-in with the next block.
    // Returns true if the block came out unchanged.
    static bool processBlock (juce::AudioPluginInstance& plugin)
    {
        juce::AudioBuffer<float> buffer (2, hostBlockSize);
        for (int i = 0; i < hostBlockSize; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.25f * std::sin (0.05f * (float) i));

        const juce::AudioBuffer<float> input (buffer);
        juce::MidiBuffer midi;
        plugin.processBlock (buffer, midi);

        // Let the plug-in's deferred notifications reach the host.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < hostBlockSize; ++i)
                if (buffer.getSample (c, i) != input.getSample (c, i))
                    return false;

        return true;
    }

    static std::vector<float> hostValues (juce::AudioPluginInstance& plugin)
    {
        std::vector<float> values;
        for (auto* parameter : plugin.getParameters())
            values.push_back (parameter->getValue());
        return values;
    }

    // The plug-in's own saved parameters, read from inside the host's
    // state: the host wraps the component's state, which is the plug-in's
    // XML block (followed by the framework's private trailer).
    static std::map<juce::String, double> savedParameters (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock hostState;
        plugin.getStateInformation (hostState);

        std::map<juce::String, double> values;
        const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        if (head == nullptr || head->getChildByName ("IComponent") == nullptr)
            return values;

        juce::MemoryBlock component;
        if (! component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText()))
            return values;

        if (const auto state = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize()))
            for (auto* parameter : state->getChildWithTagNameIterator ("PARAM"))
                values[parameter->getStringAttribute ("id")] = parameter->getDoubleAttribute ("value");

        return values;
    }
};
