/*
 * Checks how a processor saves its parameters as a binary blob holding XML, and what it does with
 * good, odd and broken blobs on restore. One test pins the saved bytes; others build blobs by
 * hand, restore them and compare the raw parameter values with those expected. A blob is either
 * rejected whole, which leaves the parameters as they were, or accepted and applied parameter by
 * parameter. The last test repeats this with thousands of damaged copies, using the state codec
 * itself to tell which of them should be accepted.
 */
#include "PedalPluginProcessor.h"
#include "PedalStateCodec.h"
#include "SavedStateBlob.h"
#include "TestPedal.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
    // In slot order. The value lists in these tests are indexed the same way, so index 4 is mix
    // and index 5 is mode; a change here must be made in them too.
    const char* const ids[] = { "isotope", "halflife", "glow", "intensity", "mix", "mode", "active" };

    struct StateFixture : ::testing::Test
    {
        // Declared before processor, which is built from it.
        std::shared_ptr<std::vector<EngineCall>> log = std::make_shared<std::vector<EngineCall>>();
        PedalPluginProcessor processor { makeTestPedal (log) };

        // A snapshot in the order of ids, read from the raw values, so the mode comes as an index
        // from 0 to 2 and the switch as 0 or 1.
        std::vector<float> values()
        {
            std::vector<float> v;
            for (auto id : ids)
                v.push_back (processor.getValueTreeState().getRawParameterValue (id)->load());
            return v;
        }

        void setRaw (const juce::String& id, float raw)
        {
            auto* parameter = processor.getValueTreeState().getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (raw));
        }
    };

    // Keeps everything on one line with the same XML declaration as a state the processor saves.
    juce::String stateXml (const juce::String& root, const juce::String& children)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + ">" + children + "</" + root + ">";
    }

    // Each value differs from the parameter's default (0.5 for the knobs, 1 for mode and active),
    // so a restored parameter can be told from an untouched one.
    const juce::String allButMix =
        "<PARAM id=\"isotope\" value=\"0.1\"/><PARAM id=\"halflife\" value=\"0.2\"/>"
        "<PARAM id=\"glow\" value=\"0.3\"/><PARAM id=\"intensity\" value=\"0.4\"/>"
        "<PARAM id=\"mode\" value=\"0\"/><PARAM id=\"active\" value=\"0\"/>";
}

TEST_F (StateFixture, FreshStateByteForByte)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());
    const auto size = blob.getSize();
    // Stops the test before size - 9, which is unsigned, could wrap round and before the reads of
    // the header.
    ASSERT_GT (size, 9u);

    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // Nine bytes are not text: four fixed bytes, four for this little-endian length and one
    // closing null.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) (size - 9));
    EXPECT_EQ (bytes[size - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)),
                             juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + size - 1)));
    EXPECT_FALSE (text.containsChar ('\n'));
    // The children come in alphabetical order of their ids, not in slot order, and whole numbers
    // keep a decimal, as in "1.0". The comparison covers each character, so a change to either
    // breaks it.
    EXPECT_EQ (text,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <STATE>"
               "<PARAM id=\"active\" value=\"1.0\"/>"
               "<PARAM id=\"glow\" value=\"0.5\"/>"
               "<PARAM id=\"halflife\" value=\"0.5\"/>"
               "<PARAM id=\"intensity\" value=\"0.5\"/>"
               "<PARAM id=\"isotope\" value=\"0.5\"/>"
               "<PARAM id=\"mix\" value=\"0.5\"/>"
               "<PARAM id=\"mode\" value=\"1.0\"/>"
               "</STATE>");
}

TEST_F (StateFixture, RoundTripIntoASecondProcessor)
{
    // These four leave their defaults, because a parameter still at its default would match in the
    // second processor even if nothing were restored.
    setRaw ("isotope", 0.123f);
    setRaw ("mix", 0.9f);
    setRaw ("mode", 2.0f);
    setRaw ("active", 0.0f);

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    PedalPluginProcessor other { makeTestPedal (log) };
    other.setStateInformation (blob.getData(), (int) blob.getSize());

    for (auto id : ids)
        EXPECT_EQ (other.getValueTreeState().getRawParameterValue (id)->load(),
                   processor.getValueTreeState().getRawParameterValue (id)->load()) << id;
}

TEST_F (StateFixture, RestoreRules)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    auto start = values();                                   // 0.5 x5, mode 1, active 1
    start[4] = 0.8f;                                         // each target's mix is moved to 0.8 below

    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
        std::vector<float> expected;                         // NaN: unchanged from start
    };

    auto full = [] (const juce::String& mix) { return allButMix + mix; };
    // In the order of ids, with mix at 0.7, which is neither its default of 0.5 nor the 0.8 it is
    // moved to beforehand.
    const std::vector<float> fromBlob = { 0.1f, 0.2f, 0.3f, 0.4f, 0.7f, 0.0f, 0.0f };
    const std::vector<float> unchanged (7, nan);

    auto goodBlob = savedStateBlob (stateXml ("STATE", full ("<PARAM id=\"mix\" value=\"0.7\"/>")));
    juce::MemoryBlock wrongMagic = goodBlob;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    // Only the header is left, and its length promises text that is not there.
    juce::MemoryBlock eightBytes (goodBlob.getData(), 8);
    // The header claims 100000 bytes, more than the blob holds. This is tolerated: the text that
    // is there gets read and restored.
    auto longLength = savedStateBlob (stateXml ("STATE", full ("<PARAM id=\"mix\" value=\"0.7\"/>")), 100000);

    std::vector<Case> cases;
    cases.push_back ({ "well-formed", goodBlob, fromBlob });
    cases.push_back ({ "lower-case root", savedStateBlob (stateXml ("state", full ("<PARAM id=\"mix\" value=\"0.7\"/>"))), fromBlob });
    cases.push_back ({ "other root", savedStateBlob (stateXml ("OTHER", full ("<PARAM id=\"mix\" value=\"0.7\"/>"))), unchanged });
    cases.push_back ({ "exactly 8 bytes", eightBytes, unchanged });
    cases.push_back ({ "wrong magic", wrongMagic, unchanged });
    // The XML is sound in this row and the next; the length in the header alone, zero or with its
    // top bit set, makes the blob unacceptable.
    cases.push_back ({ "zero length", savedStateBlob (stateXml ("STATE", full ("")), 0), unchanged });
    cases.push_back ({ "top bit set", savedStateBlob (stateXml ("STATE", full ("")), 0x80000010u), unchanged });
    cases.push_back ({ "length beyond the data", longLength, fromBlob });
    cases.push_back ({ "not xml", savedStateBlob ("this is not xml at all <"), unchanged });
    // A parameter with no child in the blob keeps its current value, here the 0.8 set beforehand.
    cases.push_back ({ "mix missing", savedStateBlob (stateXml ("STATE", allButMix)),
                       { 0.1f, 0.2f, 0.3f, 0.4f, nan, 0.0f, 0.0f } });
    // A child that is present but has no value is a different case: mix goes to its default of 0.5
    // and does not stay at 0.8.
    cases.push_back ({ "mix without value", savedStateBlob (stateXml ("STATE", full ("<PARAM id=\"mix\"/>"))),
                       { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.0f, 0.0f } });
    cases.push_back ({ "mode 7 clamps", savedStateBlob (stateXml ("STATE", "<PARAM id=\"mode\" value=\"7\"/>")),
                       { nan, nan, nan, nan, nan, 2.0f, nan } });
    cases.push_back ({ "active 0", savedStateBlob (stateXml ("STATE", "<PARAM id=\"active\" value=\"0\"/>")),
                       { nan, nan, nan, nan, nan, nan, 0.0f } });
    // Text that reads as NaN is treated like the child without a value, so mix again becomes 0.5.
    cases.push_back ({ "not a number counts as missing", savedStateBlob (stateXml ("STATE", full ("<PARAM id=\"mix\" value=\"nan\"/>"))),
                       { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.0f, 0.0f } });
    // Finite values are clamped to the range, -3 to 0 and 2.5 to 1, while 1e999 overflows to
    // infinity and gives the default of 0.5.
    cases.push_back ({ "infinite and out-of-range values clamp or count as missing",
                       savedStateBlob (stateXml ("STATE", "<PARAM id=\"glow\" value=\"1e999\"/><PARAM id=\"isotope\" value=\"-3\"/>"
                                                        "<PARAM id=\"mix\" value=\"2.5\"/>")),
                       { 0.0f, nan, 0.5f, nan, 1.0f, nan, nan } });
    {
        // Far deeper than any state of ours: refused before the parser's recursion sees it.
        juce::String deep;
        for (int i = 0; i < 5000; ++i) deep << "<a>";
        for (int i = 0; i < 5000; ++i) deep << "</a>";
        // The six valid children come before the nesting, yet none may take effect: the blob is
        // refused as a whole.
        cases.push_back ({ "absurdly deep nesting", savedStateBlob (stateXml ("STATE", allButMix + deep)), unchanged });
    }
    cases.push_back ({ "character reference running into the end of the text",
                       savedStateBlob ("<?xml version=\"1.0\"?> <STATE><PARAM id=\"mix\" value=\"&#x41"), unchanged });
    // This blob is accepted, but it names none of the pedal's parameters, so all of them keep
    // their values.
    cases.push_back ({ "unknown ids ignored", savedStateBlob (stateXml ("STATE", "<PARAM id=\"volume\" value=\"0.1\"/>")), unchanged });

    for (const auto& c : cases)
    {
        // A fresh processor per case, its mix moved away from the values a blob sets,
        // so that "unchanged" and "restored" can be told apart.
        PedalPluginProcessor target { makeTestPedal (log) };
        auto& tree = target.getValueTreeState();
        auto* mix = tree.getParameter ("mix");
        mix->setValueNotifyingHost (mix->convertTo0to1 (0.8f));

        target.setStateInformation (c.blob.getData(), (int) c.blob.getSize());

        for (size_t i = 0; i < 7; ++i)
        {
            // isnan is needed because NaN does not compare equal even to itself.
            const float expected = std::isnan (c.expected[i]) ? start[i] : c.expected[i];
            EXPECT_FLOAT_EQ (tree.getRawParameterValue (ids[i])->load(), expected) << c.name << ": " << ids[i];
        }
    }
}

// The restored tree is kept with the entries this pedal does not know, so loading a state and
// saving it again does not lose them.
TEST_F (StateFixture, RestoredTreeKeepsUnknownChildrenAndSavesThemAgain)
{
    auto blob = savedStateBlob (stateXml ("STATE", "<PARAM id=\"volume\" value=\"0.1\"/><PARAM id=\"glow\" value=\"0.25\"/>"));
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto xml = PedalStateCodec::read (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_NE (xml->getChildByAttribute ("id", "volume"), nullptr);
    // 0.25 is exact in binary and in decimal text, so plain equality holds after the trip through
    // XML.
    EXPECT_EQ (xml->getChildByAttribute ("id", "glow")->getDoubleAttribute ("value"), 0.25);
    // Children for the parameters the blob lacked are appended.
    EXPECT_NE (xml->getChildByAttribute ("id", "mix"), nullptr);
}

// Random, truncated and bit-flipped copies of a real saved state: the restore
// must never crash or read outside the data (the sanitizer build checks the
// reads), must change nothing when it rejects a blob, and must leave every
// parameter inside its range when it accepts one.
TEST_F (StateFixture, FuzzedBlobsAreHarmless)
{
    setRaw ("glow", 0.321f);
    juce::MemoryBlock real;
    processor.getStateInformation (real);
    const auto* realBytes = static_cast<const juce::uint8*> (real.getData());

    // A fixed seed repeats the same blobs on each run, so the iteration number in a failure
    // message is enough to find the blob again.
    std::mt19937 random (20261213u);
    // Gives an index from 0 to n - 1, and 0 for n = 0, where the remainder would divide by zero.
    auto below = [&random] (size_t n) { return n == 0 ? size_t (0) : (size_t) (random() % n); };

    for (int iteration = 0; iteration < 4000; ++iteration)
    {
        std::vector<juce::uint8> blob (realBytes, realBytes + real.getSize());

        switch (iteration % 4)
        {
            // The + 1 lets the cut keep the whole blob as well as leave it empty.
            case 0: blob.resize (below (blob.size() + 1)); break;                       // truncated
            // The bound is drawn again on each pass: there is at least one flip and at most eight,
            // with high counts rare.
            case 1: for (int f = 0; f < 1 + (int) below (8); ++f)                       // bit flips
                        blob[below (blob.size())] ^= (juce::uint8) (1u << below (8));
                    break;
            // Keeping the first eight bytes leaves the fixed bytes and the length valid, so the
            // noise gets past the header checks to the XML parser.
            case 2: for (auto& b : blob) b = (juce::uint8) random();                    // noise after a real header
                    std::memcpy (blob.data(), realBytes, 8);
                    break;
            default: blob.resize (below (blob.size() + 1));                             // both, and a lying length
                     // Changes one of the four length bytes, 4 to 7; the size check keeps that
                     // index inside a blob that was cut short.
                     if (blob.size() > 8) blob[4 + below (4)] = (juce::uint8) random();
                     if (! blob.empty()) blob[below (blob.size())] ^= 0xff;
                     break;
        }

        // Hand the restore an exact-size heap copy so that any overread is caught.
        std::unique_ptr<juce::uint8[]> exact (new juce::uint8[blob.size() + 1]);
        std::memcpy (exact.get(), blob.data(), blob.size());

        // Taken anew each time, because the processor lives through all iterations and starts from
        // whatever the last accepted blob left.
        const auto before = values();
        // Decoding the same bytes separately gives the expected verdict: a blob counts as accepted
        // if it decodes and its root is STATE in either case.
        const auto parsed = PedalStateCodec::read (exact.get(), (int) blob.size());
        const bool accepted = parsed != nullptr && parsed->getTagName().equalsIgnoreCase ("STATE");
        processor.setStateInformation (exact.get(), (int) blob.size());
        const auto after = values();

        if (! accepted)
            EXPECT_EQ (before, after) << "iteration " << iteration;

        // Runs for rejected blobs too. A NaN would fail both comparisons, so these bounds catch it
        // as well.
        for (size_t i = 0; i < 7; ++i)
        {
            const float upper = i == 5 ? 2.0f : 1.0f;
            EXPECT_GE (after[i], 0.0f) << "iteration " << iteration << " " << ids[i];
            EXPECT_LE (after[i], upper) << "iteration " << iteration << " " << ids[i];
        }
    }
}
