#pragma once

#include "Lv2FrameworkUsers.h"
#include "Lv2ParameterPorts.h"
#include "Lv2PortLayout.h"
#include "Lv2Variants.h"

#include "PedalPluginProcessor.h"

#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <memory>

// One instance of the pedal as an LV2 plug-in: the generic pedal processor,
// its parameters behind control ports, its audio processed in place in the
// output buffers. Activation prepares the processor, which clears the audio
// history; run forwards the ports' values and processes the block.
class Lv2PedalInstance
{
public:
    Lv2PedalInstance (const Lv2Variant& variant, double sampleRate, const LV2_URID_Map* map);

    void connectPort (uint32_t port, void* data) noexcept;
    void activate();
    void run (uint32_t numSamples) noexcept;
    void deactivate();

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

private:
    static constexpr int maxChannels = 2;

    // The engine takes blocks of any length; prepare is told this many, and a
    // longer host block is processed in parts of at most this length.
    static constexpr int preparedBlockSize = 8192;

    bool audioConnected() const noexcept;
    void processInPlace (int offset, int numSamples) noexcept;

    Lv2FrameworkUsers frameworkUsers;   // first: outlives the framework objects below
    PedalPluginProcessor processor;
    Lv2ParameterPorts parameterPorts;
    Lv2PortLayout layout;
    double sampleRate;
    LV2_URID stateKey = 0, chunkType = 0;   // 0 without the host's URI map: no state

    std::array<const float*, maxChannels> inputs {};
    std::array<float*, maxChannels> outputs {};
    juce::MidiBuffer noMidi;
};
