#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The plug-in's saved state: a little-endian magic number (0x21324356, the bytes
// "VC2!"), a little-endian byte count of the text, the state as single-line XML
// (UTF-8) and one terminating zero byte.
struct PedalStateCodec
{
    static constexpr juce::uint32 magic = 0x21324356;

    // Replaces destination's contents with the saved form of xml.
    static void write (const juce::XmlElement& xml, juce::MemoryBlock& destination);

    // Parses a saved state; null when the data is not one. Reads nothing outside
    // [data, data + sizeInBytes), whatever the header claims.
    static std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);
};
