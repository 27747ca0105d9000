// orvandel-vstpresets: writes the factory presets as VST3 preset files, one
// "<display name>.vstpreset" per preset, into a folder (made if missing).
// Each holds the processor's own saved state with the preset's values.
//
//   orvandel-vstpresets FOLDER
#include "OrvandelDefinition.h"
#include "PedalPluginProcessor.h"
#include "PedalPreset.h"
#include "VstPresetFile.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: orvandel-vstpresets FOLDER\n";
        return 1;
    }

    // The processor's parameters expect a message manager, as in any host.
    const juce::ScopedJuceInitialiser_GUI framework;

    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    if (! folder.createDirectory().wasOk())
    {
        std::cerr << "orvandel-vstpresets: cannot create " << folder.getFullPathName() << "\n";
        return 2;
    }

    const auto pedal = makeOrvandelDefinition();
    const auto classId = VstPresetFile::componentClassId (JucePlugin_ManufacturerCode, JucePlugin_PluginCode);
    const auto presets = PedalPresetList::factoryPresets (pedal);

    if (presets.empty())
    {
        std::cerr << "orvandel-vstpresets: the factory presets file is empty or faulty\n";
        return 3;
    }

    for (const auto& preset : presets)
    {
        PedalPluginProcessor processor { makeOrvandelDefinition() };
        preset.applyTo (processor);

        juce::MemoryBlock state;
        processor.getStateInformation (state);

        const auto file = folder.getChildFile (preset.displayName + ".vstpreset");
        const auto bytes = VstPresetFile::write (classId, state);

        if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
        {
            std::cerr << "orvandel-vstpresets: cannot write " << file.getFullPathName() << "\n";
            return 2;
        }
    }

    return 0;
}
