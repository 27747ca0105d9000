#include "Lv2PedalInstance.h"

#include "OrvandelDefinition.h"
#include "PedalStateCodec.h"

#include <lv2/atom/atom.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace
{
    juce::AudioProcessor::BusesLayout layoutWithChannels (int numChannels)
    {
        const auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        return layout;
    }
}

Lv2PedalInstance::Lv2PedalInstance (const Lv2Variant& variant, double rate, const LV2_URID_Map* map)
    : processor (makeOrvandelDefinition()),
      parameterPorts (processor),
      layout { parameterPorts.size(), variant.numChannels },
      sampleRate (rate)
{
    // A pedal that refuses this channel layout makes no instance.
    if (! processor.setBusesLayout (layoutWithChannels (variant.numChannels)))
        throw std::runtime_error ("unsupported channel layout");

    processor.setRateAndBufferSizeDetails (sampleRate, preparedBlockSize);

    if (map != nullptr)
    {
        stateKey = map->map (map->handle, Lv2Uris::stateKey);
        chunkType = map->map (map->handle, LV2_ATOM__Chunk);
    }
}

void Lv2PedalInstance::connectPort (uint32_t port, void* data) noexcept
{
    if (layout.isControlPort (port))
        parameterPorts.connect ((int) port, static_cast<const float*> (data));
    else if (layout.isAudioInputPort (port))
        inputs[port - layout.audioInputPort (0)] = static_cast<const float*> (data);
    else if (layout.isAudioOutputPort (port))
        outputs[port - layout.audioOutputPort (0)] = static_cast<float*> (data);
}

void Lv2PedalInstance::activate()
{
    processor.setRateAndBufferSizeDetails (sampleRate, preparedBlockSize);
    processor.prepareToPlay (sampleRate, preparedBlockSize);
}

void Lv2PedalInstance::deactivate()
{
    processor.releaseResources();
}

bool Lv2PedalInstance::audioConnected() const noexcept
{
    for (int channel = 0; channel < layout.numChannels; ++channel)
        if (inputs[(size_t) channel] == nullptr || outputs[(size_t) channel] == nullptr)
            return false;

    return true;
}

void Lv2PedalInstance::run (uint32_t numSamples) noexcept
{
    if (! audioConnected())
        return;

    parameterPorts.forwardToParameters();

    // The host may hand the same buffer as input and output.
    for (int channel = 0; channel < layout.numChannels; ++channel)
        if (inputs[(size_t) channel] != outputs[(size_t) channel])
            std::copy_n (inputs[(size_t) channel], numSamples, outputs[(size_t) channel]);

    // A block of no samples is still handed on, as a host of the processor would.
    const auto total = (int) std::min<uint32_t> (numSamples, (uint32_t) std::numeric_limits<int>::max());
    int offset = 0;

    do
    {
        const auto length = std::min (total - offset, preparedBlockSize);
        processInPlace (offset, length);
        offset += length;
    }
    while (offset < total);
}

void Lv2PedalInstance::processInPlace (int offset, int numSamples) noexcept
{
    std::array<float*, maxChannels> channels {};

    for (int channel = 0; channel < layout.numChannels; ++channel)
        channels[(size_t) channel] = outputs[(size_t) channel] + offset;

    // Refers to the host's memory; a buffer of at most two channels allocates nothing.
    juce::AudioBuffer<float> buffer (channels.data(), layout.numChannels, numSamples);
    processor.processBlock (buffer, noMidi);
}

LV2_State_Status Lv2PedalInstance::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    // The processor's own saved-state format, holding the ports' values.
    const auto xml = parameterPorts.stateWithPortValues().createXml();

    if (xml == nullptr)
        return LV2_STATE_ERR_UNKNOWN;

    juce::MemoryBlock bytes;
    PedalStateCodec::write (*xml, bytes);

    return store (handle, stateKey, bytes.getData(), bytes.getSize(), chunkType,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2PedalInstance::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const void* data = retrieve (handle, stateKey, &size, &type, &flags);

    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;

    if (type != chunkType || size > (size_t) std::numeric_limits<int>::max())
        return LV2_STATE_ERR_BAD_TYPE;

    processor.setStateInformation (data, (int) size);
    return LV2_STATE_SUCCESS;
}
