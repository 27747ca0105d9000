// Renders the host test's phrase through the plug-in's processor made
// in-process, from the same product definition the plug-in's creation hook
// uses, and writes the output as raw native-endian 32-bit floats: the stereo
// rendering's channel 0, its channel 1, then the mono rendering's channel.
//
// Usage: orvandel_reference_render <output file>
#include "OrvandelDefinition.h"
#include "PedalPluginProcessor.h"
#include "RenderScenario.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::MemoryOutputStream out;

    for (const auto numChannels : { 2, 1 })
    {
        PedalPluginProcessor processor (makeOrvandelDefinition());
        const auto channels = RenderScenario::render (processor, numChannels);

        if ((int) channels.size() != numChannels)
        {
            std::fprintf (stderr, "the processor refused %d channels\n", numChannels);
            return 1;
        }

        for (const auto& channel : channels)
            out.write (channel.data(), channel.size() * sizeof (float));
    }

    const juce::File file { juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])) };

    if (! file.replaceWithData (out.getData(), out.getDataSize()))
    {
        std::fprintf (stderr, "cannot write %s\n", argv[1]);
        return 1;
    }

    return 0;
}
