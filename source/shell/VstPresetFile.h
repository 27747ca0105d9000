#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The VST3 preset file (".vstpreset"), holding a processor's component state:
//
//   offset 0    "VST3", format version 1 (int32)
//   offset 8    the processor class ID as 32 upper-case hexadecimal characters
//   offset 40   the offset of the chunk list (int64)
//   offset 48   the chunks' data: here the component state
//   list        "List", the number of entries (int32), then per entry its
//               four-character ID, offset and size (int64 each)
//
// Integers are little-endian. The component state's chunk ID is "Comp".
namespace VstPresetFile
{
    // The class ID of a processor made by the framework's VST3 wrapper from
    // the maker's and the plug-in's four-character codes.
    juce::String componentClassId (juce::uint32 manufacturerCode, juce::uint32 pluginCode);

    juce::MemoryBlock write (const juce::String& classId, const juce::MemoryBlock& componentState);

    // The component state of a preset file for classId; nothing when the data
    // is not a well-formed preset file for it. Reads nothing outside
    // [data, data + sizeInBytes), whatever the file claims.
    std::optional<juce::MemoryBlock> readComponentState (const void* data, size_t sizeInBytes, const juce::String& classId);
}
