#include "PedalSettings.h"

#include "ExitCodes.h"
#include "PedalPluginProcessor.h"
#include "PedalStateCodec.h"

namespace
{
    // A saved state is a few hundred bytes; anything this large is something else.
    constexpr juce::int64 largestStateFile = 1 << 20;

    [[noreturn]] void badState (const juce::File& file, const juce::String& problem)
    {
        failWith (ExitCodes::badState, "state file " + file.getFullPathName() + " " + problem);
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
    if (file.isDirectory())
        badState (file, "is a folder");

    if (! file.existsAsFile())
        badState (file, "does not exist");

    if (file.getSize() > largestStateFile)
        badState (file, "is not a saved " + pedal.name + " state (far too large)");

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
        badState (file, "cannot be read");

    // The processor ignores data it does not recognise without a word; here a
    // wrong file must be reported, so check what it would check, and also that
    // the state names at least one of this pedal's parameters.
    const auto xml = PedalStateCodec::read (data.getData(), (int) data.getSize());

    if (xml == nullptr)
        badState (file, "is not a saved " + pedal.name + " state (no state header, or its text is not XML)");

    if (! xml->getTagName().equalsIgnoreCase ("STATE"))
        badState (file, "is not a saved " + pedal.name + " state (its root element is <" + xml->getTagName() + ">)");

    bool namesOurParameter = false;

    for (const auto* child : xml->getChildIterator())
        for (const auto& param : pedal.parameters)
            namesOurParameter = namesOurParameter || child->getStringAttribute ("id") == param.id;

    if (! namesOurParameter)
        badState (file, "is not a saved " + pedal.name + " state (it holds none of the pedal's parameters)");

    return data;
}

void applyPedalSettings (PedalPluginProcessor& processor, const PedalSettings& settings)
{
    if (settings.stateFile != juce::File())
    {
        const auto data = readPedalStateFile (settings.stateFile, processor.getDefinition());
        processor.setStateInformation (data.getData(), (int) data.getSize());
    }

    for (const auto& [id, rawValue] : settings.values)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        jassert (parameter != nullptr);   // the options are made from the same definition

        if (parameter != nullptr)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (rawValue));
    }
}
