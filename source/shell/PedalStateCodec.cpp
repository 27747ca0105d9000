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

namespace
{
    // The XML parser recurses once per level of element nesting, so a state
    // nested deeply enough would exhaust the stack. Our own states are two
    // levels deep; count the levels of the raw text before parsing it and turn
    // away anything absurd.
    constexpr int maximumNesting = 64;

    bool nestingIsReasonable (const char* text, int length)
    {
        auto startsWith = [&] (int i, const char* prefix)
        {
            for (int k = 0; prefix[k] != 0; ++k)
                if (i + k >= length || text[i + k] != prefix[k])
                    return false;
            return true;
        };

        auto skipPast = [&] (int i, const char* terminator)
        {
            while (i < length && ! startsWith (i, terminator))
                ++i;
            return i + (int) std::strlen (terminator);
        };

        int depth = 0;

        for (int i = 0; i < length; ++i)
        {
            if (text[i] != '<')
                continue;

            if (startsWith (i, "<!--"))        { i = skipPast (i, "-->") - 1; continue; }
            if (startsWith (i, "<![CDATA["))   { i = skipPast (i, "]]>") - 1; continue; }
            if (startsWith (i, "<?") || startsWith (i, "<!")) { i = skipPast (i, ">") - 1; continue; }

            const bool closing = startsWith (i, "</");
            char quote = 0;
            int j = i + 1;

            for (; j < length; ++j)
            {
                if (quote != 0)               { if (text[j] == quote) quote = 0; }
                else if (text[j] == '"' || text[j] == '\'') quote = text[j];
                else if (text[j] == '>')      break;
            }

            if (closing)
                --depth;
            else if (! (j < length && text[j - 1] == '/') && ++depth > maximumNesting)
                return false;

            i = j;
        }

        return true;
    }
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

    auto available = juce::jmin (textLength, sizeInBytes - 8);

    // The text ends at its first zero byte, as far as the parser is concerned.
    if (const auto* zero = static_cast<const juce::uint8*> (std::memchr (bytes + 8, 0, (size_t) available)))
        available = (int) (zero - (bytes + 8));

    if (! nestingIsReasonable (reinterpret_cast<const char*> (bytes + 8), available))
        return {};

    // Decode from a copy with zero bytes behind it: the UTF-8 decoder may look
    // past the end of a sequence cut short by the end of the data, and a zero
    // byte is never a continuation byte, so it stops there. The copy also ends
    // with a line break: the framework's parser steps one character past a
    // hexadecimal character reference ("&#x41") that runs into the end of its
    // text, and so past the end of the string; with a character after the text
    // it steps onto the terminator instead. Whitespace after the document
    // changes nothing.
    juce::HeapBlock<char> text ((size_t) available + 5, true);
    std::memcpy (text.get(), bytes + 8, (size_t) available);
    text[available] = '\n';

    const juce::String asString (juce::CharPointer_UTF8 (text.get()),
                                 juce::CharPointer_UTF8 (text.get() + available + 1));

    return juce::parseXML (asString);
}
