#include "VstPresetFile.h"

namespace
{
    constexpr int formatVersion = 1;
    constexpr int classIdLength = 32;
    constexpr size_t headerSize = 4 + 4 + classIdLength + 8;
    constexpr size_t listEntrySize = 4 + 8 + 8;
    constexpr int largestEntryCount = 128;

    // The framework wrapper's fixed first two words of a processor class ID.
    constexpr juce::uint32 componentIdWord1 = 0xABCDEF01;
    constexpr juce::uint32 componentIdWord2 = 0x9182FAEB;

    juce::String hexWord (juce::uint32 word)
    {
        return juce::String::toHexString ((juce::int64) word).paddedLeft ('0', 8).toUpperCase();
    }

    // Little-endian reads that refuse to leave [data, data + size).
    struct Reader
    {
        const juce::uint8* data;
        size_t size;

        bool has (juce::uint64 offset, juce::uint64 length) const
        {
            return offset <= size && length <= size - offset;
        }

        bool matches (juce::uint64 offset, const char* id) const
        {
            return has (offset, 4) && std::memcmp (data + offset, id, 4) == 0;
        }

        juce::int32 int32At (size_t offset) const   { return (juce::int32) juce::ByteOrder::littleEndianInt (data + offset); }
        juce::int64 int64At (size_t offset) const   { return (juce::int64) juce::ByteOrder::littleEndianInt64 (data + offset); }
    };
}

juce::String VstPresetFile::componentClassId (juce::uint32 manufacturerCode, juce::uint32 pluginCode)
{
    return hexWord (componentIdWord1) + hexWord (componentIdWord2) + hexWord (manufacturerCode) + hexWord (pluginCode);
}

juce::MemoryBlock VstPresetFile::write (const juce::String& classId, const juce::MemoryBlock& componentState)
{
    jassert (classId.length() == classIdLength);

    const auto listOffset = (juce::int64) (headerSize + componentState.getSize());

    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (formatVersion);
    out.write (classId.toRawUTF8(), classIdLength);
    out.writeInt64 (listOffset);
    out.write (componentState.getData(), componentState.getSize());

    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 ((juce::int64) headerSize);
    out.writeInt64 ((juce::int64) componentState.getSize());
    return out.getMemoryBlock();
}

std::optional<juce::MemoryBlock> VstPresetFile::readComponentState (const void* data, size_t sizeInBytes, const juce::String& classId)
{
    const Reader file { static_cast<const juce::uint8*> (data), data == nullptr ? 0 : sizeInBytes };

    if (! file.has (0, headerSize) || ! file.matches (0, "VST3") || file.int32At (4) != formatVersion)
        return std::nullopt;

    if (juce::String::fromUTF8 ((const char*) file.data + 8, classIdLength) != classId)
        return std::nullopt;

    const auto listOffset = file.int64At (8 + classIdLength);

    if (listOffset < (juce::int64) headerSize || ! file.has ((juce::uint64) listOffset, 8) || ! file.matches ((juce::uint64) listOffset, "List"))
        return std::nullopt;

    const auto count = file.int32At ((size_t) listOffset + 4);

    if (count < 1 || count > largestEntryCount || ! file.has ((juce::uint64) listOffset + 8, (juce::uint64) count * listEntrySize))
        return std::nullopt;

    for (int entry = 0; entry < count; ++entry)
    {
        const auto at = (size_t) listOffset + 8 + (size_t) entry * listEntrySize;

        if (! file.matches (at, "Comp"))
            continue;

        const auto offset = file.int64At (at + 4);
        const auto size = file.int64At (at + 12);

        // The state lies between the header and the list.
        if (offset < (juce::int64) headerSize || size <= 0 || size > listOffset - offset)
            return std::nullopt;

        return juce::MemoryBlock (file.data + offset, (size_t) size);
    }

    return std::nullopt;
}
