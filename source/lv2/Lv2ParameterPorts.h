#pragma once

#include "PedalPluginProcessor.h"

#include <atomic>
#include <vector>

// The control input ports of the pedal plug-in, one per parameter. On the
// audio thread their values become the processor's raw parameter values
// (clamped into range and on the parameter's steps, as the parameter itself
// would hold them); a value that is not finite leaves the parameter as it was.
// Nothing here allocates or locks while audio runs.
class Lv2ParameterPorts
{
public:
    explicit Lv2ParameterPorts (PedalPluginProcessor& processor);

    int size() const noexcept { return (int) ports.size(); }
    void connect (int slot, const float* data) noexcept;

    // Audio thread: every connected port's value into its parameter's cell.
    void forwardToParameters() noexcept;

    // The processor's state tree with the values the ports last set: what the
    // processor would save had the ports moved its parameters. Any thread.
    juce::ValueTree stateWithPortValues() const;

private:
    struct Port
    {
        juce::String parameterId;
        juce::NormalisableRange<float> range;
        std::atomic<float>* cell = nullptr;
        const float* data = nullptr;
    };

    static float legalValue (const Port& port, float value) noexcept;

    PedalPluginProcessor& processor;
    std::vector<Port> ports;
};
