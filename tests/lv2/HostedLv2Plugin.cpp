#include "HostedLv2Plugin.h"

#include "Lv2TestEnvironment.h"

#include <algorithm>
#include <cmath>

namespace
{
    bool portIs (const LilvPlugin* plugin, const LilvPort* port, const char* classUri)
    {
        auto* node = lilv_new_uri (Lv2TestEnvironment::world(), classUri);
        const bool is = lilv_port_is_a (plugin, port, node);
        lilv_node_free (node);
        return is;
    }
}

HostedLv2Plugin::HostedLv2Plugin (const LilvPlugin* pluginToHost, double sampleRate)
    : plugin (pluginToHost)
{
    if (plugin == nullptr)
        return;

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    controlValues.assign (numPorts, 0.0f);
    std::vector<float> defaults (numPorts, NAN);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));

        if (portIs (plugin, port, LILV_URI_CONTROL_PORT))
        {
            controlIndex[symbol] = i;
            controlValues[i] = defaults[i];
        }
        else if (portIs (plugin, port, LILV_URI_AUDIO_PORT))
        {
            (portIs (plugin, port, LILV_URI_INPUT_PORT) ? audioInputs : audioOutputs).push_back (i);
        }
    }

    const LV2_Feature* features[] = { &urids.mapFeature, &urids.unmapFeature, nullptr };
    instance = lilv_plugin_instantiate (plugin, sampleRate, features);

    if (instance != nullptr)
        for (const auto& [symbol, index] : controlIndex)
            lilv_instance_connect_port (instance, index, &controlValues[index]);
}

HostedLv2Plugin::~HostedLv2Plugin()
{
    if (instance != nullptr)
    {
        deactivate();
        lilv_instance_free (instance);
    }
}

void HostedLv2Plugin::setControl (const std::string& symbol, float value)
{
    controlValues.at (controlIndex.at (symbol)) = value;
}

float HostedLv2Plugin::getControl (const std::string& symbol) const
{
    return controlValues.at (controlIndex.at (symbol));
}

void HostedLv2Plugin::activate()
{
    if (! active)
        lilv_instance_activate (instance);

    active = true;
}

void HostedLv2Plugin::deactivate()
{
    if (active)
        lilv_instance_deactivate (instance);

    active = false;
}

std::vector<std::vector<float>> HostedLv2Plugin::process (const std::vector<std::vector<float>>& input,
                                                          const std::vector<int>& blockSizes)
{
    const auto length = input.empty() ? 0 : input[0].size();
    std::vector<std::vector<float>> output (audioOutputs.size(), std::vector<float> (length));
    std::vector<std::vector<float>> inBlock (audioInputs.size()), outBlock (audioOutputs.size());

    size_t position = 0;

    for (size_t block = 0; position < length; ++block)
    {
        const auto size = std::min (length - position, (size_t) blockSizes[block % blockSizes.size()]);

        // Fresh buffers of exactly the block's size for every run.
        for (size_t c = 0; c < audioInputs.size(); ++c)
        {
            inBlock[c].assign (input[c].begin() + (long) position, input[c].begin() + (long) (position + size));
            lilv_instance_connect_port (instance, audioInputs[c], inBlock[c].data());
        }

        for (size_t c = 0; c < audioOutputs.size(); ++c)
        {
            outBlock[c].assign (size, NAN);
            lilv_instance_connect_port (instance, audioOutputs[c], outBlock[c].data());
        }

        lilv_instance_run (instance, (uint32_t) size);

        for (size_t c = 0; c < audioOutputs.size(); ++c)
            std::copy (outBlock[c].begin(), outBlock[c].end(), output[c].begin() + (long) position);

        position += size;
    }

    return output;
}
