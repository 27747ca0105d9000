/*
 * Parses the embedded presets against the pedal's definition, then checks their number and what
 * they cover across the whole list.
 */
#include "EngineConstants.h"
#include "OrvandelDefinition.h"
#include "PedalPreset.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <set>

// The factory presets file as the build embeds it: any fault in it is named
// here (the generators only refuse to write).
TEST (FactoryPresets, AreAcceptedWholeAndCoverTheLeverAndAnEndlessHold)
{
    const auto pedal = makeOrvandelDefinition();
    const auto text = juce::String::fromUTF8 (BinaryData::factorypresets_json, BinaryData::factorypresets_jsonSize);
    const auto result = PedalPresetList::parse (text, pedal);
    ASSERT_TRUE (result.error.isEmpty()) << result.error;

    constexpr size_t fewest = 6, most = 12;
    EXPECT_GE (result.presets.size(), fewest);
    EXPECT_LE (result.presets.size(), most);

    // A set, so presets sharing a lever position count once; three distinct raw values are needed
    // below.
    std::set<float> leverPositions;
    bool endless = false;

    for (const auto& preset : result.presets)
    {
        for (const auto& [id, raw] : preset.values)
        {
            if (id == "mode")
                leverPositions.insert (raw);
            if (id == "halflife")
                endless = endless || engine::isEndlessHalfLife (raw);
        }
    }

    EXPECT_EQ (leverPositions.size(), 3u) << "a lever position without a preset";
    EXPECT_TRUE (endless) << "no preset holds a note for good";
}
