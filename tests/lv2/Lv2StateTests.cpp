// State through lilv: a snapshot of one instance restored into a fresh one
// gives the same port values and the same saved state, and the state the
// plug-in stores is the pedal processor's own saved-state format.
#include "HostedLv2Plugin.h"
#include "Lv2StateAccess.h"
#include "Lv2TestEnvironment.h"
#include "ReferenceProcessor.h"

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
    constexpr double sampleRate = 48000.0;

    // Each value differs from its port's default, so a restore that did nothing could not pass by
    // leaving the defaults in place.
    const std::vector<std::pair<std::string, float>> storedValues {
        { "isotope", 0.123f }, { "halflife", 0.77f }, { "glow", 0.9f }, { "intensity", 0.2f },
        { "mix", 0.3f }, { "mode", 0.0f }, { "active", 0.0f },
    };

    using namespace Lv2StateAccess;

    TEST (Lv2State, SnapshotRestoredIntoAFreshInstanceGivesTheSameValuesAndState)
    {
        const auto* plugin = Lv2TestEnvironment::plugin ("urn:kelvarro:orvandel");
        ASSERT_NE (plugin, nullptr);

        HostedLv2Plugin original (plugin, sampleRate);
        ASSERT_TRUE (original.isValid());

        for (const auto& [symbol, value] : storedValues)
            original.setControl (symbol, value);

        original.activate();
        // Control ports are read when the plug-in runs, so audio has to pass before the plug-in's
        // own state can hold the values set above. Here that is 4096 samples in blocks of 512, or
        // 8 runs.
        original.process ({ std::vector<float> (4096, 0.1f), std::vector<float> (4096, -0.1f) }, { 512 });

        const auto saved = snapshot (original);
        ASSERT_NE (saved, nullptr);

        HostedLv2Plugin restored (plugin, sampleRate);
        ASSERT_TRUE (restored.isValid());
        // The snapshot's type ids come from the original's map, so that map is passed along and
        // not the one of the instance being restored.
        restore (*saved, original.getUrids(), restored);

        for (const auto& [symbol, value] : storedValues)
            EXPECT_EQ (restored.getControl (symbol), value) << symbol;

        // Saved again before any audio ran: only the restored state can hold these values.
        const auto savedAgain = snapshot (restored);
        ASSERT_NE (savedAgain, nullptr);
        // The values checked above are only the ports' side; this comparison also takes in the
        // properties the plug-in itself stored.
        EXPECT_TRUE (lilv_state_equals (saved.get(), savedAgain.get()));

        const auto originalBytes = storedProperties (original);
        const auto restoredBytes = storedProperties (restored);
        ASSERT_EQ (originalBytes.size(), 1u);
        ASSERT_EQ (restoredBytes.size(), 1u);
        // Only the bytes are compared, since key and type are ids that depend on a URI map.
        EXPECT_EQ (restoredBytes[0].bytes, originalBytes[0].bytes);
    }

    TEST (Lv2State, StoresTheProcessorsSavedStateWithThePortValues)
    {
        const auto* plugin = Lv2TestEnvironment::plugin ("urn:kelvarro:orvandel:mono");
        ASSERT_NE (plugin, nullptr);

        HostedLv2Plugin hosted (plugin, sampleRate);
        ASSERT_TRUE (hosted.isValid());

        for (const auto& [symbol, value] : storedValues)
            hosted.setControl (symbol, value);

        hosted.activate();
        // One block of silence is enough, as it is the run that takes the port values into the
        // state, not the sound.
        hosted.process ({ std::vector<float> (100, 0.0f) }, { 100 });

        const auto stored = storedProperties (hosted);
        ASSERT_EQ (stored.size(), 1u);
        auto& urids = hosted.getUrids();
        EXPECT_STREQ (urids.uriOf (stored[0].key), "urn:kelvarro:orvandel:state");
        EXPECT_STREQ (urids.uriOf (stored[0].type), LV2_ATOM__Chunk);
        EXPECT_EQ (stored[0].flags, (uint32_t) (LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE));
        // This asserts so that the four bytes read next are sure to exist.
        ASSERT_GT (stored[0].bytes.size(), 8u);
        EXPECT_EQ (std::string (stored[0].bytes.data(), 4), "VC2!");

        // The pedal's processor reads it as its own, with the values its
        // parameters take when set to the ports' values.
        ReferenceProcessor restored (1, sampleRate), setDirectly (1, sampleRate);
        restored.get().setStateInformation (stored[0].bytes.data(), (int) stored[0].bytes.size());

        for (const auto& [symbol, value] : storedValues)
        {
            // The expected value is read back from a processor set to the same number, not
            // compared with the number itself, so any rounding the parameter does applies to both
            // sides.
            setDirectly.set (symbol, value);
            EXPECT_EQ (restored.get().getValueTreeState().getRawParameterValue (symbol)->load(),
                       setDirectly.get().getValueTreeState().getRawParameterValue (symbol)->load()) << symbol;
        }
    }

    // Makes two offers to the plug-in's restore function: the right key and type with meaningless
    // bytes, then genuine bytes under the wrong type. The first must leave the saved state as it
    // was, and the second must be refused with the bad-type error.
    TEST (Lv2State, RestoreIgnoresDataThatIsNotOurs)
    {
        const auto* plugin = Lv2TestEnvironment::plugin ("urn:kelvarro:orvandel");
        ASSERT_NE (plugin, nullptr);
        HostedLv2Plugin hosted (plugin, sampleRate);
        ASSERT_TRUE (hosted.isValid());

        // Taken before activation or any run, this gives both the reference bytes and the key and
        // type ids under which the plug-in looks for its data.
        const auto before = storedProperties (hosted);
        ASSERT_EQ (before.size(), 1u);

        const auto* state = static_cast<const LV2_State_Interface*> (
            lilv_instance_get_extension_data (hosted.getInstance(), LV2_STATE__interface));
        ASSERT_NE (state, nullptr);

        // Key and type are the plug-in's own, so the offer can be turned down only for what its
        // bytes contain.
        struct Offer { uint32_t key, type; std::string bytes; } offer { before[0].key, before[0].type, "not a saved state" };
        // Plays the host's part in a restore. A null return tells the plug-in that nothing is
        // stored under that key. The returned pointer leads into the offer's string, which must
        // stay unchanged until restore has returned.
        auto retrieve = [] (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
        {
            const auto& o = *static_cast<const Offer*> (handle);
            if (key != o.key)
                return nullptr;
            *size = o.bytes.size(); *type = o.type; *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return o.bytes.data();
        };

        state->restore (lilv_instance_get_handle (hosted.getInstance()), retrieve, &offer, 0, nullptr);
        EXPECT_EQ (storedProperties (hosted)[0].bytes, before[0].bytes);

        // Now only the type is wrong: the bytes are the ones the plug-in saved itself, so the
        // error can come from nothing but the type.
        offer.type = hosted.getUrids().idOf (LV2_ATOM__String);
        offer.bytes.assign (before[0].bytes.begin(), before[0].bytes.end());
        EXPECT_EQ (state->restore (lilv_instance_get_handle (hosted.getInstance()), retrieve, &offer, 0, nullptr),
                   LV2_STATE_ERR_BAD_TYPE);
    }
}
