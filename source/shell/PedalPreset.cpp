#include "PedalPreset.h"

#include "PedalPluginProcessor.h"

#include <cmath>
#include <set>

namespace
{
    // Knobs move in steps of a thousandth; a preset's value must be one of them.
    constexpr double knobStepsPerUnit = 1000.0;
    constexpr double stepTolerance = 1.0e-6;

    struct Failure
    {
        juce::String message;
    };

    [[noreturn]] void fail (const juce::String& message)
    {
        throw Failure { message };
    }

    juce::String requiredText (const juce::var& object, const char* key, const juce::String& where)
    {
        const auto value = object.getProperty (key, {});

        if (! value.isString() || value.toString().trim().isEmpty())
            fail (where + ": \"" + key + "\" must be a non-empty text");

        const auto text = value.toString();

        if (text.containsAnyOf ("\r\n\t") || text != text.trim())
            fail (where + ": \"" + key + "\" must be one line without surrounding spaces");

        return text;
    }

    float knobValue (const juce::var& value, const juce::String& where)
    {
        if (! (value.isDouble() || value.isInt() || value.isInt64()))
            fail (where + " must be a number from 0 to 1");

        const double number = value;

        if (! std::isfinite (number) || number < 0.0 || number > 1.0)
            fail (where + " must be a number from 0 to 1");

        const double steps = number * knobStepsPerUnit;
        if (std::abs (steps - std::round (steps)) > stepTolerance)
            fail (where + " must be a multiple of 0.001");

        return (float) number;
    }

    float choiceValue (const ParameterDescription& param, const juce::var& value, const juce::String& where)
    {
        if (value.isString())
            for (int index = 0; index < param.choices.size(); ++index)
                if (param.choices[index].equalsIgnoreCase (value.toString()))
                    return (float) index;

        fail (where + " must be one of " + param.choices.joinIntoString (", "));
    }

    float switchValue (const juce::var& value, const juce::String& where)
    {
        if (! value.isBool())
            fail (where + " must be true or false");

        return (bool) value ? 1.0f : 0.0f;
    }

    std::vector<std::pair<juce::String, float>> readValues (const juce::var& values, const PedalDefinition& pedal,
                                                            const juce::String& where)
    {
        auto* object = values.getDynamicObject();

        if (object == nullptr)
            fail (where + ": \"values\" must be an object");

        for (const auto& property : object->getProperties())
        {
            bool known = false;
            for (const auto& param : pedal.parameters)
                known = known || param.id == property.name.toString();

            if (! known)
                fail (where + ": unknown parameter \"" + property.name.toString() + "\"");
        }

        std::vector<std::pair<juce::String, float>> result;

        for (const auto& param : pedal.parameters)
        {
            const auto valueWhere = where + ": \"" + param.id + "\"";

            if (! object->hasProperty (param.id))
            {
                if (! param.isToggle)
                    fail (valueWhere + " is missing");

                result.emplace_back (param.id, param.defaultValue > 0.5f ? 1.0f : 0.0f);
                continue;
            }

            const auto value = object->getProperty (param.id);

            if (! param.choices.isEmpty())
                result.emplace_back (param.id, choiceValue (param, value, valueWhere));
            else if (param.isToggle)
                result.emplace_back (param.id, switchValue (value, valueWhere));
            else
                result.emplace_back (param.id, knobValue (value, valueWhere));
        }

        return result;
    }

    PedalPreset readPreset (const juce::var& entry, const PedalDefinition& pedal, int index)
    {
        const auto where = "preset " + juce::String (index + 1);

        if (entry.getDynamicObject() == nullptr)
            fail (where + " is not an object");

        PedalPreset preset;
        preset.name = requiredText (entry, "name", where);

        if (! PedalPresetList::isTypedName (preset.name))
            fail (where + ": name \"" + preset.name + "\" must be lower-case words and digits joined by hyphens");

        const auto named = where + " (" + preset.name + ")";
        preset.displayName = requiredText (entry, "displayName", named);
        preset.description = requiredText (entry, "description", named);
        preset.values = readValues (entry.getProperty ("values", {}), pedal, named);
        return preset;
    }
}

void PedalPreset::applyTo (PedalPluginProcessor& processor) const
{
    setPedalParameters (processor, values);
}

void setPedalParameters (PedalPluginProcessor& processor, const std::vector<std::pair<juce::String, float>>& values)
{
    for (const auto& [id, rawValue] : values)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        jassert (parameter != nullptr);   // values are read against the same definition

        if (parameter != nullptr)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (rawValue));
    }
}

PedalPresetList::Result PedalPresetList::parse (const juce::String& json, const PedalDefinition& pedal)
{
    juce::var root;
    const auto parsed = juce::JSON::parse (json, root);

    if (parsed.failed())
        return { {}, "not JSON: " + parsed.getErrorMessage() };

    try
    {
        const auto* list = root.getProperty ("presets", {}).getArray();

        if (root.getDynamicObject() == nullptr || list == nullptr || list->isEmpty())
            fail ("the file must be an object whose \"presets\" is a non-empty list");

        Result result;
        std::set<juce::String> names, displayNames;

        for (int index = 0; index < list->size(); ++index)
        {
            auto preset = readPreset (list->getReference (index), pedal, index);

            if (! names.insert (preset.name).second)
                fail ("the name \"" + preset.name + "\" is used twice");

            if (! displayNames.insert (preset.displayName.toLowerCase()).second)
                fail ("the display name \"" + preset.displayName + "\" is used twice");

            result.presets.push_back (std::move (preset));
        }

        return result;
    }
    catch (const Failure& failure)
    {
        return { {}, failure.message };
    }
}

std::vector<PedalPreset> PedalPresetList::factoryPresets (const PedalDefinition& pedal)
{
    if (pedal.presetData == nullptr || pedal.presetDataSize <= 0)
        return {};

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (pedal.presetData), pedal.presetDataSize);
    auto result = parse (text, pedal);
    jassert (result.error.isEmpty());
    return std::move (result.presets);
}

const PedalPreset* PedalPresetList::find (const std::vector<PedalPreset>& presets, const juce::String& name)
{
    for (const auto& preset : presets)
        if (preset.name == name)
            return &preset;

    return nullptr;
}

bool PedalPresetList::isTypedName (const juce::String& text)
{
    if (text.isEmpty() || text.startsWithChar ('-') || text.endsWithChar ('-') || text.contains ("--"))
        return false;

    return text.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789-");
}
