// The LV2 bundle as a plain lilv host sees it: the plug-ins' ports, the audio
// of a plucked phrase compared with the pedal's processor made in this
// program, activation, and state saved and restored through lilv.
#include "HostedLv2Plugin.h"
#include "Lv2TestEnvironment.h"
#include "PluckedPhrase.h"
#include "ReferenceProcessor.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
    // The hosted plug-in and the reference processor both run at this rate, and every time in
    // seconds in the tests is turned into a sample index with it, so the two sides split the
    // phrase at the same samples.
    constexpr double sampleRate = 48000.0;
    const char* const stereoUri = "urn:kelvarro:orvandel";
    const char* const monoUri = "urn:kelvarro:orvandel:mono";

    struct Variant { const char* uri; int numChannels; };
    // Both parameterised suites run once for each entry. The channel count sets the number of
    // ports expected, the number of phrase channels used and the suffix of the test name.
    const Variant variants[] = { { stereoUri, 2 }, { monoUri, 1 } };

    // Cuts the rendered phrase to the wanted channels and length. A time between samples is cut
    // down to the sample before it, and a time beyond the rendered end is filled with zeros. 1.6
    // seconds gives 76800 samples for each channel.
    std::vector<std::vector<float>> phrase (int numChannels, double seconds = PluckedPhrase::lengthSeconds())
    {
        auto channels = PluckedPhrase::render (sampleRate);
        // With one channel wanted, this keeps the first rendered channel as it is and does not mix
        // the channels together.
        channels.resize ((size_t) numChannels);

        for (auto& channel : channels)
            channel.resize ((size_t) (seconds * sampleRate));

        return channels;
    }

    // Returns the index of the first sample whose bits differ, or -1 when the two are identical.
    // Unequal lengths give 0, which fails a test that expects -1 but does not mean that sample 0
    // differs.
    long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
    {
        if (a.size() != b.size())
            return 0;

        for (size_t i = 0; i < a.size(); ++i)
            if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
                return (long) i;

        return -1;
    }

    // The largest absolute sample, or 0 for an empty channel. A NaN sample is passed over, because
    // std::max keeps its first argument when the comparison with NaN is false.
    float peak (const std::vector<float>& samples)
    {
        float result = 0.0f;
        for (auto s : samples)
            result = std::max (result, std::abs (s));
        return result;
    }

    //==========================================================================
    // Ports: what a host shows and automates.
    struct ExpectedControl
    {
        const char* symbol;
        const char* name;
        float minimum, maximum, defaultValue;
        enum Kind { continuous, enumeration, toggle } kind;
    };

    // The order matters: an entry's position here is the port index it is checked against, so
    // "isotope" must be port 0 and "active" port 6, with the audio ports after them.
    const ExpectedControl expectedControls[] = {
        { "isotope", "Isotope", 0.0f, 1.0f, 0.5f, ExpectedControl::continuous },
        { "halflife", "Half-Life", 0.0f, 1.0f, 0.5f, ExpectedControl::continuous },
        { "glow", "Glow", 0.0f, 1.0f, 0.5f, ExpectedControl::continuous },
        { "intensity", "Intensity", 0.0f, 1.0f, 0.5f, ExpectedControl::continuous },
        { "mix", "Mix", 0.0f, 1.0f, 0.5f, ExpectedControl::continuous },
        { "mode", "Mode", 0.0f, 2.0f, 1.0f, ExpectedControl::enumeration },
        { "active", "Active", 0.0f, 1.0f, 1.0f, ExpectedControl::toggle },
    };

    // lilv_new_uri hands the node to the caller, so the answer is kept in a local until the node
    // has been freed.
    bool hasProperty (const LilvPlugin* plugin, const LilvPort* port, const char* uri)
    {
        auto* node = lilv_new_uri (Lv2TestEnvironment::world(), uri);
        const bool has = lilv_port_has_property (plugin, port, node);
        lilv_node_free (node);
        return has;
    }

    // Collects a port's labelled values as pairs of label and value. The labels are copied into
    // strings, so they stay valid after the collection is freed.
    std::vector<std::pair<std::string, float>> scalePoints (const LilvPlugin* plugin, const LilvPort* port)
    {
        std::vector<std::pair<std::string, float>> points;
        auto* collection = lilv_port_get_scale_points (plugin, port);

        LILV_FOREACH (scale_points, i, collection)
        {
            const auto* point = lilv_scale_points_get (collection, i);
            points.emplace_back (lilv_node_as_string (lilv_scale_point_get_label (point)),
                                 lilv_node_as_float (lilv_scale_point_get_value (point)));
        }

        lilv_scale_points_free (collection);
        // Sorting by value keeps the comparison with Alpha, Beta, Gamma independent of the order
        // in which lilv lists the points.
        std::sort (points.begin(), points.end(), [] (auto& a, auto& b) { return a.second < b.second; });
        return points;
    }

    class Lv2Ports : public ::testing::TestWithParam<Variant> {};

    TEST_P (Lv2Ports, SevenControlInputsNamedByParameterIdThenTheAudio)
    {
        const auto variant = GetParam();
        const auto* plugin = Lv2TestEnvironment::plugin (variant.uri);
        ASSERT_NE (plugin, nullptr) << variant.uri << " is not in " << Lv2TestEnvironment::bundlePath();

        const uint32_t numControls = std::size (expectedControls);
        // Seven controls plus one input and one output for each channel: 7 + 2 * 2 = 11 ports for
        // stereo and 7 + 2 * 1 = 9 for mono. It asserts, since the loop below looks ports up by
        // index.
        ASSERT_EQ (lilv_plugin_get_num_ports (plugin), numControls + 2u * (uint32_t) variant.numChannels);

        for (uint32_t index = 0; index < numControls; ++index)
        {
            const auto& expected = expectedControls[index];
            SCOPED_TRACE (expected.symbol);
            const auto* port = lilv_plugin_get_port_by_index (plugin, index);

            // The symbol belongs to the port and must not be freed here, while the name below is a
            // new node that the caller has to free.
            EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (plugin, port)), expected.symbol);
            auto* name = lilv_port_get_name (plugin, port);
            EXPECT_STREQ (lilv_node_as_string (name), expected.name);
            lilv_node_free (name);

            LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
            lilv_port_get_range (plugin, port, &def, &min, &max);
            // A range the bundle leaves out comes back as null, so the test stops here before the
            // nodes are read as floats.
            ASSERT_TRUE (def != nullptr && min != nullptr && max != nullptr);
            EXPECT_EQ (lilv_node_as_float (min), expected.minimum);
            EXPECT_EQ (lilv_node_as_float (max), expected.maximum);
            EXPECT_EQ (lilv_node_as_float (def), expected.defaultValue);
            lilv_node_free (def); lilv_node_free (min); lilv_node_free (max);

            const bool isEnumeration = expected.kind == ExpectedControl::enumeration;
            // An enumeration must also be marked as integer, so that hosts step through 0, 1 and
            // 2. The toggle must carry neither of these marks, and the continuous knobs carry none
            // of the three.
            EXPECT_EQ (hasProperty (plugin, port, LV2_CORE__integer), isEnumeration);
            EXPECT_EQ (hasProperty (plugin, port, LV2_CORE__enumeration), isEnumeration);
            EXPECT_EQ (hasProperty (plugin, port, LV2_CORE__toggled), expected.kind == ExpectedControl::toggle);

            const auto points = scalePoints (plugin, port);

            if (isEnumeration)
                EXPECT_EQ (points, (std::vector<std::pair<std::string, float>> { { "Alpha", 0.0f }, { "Beta", 1.0f }, { "Gamma", 2.0f } }));
            else
                EXPECT_TRUE (points.empty());
        }

        // The port total alone cannot tell inputs from outputs, so the hosted instance is asked
        // how many of the audio ports are inputs.
        HostedLv2Plugin hosted (plugin, sampleRate);
        ASSERT_TRUE (hosted.isValid()) << "instantiation with the URI map alone failed";
        EXPECT_EQ (hosted.numAudioInputs(), variant.numChannels);
    }

    // A required feature would make hosts that lack it refuse the plug-in, so the list must be
    // empty. Real-time capability is looked for among the optional features, where a host may
    // ignore it.
    TEST_P (Lv2Ports, NeedsNoFeatureAndPromisesRealTimeSafety)
    {
        const auto* plugin = Lv2TestEnvironment::plugin (GetParam().uri);
        ASSERT_NE (plugin, nullptr);

        auto* required = lilv_plugin_get_required_features (plugin);
        EXPECT_EQ (lilv_nodes_size (required), 0u);
        lilv_nodes_free (required);

        auto* optional = lilv_plugin_get_optional_features (plugin);
        auto* hardRT = lilv_new_uri (Lv2TestEnvironment::world(), LV2_CORE__hardRTCapable);
        EXPECT_TRUE (lilv_nodes_contains (optional, hardRT));
        lilv_node_free (hardRT);
        lilv_nodes_free (optional);

        // A host that offers nothing at all still gets an instance.
        const LV2_Feature* none[] = { nullptr };
        auto* instance = lilv_plugin_instantiate (plugin, 44100.0, none);
        EXPECT_NE (instance, nullptr);
        if (instance != nullptr)
            lilv_instance_free (instance);
    }

    // The returned text becomes the end of the test's name, so a failure shows which variant it
    // came from. Names must differ within a suite, which the two channel counts ensure.
    INSTANTIATE_TEST_SUITE_P (MonoAndStereo, Lv2Ports, ::testing::ValuesIn (variants),
                              [] (const auto& instance) { return instance.param.numChannels == 2 ? "Stereo" : "Mono"; });

    //==========================================================================
    // Audio: the plug-in sounds exactly like the processor.
    struct Setting { double seconds; std::vector<std::pair<std::string, float>> values; };

    struct Scenario
    {
        const char* name;
        std::vector<int> blockSizes;
        std::vector<Setting> settings;   // each from its time to the next one's
    };

    // Times must rise within a scenario and lie inside the phrase, because they become slice
    // bounds that are not checked. The first is 0.0 so that no audio is left out. A control keeps
    // its value until a later setting changes it: in the last scenario "isotope" stays at 0.25 to
    // the end.
    const Scenario scenarios[] = {
        { "defaults in 512-sample blocks", { 512 }, { { 0.0, {} } } },
        { "Gamma, full mix, odd blocks", { 37, 256, 1, 480, 93, 1023 },
          { { 0.0, { { "mode", 2.0f }, { "mix", 1.0f }, { "halflife", 0.8f }, { "glow", 0.7f } } } } },
        { "knob and lever changes, foot switch off and on", { 64, 333, 17 },
          { { 0.0, { { "isotope", 0.25f }, { "intensity", 0.8f }, { "mode", 0.0f } } },
            { 2.0, { { "active", 0.0f } } },
            { 2.6, { { "active", 1.0f }, { "halflife", 0.2f } } },
            { 4.0, { { "mode", 1.0f }, { "glow", 0.1f }, { "mix", 0.35f } } } } },
    };

    // Copies the samples from "from" up to but not including "to" in each channel. The caller must
    // keep from <= to <= the channel length.
    std::vector<std::vector<float>> slice (const std::vector<std::vector<float>>& channels, size_t from, size_t to)
    {
        std::vector<std::vector<float>> part;
        for (const auto& channel : channels)
            part.emplace_back (channel.begin() + (long) from, channel.begin() + (long) to);
        return part;
    }

    void append (std::vector<std::vector<float>>& whole, const std::vector<std::vector<float>>& part)
    {
        // The first call finds an empty result and gives it its channels here. Later parts must
        // have the same channel count, since a smaller one would drop channels already gathered.
        whole.resize (part.size());
        for (size_t c = 0; c < part.size(); ++c)
            whole[c].insert (whole[c].end(), part[c].begin(), part[c].end());
    }

    class Lv2Audio : public ::testing::TestWithParam<Variant> {};

    // Each scenario gets a new plug-in and a new reference, so no tail or control value carries
    // over from the one before. Both receive the same values, the same slices and the same block
    // sizes, which is what makes a bit-for-bit comparison possible.
    TEST_P (Lv2Audio, PluckedPhraseEqualsTheProcessorSampleForSample)
    {
        const auto variant = GetParam();
        const auto input = phrase (variant.numChannels);
        const auto length = input[0].size();

        for (const auto& scenario : scenarios)
        {
            SCOPED_TRACE (scenario.name);
            HostedLv2Plugin plugin (Lv2TestEnvironment::plugin (variant.uri), sampleRate);
            ASSERT_TRUE (plugin.isValid());
            plugin.activate();
            ReferenceProcessor reference (variant.numChannels, sampleRate);

            std::vector<std::vector<float>> hosted, expected;

            for (size_t s = 0; s < scenario.settings.size(); ++s)
            {
                // Values are set on both sides before the section is processed, so a change takes
                // effect at the section's first sample. The first scenario sets none and so
                // compares the state both sides start in.
                for (const auto& [id, value] : scenario.settings[s].values)
                {
                    plugin.setControl (id, value);
                    reference.set (id, value);
                }

                const auto from = (size_t) (scenario.settings[s].seconds * sampleRate);
                // A section ends where the next begins, and the last one runs to the end of the
                // phrase. In the third scenario the cuts fall at samples 96000, 124800 and 192000.
                const auto to = s + 1 < scenario.settings.size() ? (size_t) (scenario.settings[s + 1].seconds * sampleRate) : length;
                append (hosted, plugin.process (slice (input, from, to), scenario.blockSizes));
                append (expected, reference.process (slice (input, from, to), scenario.blockSizes));
            }

            ASSERT_EQ (hosted.size(), (size_t) variant.numChannels);

            for (int c = 0; c < variant.numChannels; ++c)
            {
                EXPECT_EQ (firstDifference (hosted[(size_t) c], expected[(size_t) c]), -1) << "channel " << c;
                // Two silent outputs would also be equal, so the level shows that the comparison
                // was made on real sound.
                EXPECT_GT (peak (hosted[(size_t) c]), 0.05f) << "channel " << c << " is silent";
            }
        }
    }

    // Three instances with the same settings are compared: one plays on, one is restarted after
    // the note, and one never heard it. The first proves there was a tail to remove, and the last
    // shows what a clean start sounds like.
    TEST_P (Lv2Audio, DeactivateThenActivateSilencesThePreviousNotesTail)
    {
        const auto variant = GetParam();
        const auto note = phrase (variant.numChannels, 1.6);   // the first note, E2, to its end
        const std::vector<std::vector<float>> silence ((size_t) variant.numChannels, std::vector<float> (48000, 0.0f));
        const std::vector<int> blocks { 256 };

        HostedLv2Plugin ringing (Lv2TestEnvironment::plugin (variant.uri), sampleRate);
        HostedLv2Plugin restarted (Lv2TestEnvironment::plugin (variant.uri), sampleRate);
        HostedLv2Plugin fresh (Lv2TestEnvironment::plugin (variant.uri), sampleRate);
        ASSERT_TRUE (ringing.isValid() && restarted.isValid() && fresh.isValid());

        for (auto* plugin : { &ringing, &restarted, &fresh })
        {
            plugin->setControl ("halflife", 0.9f);
            plugin->setControl ("mix", 1.0f);
            plugin->activate();
        }

        // The output is dropped here; these calls only leave the note ringing inside the two
        // plug-ins.
        ringing.process (note, blocks);
        restarted.process (note, blocks);
        restarted.deactivate();
        restarted.activate();

        // One second of silence goes in, so whatever comes out is left from earlier input or made
        // by the plug-in itself.
        const auto tail = ringing.process (silence, blocks);
        const auto afterRestart = restarted.process (silence, blocks);
        const auto fromFresh = fresh.process (silence, blocks);

        for (int c = 0; c < variant.numChannels; ++c)
        {
            RecordProperty ("tail_peak_ch" + std::to_string (c), std::to_string (peak (tail[(size_t) c])));
            EXPECT_GT (peak (tail[(size_t) c]), 1.0e-3f) << "without a restart the note should still ring";
            EXPECT_EQ (firstDifference (afterRestart[(size_t) c], fromFresh[(size_t) c]), -1)
                << "after a restart the plug-in should sound like a new instance";
            // Matching the new instance is not enough, since both could make the same sound from
            // silence, so the restarted output must also be near zero.
            EXPECT_LT (peak (afterRestart[(size_t) c]), 1.0e-6f);
        }
    }

    // Hosts may send anything on a control port: out-of-range values act as
    // the nearest value in range, values between steps as the nearest step,
    // and a value that is not a number leaves the parameter as it was.
    TEST_P (Lv2Audio, ControlValuesOutOfRangeOrNotANumberActAsTheProcessorsParametersWould)
    {
        const auto variant = GetParam();
        const auto input = phrase (variant.numChannels, 2.0);
        // Two seconds are 96000 samples, so each half has 48000. The first half tests values that
        // are clamped or rounded, the second those that are ignored.
        const auto half = input[0].size() / 2;
        const std::vector<int> blocks { 300 };

        HostedLv2Plugin plugin (Lv2TestEnvironment::plugin (variant.uri), sampleRate);
        ASSERT_TRUE (plugin.isValid());
        plugin.activate();
        ReferenceProcessor reference (variant.numChannels, sampleRate);

        // The plug-in gets the raw value and the reference the value it should act as: 7 is
        // clamped to 2, 3 to 1 and -1 to 0. On a 0.001 grid 0.30049 is nearest to 0.300, and for
        // the switch 0.7 is nearer to 1 than to 0.
        plugin.setControl ("mode", 7.0f);          reference.set ("mode", 2.0f);
        plugin.setControl ("mix", 3.0f);           reference.set ("mix", 1.0f);
        plugin.setControl ("glow", -1.0f);         reference.set ("glow", 0.0f);
        plugin.setControl ("isotope", 0.30049f);   reference.set ("isotope", 0.3f);
        plugin.setControl ("active", 0.7f);        reference.set ("active", 1.0f);

        auto hosted = plugin.process (slice (input, 0, half), blocks);
        auto expected = reference.process (slice (input, 0, half), blocks);

        // The reference is told nothing here, so both parameters must keep the values they had in
        // the first half. Infinity is expected to be ignored like NaN, not clamped to the maximum
        // as 3.0 was.
        plugin.setControl ("halflife", NAN);
        plugin.setControl ("intensity", INFINITY);
        append (hosted, plugin.process (slice (input, half, input[0].size()), blocks));
        append (expected, reference.process (slice (input, half, input[0].size()), blocks));

        for (int c = 0; c < variant.numChannels; ++c)
            EXPECT_EQ (firstDifference (hosted[(size_t) c], expected[(size_t) c]), -1) << "channel " << c;
    }

    INSTANTIATE_TEST_SUITE_P (MonoAndStereo, Lv2Audio, ::testing::ValuesIn (variants),
                              [] (const auto& instance) { return instance.param.numChannels == 2 ? "Stereo" : "Mono"; });
}
