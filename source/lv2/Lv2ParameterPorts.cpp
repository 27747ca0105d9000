#include "Lv2ParameterPorts.h"

#include <cmath>

Lv2ParameterPorts::Lv2ParameterPorts (PedalPluginProcessor& processorToDrive)
    : processor (processorToDrive)
{
    auto& state = processor.getValueTreeState();

    for (const auto& param : processor.getDefinition().parameters)
    {
        Port port;
        port.parameterId = param.id;
        port.range = state.getParameterRange (param.id);
        port.cell = state.getRawParameterValue (param.id);
        ports.push_back (port);
    }
}

void Lv2ParameterPorts::connect (int slot, const float* data) noexcept
{
    if (slot >= 0 && slot < size())
        ports[(size_t) slot].data = data;
}

float Lv2ParameterPorts::legalValue (const Port& port, float value) noexcept
{
    return port.range.snapToLegalValue (juce::jlimit (port.range.start, port.range.end, value));
}

void Lv2ParameterPorts::forwardToParameters() noexcept
{
    for (auto& port : ports)
        if (port.data != nullptr && port.cell != nullptr && std::isfinite (*port.data))
            port.cell->store (legalValue (port, *port.data));
}

juce::ValueTree Lv2ParameterPorts::stateWithPortValues() const
{
    auto state = processor.getValueTreeState().copyState();

    for (const auto& port : ports)
    {
        auto child = state.getChildWithProperty ("id", port.parameterId);

        if (child.isValid() && port.cell != nullptr)
            child.setProperty ("value", port.cell->load(), nullptr);
    }

    return state;
}
