#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Loads a plug-in from its VST3 bundle the way a DAW does: the bundle is
// scanned through the format manager's VST3 format, and each instance is
// created from the description the scan returned.
namespace HostedPlugin
{
    // The framework's VST3 hosting on Windows (7.0.5) loads the module
    // binary, not the bundle folder around it.
    inline juce::File moduleToLoad (const juce::File& bundle)
    {
       #if JUCE_WINDOWS
        if (bundle.isDirectory())
            return bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle.getFileName());
       #endif
        return bundle;
    }

    inline juce::OwnedArray<juce::PluginDescription> scan (const juce::File& bundle)
    {
        juce::AudioPluginFormatManager manager;
        manager.addFormat (new juce::VST3PluginFormat());

        juce::OwnedArray<juce::PluginDescription> types;
        manager.getFormat (0)->findAllTypesForFile (types, moduleToLoad (bundle).getFullPathName());
        return types;
    }

    // Null (with the host's message in `error`) if the bundle holds no
    // plug-in or the instance cannot be made.
    inline std::unique_ptr<juce::AudioPluginInstance> create (const juce::File& bundle, juce::String& error,
                                                              double sampleRate = 48000.0, int blockSize = 512)
    {
        const auto types = scan (bundle);

        if (types.isEmpty())
        {
            error = "no plug-in found in " + bundle.getFullPathName();
            return {};
        }

        juce::AudioPluginFormatManager manager;
        manager.addFormat (new juce::VST3PluginFormat());
        return manager.createPluginInstance (*types[0], sampleRate, blockSize, error);
    }
}
