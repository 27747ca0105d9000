// Saved states as hosts hand them back, through the framework's VST3 hosting
// and the built bundle: thousands of random, truncated and mutated blobs never
// crash the plug-in, leave every parameter a number in range, and leave an
// instance that still restores a good state and processes finite audio.
//
// What the plug-in's component receives is our own saved state followed by
// the framework wrapper's trailer: eight zero bytes, the wrapper's private
// data (a value tree holding the host bypass), that data's size as a 64-bit
// number and the text "JUCEPrivateData". The wrapper trusts the size field
// (see WrapperTrustsItsTrailerSize below), so the fuzz works on our part and
// keeps a well-formed trailer behind it; the blobs that reach our restore are
// exactly the mutated bytes.

#include "HostTestPaths.h"
#include "HostedPlugin.h"
#include "SavedStateBlob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    const char* const trailerTag = "JUCEPrivateData";

    // The component state split into our part and the wrapper's trailer.
    struct ComponentState
    {
        juce::MemoryBlock ours, trailer;
    };

    bool splitComponentState (const juce::MemoryBlock& component, ComponentState& result)
    {
        const auto tagLength = std::strlen (trailerTag);
        const auto size = component.getSize();
        const auto* bytes = static_cast<const char*> (component.getData());

        if (size < tagLength + 16 || std::memcmp (bytes + size - tagLength, trailerTag, tagLength) != 0)
            return false;

        const auto privateSize = (size_t) juce::ByteOrder::littleEndianInt64 (bytes + size - tagLength - 8);
        if (privateSize + tagLength + 16 > size)
            return false;

        const auto oursSize = size - tagLength - 16 - privateSize;
        result.ours.replaceAll (bytes, oursSize);
        result.trailer.replaceAll (bytes + oursSize, size - oursSize);
        return true;
    }

    class Vst3StateFuzz : public ::testing::Test
    {
    protected:
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        juce::MemoryBlock originalHostState;
        ComponentState original;
        juce::String controllerState;
        std::vector<float> originalValues;
        juce::Random random { 20240611 };
        int blobsRestored = 0;

        void SetUp() override
        {
            juce::String error;
            plugin = HostedPlugin::create (HostTestPaths::vst3Bundle(), error, sampleRate, blockSize);
            ASSERT_NE (plugin, nullptr) << error;
            plugin->prepareToPlay (sampleRate, blockSize);

            // A state with every parameter away from its default.
            const float settings[] = { 0.111f, 0.222f, 0.777f, 0.888f, 0.333f, 0.0f, 1.0f };
            for (int i = 0; i < 7; ++i)
                plugin->getParameters()[i]->setValueNotifyingHost (settings[i]);
            ASSERT_TRUE (processBlockIsFinite());

            plugin->getStateInformation (originalHostState);
            originalValues = hostValues();

            const auto head = juce::AudioProcessor::getXmlFromBinary (originalHostState.getData(), (int) originalHostState.getSize());
            ASSERT_NE (head, nullptr);
            ASSERT_NE (head->getChildByName ("IComponent"), nullptr);
            juce::MemoryBlock component;
            ASSERT_TRUE (component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText()));
            ASSERT_TRUE (splitComponentState (component, original)) << "the wrapper's trailer is not where expected";

            if (auto* controller = head->getChildByName ("IEditController"))
                controllerState = controller->getAllSubText();

            // Our part: magic number, text length, the XML text and its terminator.
            ASSERT_GT (original.ours.getSize(), 9u);
            ASSERT_TRUE (startsWithStateMagic (original.ours.getData(), original.ours.getSize()));
        }

        void TearDown() override
        {
            if (plugin == nullptr)
                return;

            // The instance survived everything and still does its job.
            plugin->setStateInformation (originalHostState.getData(), (int) originalHostState.getSize());
            const auto values = hostValues();
            ASSERT_EQ (values.size(), originalValues.size());
            for (size_t i = 0; i < values.size(); ++i)
                EXPECT_NEAR (values[i], originalValues[i], 1.0e-6) << "parameter " << i;
            EXPECT_TRUE (processBlockIsFinite());

            std::printf ("%d blobs restored\n", blobsRestored);
        }

        std::vector<float> hostValues()
        {
            std::vector<float> values;
            for (auto* parameter : plugin->getParameters())
                values.push_back (parameter->getValue());
            return values;
        }

        bool processBlockIsFinite()
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            for (int i = 0; i < blockSize; ++i)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, 0.5f * std::sin (0.031f * (float) i + (float) c));

            juce::MidiBuffer midi;
            plugin->processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        return false;
            return true;
        }

        // The host's blob for a component state: what a host keeps in its
        // project, and what the hosted instance's setStateInformation reads.
        juce::MemoryBlock hostBlob (const juce::MemoryBlock& component) const
        {
            juce::XmlElement state ("VST3PluginState");
            state.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
            if (controllerState.isNotEmpty())
                state.createNewChildElement ("IEditController")->addTextElement (controllerState);

            juce::MemoryBlock blob;
            juce::AudioProcessor::copyXmlToBinary (state, blob);
            return blob;
        }

        void restoreHostBlob (const juce::MemoryBlock& blob)
        {
            // After the first finding, report it alone rather than the same
            // fault for every blob that follows.
            if (HasFailure())
                return;

            plugin->setStateInformation (blob.getData(), (int) blob.getSize());
            ++blobsRestored;

            for (auto* parameter : plugin->getParameters())
            {
                const float v = parameter->getValue();
                ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f)
                    << parameter->getName (100) << " is " << v << " after blob " << blobsRestored;
            }

            if (blobsRestored % 16 == 0)
                ASSERT_TRUE (processBlockIsFinite()) << "after blob " << blobsRestored;
        }

        // Our part (mutated) behind which the wrapper's own trailer follows.
        void restoreOurs (const juce::MemoryBlock& ours)
        {
            juce::MemoryBlock component (ours);
            component.append (original.trailer.getData(), original.trailer.getSize());
            restoreHostBlob (hostBlob (component));
        }

        //======================================================================
        juce::String originalText() const
        {
            const auto* bytes = static_cast<const char*> (original.ours.getData());
            return juce::String::fromUTF8 (bytes + 8, (int) original.ours.getSize() - 9);
        }

        // The plug-in's parameter IDs in the host's order: its saved state
        // names them, and the VST3 wrapper numbers each parameter by its ID's hash.
        juce::StringArray parameterIdsInHostOrder() const
        {
            juce::StringArray inState, ids;
            if (const auto state = juce::parseXML (originalText()))
                for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
                    inState.add (param->getStringAttribute ("id"));

            for (auto* parameter : plugin->getParameters())
                if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                    for (const auto& id : inState)
                        if (hosted->getParameterID() == juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu))
                            ids.add (id);

            return ids;
        }

        static juce::MemoryBlock withHeader (const juce::MemoryBlock& text, juce::uint32 lengthField, bool terminate = true)
        {
            return savedStateBlob (text.getData(), text.getSize(), lengthField, terminate);
        }

        static juce::MemoryBlock utf8 (const juce::String& s)
        {
            return juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8());
        }

        juce::MemoryBlock randomBytes (int length, bool startWithMagic)
        {
            juce::MemoryBlock block ((size_t) length);
            for (int i = 0; i < length; ++i)
                block[(size_t) i] = (char) random.nextInt (256);
            if (startWithMagic && length >= 4)
                writeStateMagic (block.getData());
            return block;
        }

        const juce::String& randomToken()
        {
            static const juce::StringArray tokens {
                "<", ">", "/>", "&", "&amp;", "&#0;", "&#xFFFFFFFF;", "&unknown;", "\"", "'", "=",
                "<!--", "-->", "<![CDATA[", "]]>", "<?xml", "?>", "<!DOCTYPE x [<!ENTITY a \"aaaa\">]>",
                juce::String::fromUTF8 ("\xc3\xa9"), juce::String::fromUTF8 ("\xe2\x82\xac"),
                juce::String::fromUTF8 ("\xf0\x9f\x8e\xb8"),
                "1e999", "-1e999", "nan", "inf", "-inf", "0x7fffffff", "99999999999999999999", "-0", "",
                " value=\"\"", " id=\"mix\"", " id=\"mode\" value=\"1e30\"", " value=\"-7\"",
                "<PARAM id=\"mix\" value=\"1e30\"/>", "<PARAM id=\"mode\" value=\"-1e30\"/>",
                "<PARAM id=\"active\"/>", "<PARAM/>", "<STATE/>", "<state>", "</STATE>",
            };
            return tokens[random.nextInt (tokens.size())];
        }
    };
}

TEST_F (Vst3StateFuzz, RandomBlobsNeverCrashThePlugIn)
{
    for (int n = 0; n < 1200; ++n)
    {
        const int length = random.nextInt (2 * (int) original.ours.getSize() + 32);
        restoreOurs (randomBytes (length, n % 2 == 0));
    }

    // Whole host blobs of noise, some opening with the binary XML magic the
    // host itself expects: rejected before they reach the plug-in.
    for (int n = 0; n < 300; ++n)
    {
        auto blob = randomBytes (random.nextInt (4 * (int) originalHostState.getSize()), n % 2 == 0);
        restoreHostBlob (blob);
    }
}

TEST_F (Vst3StateFuzz, EveryTruncationOfASavedStateIsSafe)
{
    // Our part cut at every length, with and without the wrapper's trailer.
    for (size_t length = 0; length <= original.ours.getSize(); ++length)
    {
        const juce::MemoryBlock cut (original.ours.getData(), length);
        restoreOurs (cut);
        restoreHostBlob (hostBlob (cut));
    }

    // The host's own blob cut short: its XML no longer parses.
    for (int n = 0; n < 200; ++n)
    {
        const juce::MemoryBlock cut (originalHostState.getData(), (size_t) random.nextInt ((int) originalHostState.getSize()));
        restoreHostBlob (cut);
    }
}

TEST_F (Vst3StateFuzz, MutatedBytesHeadersAndTextNeverCrashThePlugIn)
{
    // Bytes overwritten anywhere in our part.
    for (int n = 0; n < 1500; ++n)
    {
        juce::MemoryBlock mutated (original.ours);
        for (int k = 1 + random.nextInt (8); --k >= 0;)
            mutated[(size_t) random.nextInt ((int) mutated.getSize())] = (char) random.nextInt (256);
        restoreOurs (mutated);
    }

    // Length fields that lie, with the data cut or not.
    const auto text = utf8 (originalText());
    const auto textLength = (juce::uint32) text.getSize();
    const juce::uint32 lengths[] = { 0, 1, 8, textLength - 1, textLength, textLength + 1, 2 * textLength,
                                     0x7fffffff, 0x80000000, 0xffffffff, 0xfffffff7 };
    for (const auto lengthField : lengths)
    {
        restoreOurs (withHeader (text, lengthField));
        for (int n = 0; n < 20; ++n)
        {
            auto cut = withHeader (text, lengthField);
            cut.setSize ((size_t) random.nextInt ((int) cut.getSize()));
            restoreOurs (cut);
        }
    }

    // Edits of the XML text: spans removed or repeated, awkward tokens and
    // characters inserted; the header then tells the new length or the old one.
    for (int n = 0; n < 1500; ++n)
    {
        auto s = originalText();
        for (int k = 1 + random.nextInt (4); --k >= 0;)
        {
            const int at = random.nextInt (s.length() + 1);
            switch (random.nextInt (3))
            {
                case 0:  s = s.replaceSection (at, random.nextInt (20), {}); break;
                case 1:  s = s.replaceSection (at, 0, s.substring (at, at + random.nextInt (40))); break;
                default: s = s.replaceSection (at, 0, randomToken()); break;
            }
        }

        const auto edited = utf8 (s);
        restoreOurs (withHeader (edited, random.nextBool() ? (juce::uint32) edited.getSize() : textLength,
                                 random.nextInt (4) != 0));
    }

    // Text that ends inside a multi-byte character.
    for (const char* tail : { "\xc3", "\xe2\x82", "\xf0\x9f\x8e", "\xf4\x90\x80", "\xff" })
    {
        auto bytes = utf8 (originalText().dropLastCharacters (2));
        bytes.append (tail, std::strlen (tail));
        restoreOurs (withHeader (bytes, (juce::uint32) bytes.getSize(), false));
        restoreOurs (withHeader (bytes, (juce::uint32) bytes.getSize() + 3, false));
    }
}

TEST_F (Vst3StateFuzz, WellFormedStatesWithStrangeContentRestoreWhatTheyCan)
{
    const auto ids = parameterIdsInHostOrder();
    ASSERT_EQ (ids.size(), plugin->getParameters().size() - 1) << "every parameter but the host's bypass";

    const char* values[] = { "0", "1", "0.5", "-1", "2", "1e30", "-1e30", "1e999", "nan", "inf", "-inf",
                             "abc", "", "0.2500000000000000000001", "7", "-0", "0x10", " 0.3 " };

    for (int n = 0; n < 600; ++n)
    {
        juce::XmlElement state (random.nextInt (8) == 0 ? "state" : (random.nextInt (8) == 0 ? "OTHER" : "STATE"));
        for (int k = random.nextInt (12); --k >= 0;)
        {
            auto* child = state.createNewChildElement (random.nextInt (10) == 0 ? "THING" : "PARAM");
            if (random.nextInt (10) != 0)
                child->setAttribute ("id", random.nextInt (10) == 0 ? juce::String ("unknown") : ids[random.nextInt (ids.size())]);
            if (random.nextInt (6) != 0)
                child->setAttribute ("value", values[random.nextInt ((int) std::size (values))]);
            if (random.nextInt (20) == 0)
                child->createNewChildElement ("PARAM")->setAttribute ("id", "mix");
        }

        const auto text = utf8 (state.toString (juce::XmlElement::TextFormat().singleLine()));
        restoreOurs (withHeader (text, (juce::uint32) text.getSize()));
    }

    // A state that sets known in-range values is applied: the host sees them.
    for (int n = 0; n < 100; ++n)
    {
        juce::XmlElement state ("STATE");
        std::vector<float> expected;
        for (int i = 0; i < 5; ++i)
        {
            expected.push_back ((float) random.nextInt (1001) / 1000.0f);
            auto* child = state.createNewChildElement ("PARAM");
            child->setAttribute ("id", ids[i]);
            child->setAttribute ("value", (double) expected.back());
        }

        const auto text = utf8 (state.toString (juce::XmlElement::TextFormat().singleLine()));
        restoreOurs (withHeader (text, (juce::uint32) text.getSize()));

        for (int i = 0; i < 5; ++i)
            ASSERT_NEAR (plugin->getParameters()[i]->getValue(), expected[(size_t) i], 1.0e-6) << ids[i];
    }
}

TEST_F (Vst3StateFuzz, DeeplyNestedTextIsSafe)
{
    // Element nesting the XML reader descends into one level at a time.
    for (const int depth : { 100, 2000 })
    {
        std::string s ("<STATE>");
        for (int i = 0; i < depth; ++i)
            s += "<PARAM id=\"mix\">";
        for (int i = 0; i < depth; ++i)
            s += "</PARAM>";
        s += "</STATE>";
        const juce::MemoryBlock text (s.data(), s.size());
        restoreOurs (withHeader (text, (juce::uint32) text.getSize()));
    }
}

// The wrapper's weakness, pinned down so a framework update that fixes it is
// noticed. Reading the state back, the wrapper takes the 64-bit size field in
// front of "JUCEPrivateData" on trust (juce_audio_plugin_client/VST3/
// juce_VST3_Wrapper.cpp of the 7.0.5 module sources, in
// JuceVST3Component::setStateInformation): line 2678 subtracts it from the
// blob's size with no check that it fits, and line 2681 passes the pointer so
// formed to setJucePrivateStateInformation, whose ValueTree::readFromData
// (line 2620) reads from it. A field larger than the blob makes it read far
// outside the data: the host process dies in MemoryInputStream::read under
// InputStream::readString, before our restore is called. A field only a
// little too large reads bytes in front of the blob instead, and then hands
// our restore a negative size, which it refuses. Nothing in the plug-in can
// guard against this: the trailer is parsed before our code runs.
TEST_F (Vst3StateFuzz, WrapperTrustsItsTrailerSize)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    juce::MemoryBlock component (original.ours);
    juce::MemoryBlock trailer (original.trailer);
    const auto tagLength = std::strlen (trailerTag);
    auto* sizeField = static_cast<char*> (trailer.getData()) + trailer.getSize() - tagLength - 8;
    const juce::uint64 lie = 0x7fffffffffff0000ull;
    for (int i = 0; i < 8; ++i)
        sizeField[i] = (char) ((lie >> (8 * i)) & 0xff);
    component.append (trailer.getData(), trailer.getSize());

    const auto blob = hostBlob (component);
    EXPECT_DEATH (plugin->setStateInformation (blob.getData(), (int) blob.getSize()), "");
}
