#pragma once

#include "RecordingEngine.h"

#include <memory>
#include <vector>

// A small pedal like the product's: five knobs, a three-way choice and an
// on/off switch, driven by a recording engine.
inline PedalDefinition makeTestPedal (std::shared_ptr<std::vector<EngineCall>> log, int latency = 0)
{
    PedalDefinition d;
    d.name = "Test Pedal";
    d.skinCrop = { 0, 0, 100, 100 };

    for (auto id : { "isotope", "halflife", "glow", "intensity", "mix" })
        d.parameters.push_back ({ id, juce::String (id).toUpperCase(), 0.5f, false, {} });

    d.parameters.push_back ({ "mode", "Mode", 1.0f, false, { "Alpha", "Beta", "Gamma" } });
    d.parameters.push_back ({ "active", "Active", 1.0f, true, {} });
    d.enableParameterId = "active";
    d.createDSP = [log, latency] { return std::make_unique<RecordingEngine> (*log, latency); };
    return d;
}
