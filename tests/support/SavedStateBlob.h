#pragma once

#include "PedalStateCodec.h"

#include <cstring>
#include <optional>

// The plug-in's saved-state wrapper (see PedalStateCodec) around any bytes, for
// building states, good and broken, by hand: the codec's magic number, a length
// field (the text's byte count unless another is given), the text and, unless
// left off, the terminating zero.
inline juce::MemoryBlock savedStateBlob (const void* text, size_t size,
                                         std::optional<juce::uint32> lengthField = {}, bool terminate = true)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) PedalStateCodec::magic);
    out.writeInt ((int) lengthField.value_or ((juce::uint32) size));
    out.write (text, size);
    if (terminate)
        out.writeByte (0);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock savedStateBlob (const juce::String& text, std::optional<juce::uint32> lengthField = {},
                                         bool terminate = true)
{
    return savedStateBlob (text.toRawUTF8(), text.getNumBytesAsUTF8(), lengthField, terminate);
}

// Whether the bytes open with the codec's magic number.
inline bool startsWithStateMagic (const void* data, size_t size)
{
    return size >= 4 && juce::ByteOrder::littleEndianInt (data) == PedalStateCodec::magic;
}

// Writes the codec's magic number, as the first four bytes of a state, to destination.
inline void writeStateMagic (void* destination)
{
    const auto bytes = juce::ByteOrder::swapIfBigEndian (PedalStateCodec::magic);
    std::memcpy (destination, &bytes, sizeof (bytes));
}
