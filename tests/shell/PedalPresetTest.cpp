/*
 * Checks the path from a JSON preset list to a saved plug-in state, and the VST3 preset container
 * that wraps component state. The list parser reads values against a pedal definition and gives
 * either presets or an error text. A parsed preset is applied to a processor, whose saved state is
 * then decoded and compared value by value. The container tests write a short state and read it
 * back, then cut or damage the bytes and expect no result.
 */
#include "PedalPluginProcessor.h"
#include "PedalPreset.h"
#include "PedalStateCodec.h"
#include "TestPedal.h"
#include "VstPresetFile.h"

#include <gtest/gtest.h>

namespace
{
    // Nothing here reads the log made for the engine, since these tests look at parameters and
    // state and not at engine calls.
    PedalDefinition testPedal()
    {
        return makeTestPedal (std::make_shared<std::vector<EngineCall>>());
    }

    // One preset around the given values text, with the given name.
    juce::String presetsFile (const juce::String& values, const juce::String& name = "test-preset")
    {
        // The values go in as bare JSON text without escaping, so a case can pass a wrong type,
        // leave an entry out or add an unknown one.
        return R"({ "presets": [ { "name": ")" + name + R"(", "displayName": "Test Preset", "description": "For the tests.",
                                   "values": { )" + values + R"( } } ] })";
    }

    // Leaves active out, so a test can rely on its default or append it. The mode is named in
    // lower case although the choices are spelt Alpha, Beta and Gamma.
    const juce::String allValues = R"("isotope": 0.25, "halflife": 0.985, "glow": 0, "intensity": 1, "mix": 0.5, "mode": "gamma")";
}

TEST (PedalPresetList, ReadsEveryValueInTheDefinitionsOrderAndDefaultsTheSwitch)
{
    const auto result = PedalPresetList::parse (presetsFile (allValues), testPedal());
    ASSERT_TRUE (result.error.isEmpty()) << result.error;
    ASSERT_EQ (result.presets.size(), 1u);

    const auto& preset = result.presets[0];
    EXPECT_EQ (preset.name, "test-preset");
    EXPECT_EQ (preset.displayName, "Test Preset");
    EXPECT_EQ (preset.description, "For the tests.");

    // "gamma" becomes index 2, and active, absent from the text, becomes 1. The comparison is
    // exact for ids, floats and order.
    const std::vector<std::pair<juce::String, float>> expected {
        { "isotope", 0.25f }, { "halflife", 0.985f }, { "glow", 0.0f }, { "intensity", 1.0f },
        { "mix", 0.5f }, { "mode", 2.0f }, { "active", 1.0f } };
    EXPECT_EQ (preset.values, expected);

    const auto off = PedalPresetList::parse (presetsFile (allValues + R"(, "active": false)"), testPedal());
    ASSERT_TRUE (off.error.isEmpty()) << off.error;
    EXPECT_EQ (off.presets[0].values.back(), std::make_pair (juce::String ("active"), 0.0f));
}

TEST (PedalPresetList, RefusesTheWholeFileForAnyFaultAndNamesIt)
{
    // Each row breaks one rule and keeps the rest valid, so the error can only be about that rule;
    // the last column is a part of the message, not all of it. For example, 0.2505 lies in range
    // but between the steps 0.250 and 0.251.
    const struct { const char* name; juce::String file; const char* error; } cases[] = {
        { "not JSON", "{ presets: ", "not JSON" },
        { "no list", R"({ "presets": [] })", "non-empty list" },
        { "name with capitals", presetsFile (allValues, "Endless"), "lower-case words" },
        { "name with a space", presetsFile (allValues, "endless freeze"), "lower-case words" },
        { "name with a trailing hyphen", presetsFile (allValues, "endless-"), "lower-case words" },
        { "knob missing", presetsFile (R"("isotope": 0.25, "halflife": 0.5, "glow": 0, "intensity": 1, "mode": "gamma")"), "\"mix\" is missing" },
        { "knob above 1", presetsFile (R"("isotope": 1.5, "halflife": 0.5, "glow": 0, "intensity": 1, "mix": 0.5, "mode": "gamma")"), "from 0 to 1" },
        { "knob as text", presetsFile (R"("isotope": "low", "halflife": 0.5, "glow": 0, "intensity": 1, "mix": 0.5, "mode": "gamma")"), "from 0 to 1" },
        { "knob between steps", presetsFile (R"("isotope": 0.2505, "halflife": 0.5, "glow": 0, "intensity": 1, "mix": 0.5, "mode": "gamma")"), "multiple of 0.001" },
        { "unknown choice", presetsFile (R"("isotope": 0.25, "halflife": 0.5, "glow": 0, "intensity": 1, "mix": 0.5, "mode": "delta")"), "one of Alpha, Beta, Gamma" },
        { "switch as a number", presetsFile (allValues + R"(, "active": 1)"), "true or false" },
        { "unknown parameter", presetsFile (allValues + R"(, "volume": 1)"), "unknown parameter \"volume\"" },
        { "description on two lines", R"({ "presets": [ { "name": "a", "displayName": "A", "description": "one\ntwo", "values": { )" + allValues + "} } ] }", "one line" },
        { "display name missing", R"({ "presets": [ { "name": "a", "description": "d", "values": { )" + allValues + "} } ] }", "\"displayName\" must be" },
        { "name used twice", R"({ "presets": [ { "name": "a", "displayName": "A", "description": "d", "values": { )" + allValues
                                 + R"(} }, { "name": "a", "displayName": "B", "description": "d", "values": { )" + allValues + "} } ] }", "used twice" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = PedalPresetList::parse (c.file, testPedal());
        // In the "used twice" row the first preset is good by itself, and it must still not be
        // returned.
        EXPECT_TRUE (result.presets.empty());
        EXPECT_TRUE (result.error.contains (c.error)) << result.error;
    }
}

TEST (PedalPreset, AppliedToAProcessorItsSavedStateHoldsThePresetsValues)
{
    // Off differs from the switch's default, so a switch that the preset failed to set would show.
    const auto result = PedalPresetList::parse (presetsFile (allValues + R"(, "active": false)"), testPedal());
    ASSERT_TRUE (result.error.isEmpty()) << result.error;

    PedalPluginProcessor processor { testPedal() };
    result.presets[0].applyTo (processor);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto xml = PedalStateCodec::read (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);

    for (const auto& [id, raw] : result.presets[0].values)
    {
        const auto* child = xml->getChildByAttribute ("id", id);
        ASSERT_NE (child, nullptr) << id;

        // The value as the parameter holds it: knobs keep to their grid of
        // thousandths, computed in float, which may be an ulp or two away.
        auto* parameter = processor.getValueTreeState().getParameter (id);
        const auto held = parameter->convertFrom0to1 (parameter->convertTo0to1 (raw));
        // The state stores numbers as text; cast back to float, they must equal the held value
        // exactly. The looser check after it bounds how far the knob's grid may move a preset's
        // value, far less than one step of 0.001.
        EXPECT_EQ ((float) child->getDoubleAttribute ("value"), held) << id;
        EXPECT_NEAR (held, raw, 1.0e-6f) << id;
    }
}

TEST (VstPresetFile, GivesBackTheComponentStateItWasWrittenWith)
{
    // The id is 32 hex digits: a fixed first half, then the two codes as eight upper-case digits
    // each, in argument order.
    const auto classId = VstPresetFile::componentClassId (0x4b76726f, 0x4f727664);
    EXPECT_EQ (classId, "ABCDEF019182FAEB4B76726F4F727664");

    // The length of 21 leaves out the literal's terminating null.
    const juce::MemoryBlock state ("component state bytes", 21);
    const auto file = VstPresetFile::write (classId, state);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (file.getData()), 4), "VST3");

    const auto read = VstPresetFile::readComponentState (file.getData(), file.getSize(), classId);
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (*read, state);
}

TEST (VstPresetFile, RefusesEveryTruncationAndDamagedHeaderOrListWithoutReadingOutside)
{
    const auto classId = VstPresetFile::componentClassId (0x4b76726f, 0x4f727664);
    const juce::MemoryBlock state ("component state bytes", 21);
    const auto good = VstPresetFile::write (classId, state);

    // Each copy lives in a block of exactly its size, so the address checker
    // sees any read past its end.
    for (size_t length = 0; length < good.getSize(); ++length)
    {
        // The lengths run from an empty block to one byte short of the whole file, so the cuts
        // fall in the header, the state and the list in turn.
        const juce::MemoryBlock cut (good.getData(), length);
        EXPECT_FALSE (VstPresetFile::readComponentState (cut.getData(), cut.getSize(), classId).has_value()) << length;
    }

    // The header takes 48 bytes: 4 for the file ID, 4 for the version, 32 for the class ID and 8
    // for the list offset. The 21 state bytes follow, so the list starts at 69.
    const size_t listOffset = 48 + state.getSize();
    // Each row overwrites one byte. Numbers are little-endian: byte 40 is the lowest of the list
    // offset and turns 69 into 8, byte 47 is the highest and makes it huge. In the list, the count
    // is at +4 and the first entry has its ID at +8, its offset at +12 and its size at +20 to +27.
    // There 0xff turns 21 into 255, and 48 + 255 lies far past 69, while 0x80 in the last byte
    // sets the sign bit.
    const struct { const char* name; size_t offset; juce::uint8 value; } damage[] = {
        { "file ID", 0, 'X' },
        { "format version", 4, 2 },
        { "class ID", 8, 'F' },
        { "list offset beyond the file", 47, 0x7f },
        { "list offset inside the header", 40, 8 },
        { "list ID", listOffset, 'l' },
        { "entry count zero", listOffset + 4, 0 },
        { "entry count beyond the file", listOffset + 4, 9 },
        { "state chunk ID", listOffset + 8, 'c' },
        { "state offset inside the header", listOffset + 12, 4 },
        { "state size past the list", listOffset + 20, 0xff },
        { "negative state size", listOffset + 27, 0x80 },
    };

    for (const auto& d : damage)
    {
        // A new copy for each row keeps the damage from adding up, so a refusal is due to that one
        // byte.
        juce::MemoryBlock bad (good);
        static_cast<juce::uint8*> (bad.getData())[d.offset] = d.value;
        EXPECT_FALSE (VstPresetFile::readComponentState (bad.getData(), bad.getSize(), classId).has_value()) << d.name;
    }

    // The file is whole here, but the class ID asked for ends in 65 instead of 64: a preset made
    // for another plug-in is refused.
    EXPECT_FALSE (VstPresetFile::readComponentState (good.getData(), good.getSize(),
                                                     VstPresetFile::componentClassId (0x4b76726f, 0x4f727665)).has_value());
    // A null pointer is refused even with a length that would cover the header.
    EXPECT_FALSE (VstPresetFile::readComponentState (nullptr, 100, classId).has_value());
}
