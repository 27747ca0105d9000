// The factory presets as a host's preset menu offers them through lilv: each
// plug-in lists every one with its display name and description, and choosing
// it sets every port to exactly the preset's value and the pedal to the
// settings the preset gives the processor itself.
#include "HostedLv2Plugin.h"
#include "Lv2StateAccess.h"
#include "Lv2TestEnvironment.h"
#include "ReferenceProcessor.h"

#include "OrvandelDefinition.h"
#include "PedalPreset.h"

#include <lv2/presets/presets.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    // The parameters snap a value to their 0.001 grid in float arithmetic,
    // which can land a float or two beside the preset's (0.985 is kept as
    // 0.98500007), through the ports and the processor's parameters alike.
    constexpr float gridRoundingTolerance = 1.0e-6f;

    struct Variant { const char* uri; int numChannels; };
    const Variant variants[] = { { "urn:kelvarro:orvandel", 2 }, { "urn:kelvarro:orvandel:mono", 1 } };

    struct NodeDeleter { void operator() (LilvNode* n) const { lilv_node_free (n); } };
    using NodePtr = std::unique_ptr<LilvNode, NodeDeleter>;

    NodePtr uriNode (const std::string& uri)
    {
        return NodePtr (lilv_new_uri (Lv2TestEnvironment::world(), uri.c_str()));
    }

    // The presets lilv relates to the plug-in, as hosts list them.
    std::set<std::string> listedPresets (const LilvPlugin* plugin)
    {
        const auto presetClass = uriNode (LV2_PRESETS__Preset);
        auto* related = lilv_plugin_get_related (plugin, presetClass.get());
        std::set<std::string> uris;

        LILV_FOREACH (nodes, i, related)
            uris.insert (lilv_node_as_uri (lilv_nodes_get (related, i)));

        lilv_nodes_free (related);
        return uris;
    }

    // The literal the world holds for the subject's predicate; empty when none.
    std::string literal (const LilvNode* subject, const char* predicate)
    {
        const auto predicateNode = uriNode (predicate);
        const NodePtr value (lilv_world_get (Lv2TestEnvironment::world(), subject, predicateNode.get(), nullptr));
        return value != nullptr && lilv_node_is_string (value.get()) ? lilv_node_as_string (value.get()) : "";
    }

    float rawValue (ReferenceProcessor& processor, const juce::String& id)
    {
        return processor.get().getValueTreeState().getRawParameterValue (id)->load();
    }

    // Chooses the preset in a fresh instance whose ports all hold NaN, so a
    // port the preset misses shows; then checks the ports, and the state the
    // plug-in saves after a block against the processor with the preset applied.
    void expectPresetRestores (const LilvPlugin* plugin, int numChannels, const LilvNode& presetNode, const PedalPreset& preset)
    {
        using namespace Lv2StateAccess;

        HostedLv2Plugin hosted (plugin, sampleRate);
        ASSERT_TRUE (hosted.isValid());
        ASSERT_EQ (hosted.controlPorts().size(), preset.values.size());

        for (const auto& port : hosted.controlPorts())
            hosted.setControl (port.first, NAN);

        const StatePtr state (lilv_state_new_from_world (Lv2TestEnvironment::world(), &hosted.getUrids().map, &presetNode));
        ASSERT_NE (state, nullptr);
        EXPECT_STREQ (lilv_state_get_label (state.get()), preset.displayName.toRawUTF8());
        restore (*state, hosted.getUrids(), hosted);

        for (const auto& [id, value] : preset.values)
            EXPECT_EQ (hosted.getControl (id.toStdString()), value) << id;

        hosted.activate();
        hosted.process (std::vector<std::vector<float>> ((size_t) numChannels, std::vector<float> (blockSize, 0.0f)), { blockSize });

        const auto stored = storedProperties (hosted);
        ASSERT_EQ (stored.size(), 1u);

        ReferenceProcessor fromPlugin (numChannels, sampleRate), presetApplied (numChannels, sampleRate);
        fromPlugin.get().setStateInformation (stored[0].bytes.data(), (int) stored[0].bytes.size());
        preset.applyTo (presetApplied.get());

        for (const auto& [id, value] : preset.values)
        {
            EXPECT_EQ (rawValue (fromPlugin, id), rawValue (presetApplied, id)) << id;
            EXPECT_NEAR (rawValue (fromPlugin, id), value, gridRoundingTolerance) << id;
        }
    }

    TEST (Lv2Presets, EveryFactoryPresetIsListedByEachPluginAndRestoresItsValues)
    {
        const auto presets = PedalPresetList::factoryPresets (makeOrvandelDefinition());
        ASSERT_FALSE (presets.empty());

        for (const auto& variant : variants)
        {
            const auto* plugin = Lv2TestEnvironment::plugin (variant.uri);
            ASSERT_NE (plugin, nullptr) << variant.uri;
            const auto listed = listedPresets (plugin);

            for (const auto& preset : presets)
            {
                const auto uri = std::string (variant.uri) + ":preset:" + preset.name.toStdString();
                SCOPED_TRACE (uri);
                ASSERT_EQ (listed.count (uri), 1u);

                const auto node = uriNode (uri);
                EXPECT_GE (lilv_world_load_resource (Lv2TestEnvironment::world(), node.get()), 0);
                EXPECT_EQ (literal (node.get(), LILV_NS_RDFS "label"), preset.displayName.toStdString());
                EXPECT_EQ (literal (node.get(), LILV_NS_RDFS "comment"), preset.description.toStdString());

                expectPresetRestores (plugin, variant.numChannels, *node, preset);
            }
        }
    }
}
