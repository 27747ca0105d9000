#include "PedalSettings.h"

#include "ExitCodes.h"
#include "PedalPluginProcessor.h"
#include "PedalPreset.h"
#include "PedalStateCodec.h"
#include "VstPresetFile.h"

namespace
{
    // A saved state is a few hundred bytes; anything this large is something else.
    constexpr juce::int64 largestStateFile = 1 << 20;

    [[noreturn]] void badFile (const juce::String& kind, const juce::File& file, const juce::String& problem)
    {
        failWith (ExitCodes::badState, kind + " file " + file.getFullPathName() + " " + problem);
    }

    juce::MemoryBlock readSmallFile (const juce::String& kind, const juce::File& file, const PedalDefinition& pedal)
    {
        if (file.isDirectory())
            badFile (kind, file, "is a folder");

        if (! file.existsAsFile())
            badFile (kind, file, "does not exist");

        if (file.getSize() > largestStateFile)
            badFile (kind, file, "is not a saved " + pedal.name + " " + kind + " (far too large)");

        juce::MemoryBlock data;

        if (! file.loadFileAsData (data))
            badFile (kind, file, "cannot be read");

        return data;
    }

    // The processor ignores data it does not recognise without a word; here a
    // wrong file must be reported, so check what it would check, and also that
    // the state names at least one of this pedal's parameters.
    void checkSavedState (const juce::MemoryBlock& data, const juce::String& kind, const juce::File& file,
                          const PedalDefinition& pedal)
    {
        const auto xml = PedalStateCodec::read (data.getData(), (int) data.getSize());

        if (xml == nullptr)
            badFile (kind, file, "is not a saved " + pedal.name + " " + kind + " (no state header, or its text is not XML)");

        if (! xml->getTagName().equalsIgnoreCase ("STATE"))
            badFile (kind, file, "is not a saved " + pedal.name + " " + kind + " (its root element is <" + xml->getTagName() + ">)");

        bool namesOurParameter = false;

        for (const auto* child : xml->getChildIterator())
            for (const auto& param : pedal.parameters)
                namesOurParameter = namesOurParameter || child->getStringAttribute ("id") == param.id;

        if (! namesOurParameter)
            badFile (kind, file, "is not a saved " + pedal.name + " " + kind + " (it holds none of the pedal's parameters)");
    }
}

void PedalSettings::set (const juce::String& parameterId, float rawValue)
{
    for (auto& entry : values)
    {
        if (entry.first == parameterId)
        {
            entry.second = rawValue;
            return;
        }
    }

    values.emplace_back (parameterId, rawValue);
}

juce::MemoryBlock readPedalStateFile (const juce::File& file, const PedalDefinition& pedal)
{
    auto data = readSmallFile ("state", file, pedal);
    checkSavedState (data, "state", file, pedal);
    return data;
}

juce::MemoryBlock readPedalPresetFile (const juce::File& file, const PedalDefinition& pedal)
{
    const auto data = readSmallFile ("preset", file, pedal);
    const auto classId = VstPresetFile::componentClassId (JucePlugin_ManufacturerCode, JucePlugin_PluginCode);
    auto state = VstPresetFile::readComponentState (data.getData(), data.getSize(), classId);

    if (! state.has_value())
        badFile ("preset", file, "is not a VST3 preset of " + pedal.name + " (its header or chunk list is missing or damaged)");

    checkSavedState (*state, "preset", file, pedal);
    return std::move (*state);
}

void applyPedalSettings (PedalPluginProcessor& processor, const PedalSettings& settings)
{
    const auto restore = [&processor] (const juce::MemoryBlock& data)
    {
        processor.setStateInformation (data.getData(), (int) data.getSize());
    };

    if (settings.stateFile != juce::File())
        restore (readPedalStateFile (settings.stateFile, processor.getDefinition()));

    if (settings.presetFile != juce::File())
        restore (readPedalPresetFile (settings.presetFile, processor.getDefinition()));

    setPedalParameters (processor, settings.presetValues);
    setPedalParameters (processor, settings.values);
}
