#pragma once

#include <cstdint>

// The port numbers of a pedal plug-in: one control input per parameter, in
// the definition's order, then the audio inputs, then the audio outputs.
// Control ports come first so that they have the same numbers in the mono and
// the stereo plug-in, which share one UI.
struct Lv2PortLayout
{
    int numParameters;
    int numChannels;

    uint32_t controlPort (int slot) const noexcept        { return (uint32_t) slot; }
    uint32_t audioInputPort (int channel) const noexcept  { return (uint32_t) (numParameters + channel); }
    uint32_t audioOutputPort (int channel) const noexcept { return (uint32_t) (numParameters + numChannels + channel); }
    uint32_t numPorts() const noexcept                    { return (uint32_t) (numParameters + 2 * numChannels); }

    bool isControlPort (uint32_t port) const noexcept     { return port < (uint32_t) numParameters; }
    bool isAudioInputPort (uint32_t port) const noexcept  { return port >= audioInputPort (0) && port < audioOutputPort (0); }
    bool isAudioOutputPort (uint32_t port) const noexcept { return port >= audioOutputPort (0) && port < numPorts(); }
};
