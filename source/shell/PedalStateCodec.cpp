#include "PedalStateCodec.h"

void PedalStateCodec::write (const juce::XmlElement& xml, juce::MemoryBlock& destination)
{
    destination.reset();

    {
        juce::MemoryOutputStream out (destination, false);
        out.writeInt ((int) magic);
        out.writeInt (0);
        xml.writeTo (out, juce::XmlElement::TextFormat().singleLine());
        out.writeByte (0);
    }

    // Now that the size is known, go back and fill in the text length.
    const auto textLength = (juce::uint32) destination.getSize() - 9;
    auto* bytes = static_cast<juce::uint8*> (destination.getData());
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (juce::uint8) ((textLength >> (8 * i)) & 0xff);
}

std::unique_ptr<juce::XmlElement> PedalStateCodec::read (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};

    const auto textLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (textLength <= 0)
        return {};

    const auto available = juce::jmin (textLength, sizeInBytes - 8);

    // The UTF-8 decoder may look past the end of a sequence cut short by the end
    // of the data, so decode from a copy with zero bytes behind it: a zero byte
    // is never a continuation byte and stops it.
    juce::HeapBlock<char> text ((size_t) available + 4, true);
    std::memcpy (text.get(), bytes + 8, (size_t) available);

    const juce::String asString (juce::CharPointer_UTF8 (text.get()),
                                 juce::CharPointer_UTF8 (text.get() + available));

    return juce::parseXML (asString);
}
