#pragma once

#include "UridMap.h"

#include <lilv/lilv.h>

#include <map>
#include <string>
#include <vector>

// One instance of an LV2 plug-in driven as a plain lilv host drives it: a
// value for every control port, audio buffers connected per block (inputs and
// outputs separate), the URI map as the only feature.
class HostedLv2Plugin
{
public:
    HostedLv2Plugin (const LilvPlugin* plugin, double sampleRate);
    ~HostedLv2Plugin();

    bool isValid() const { return instance != nullptr; }
    LilvInstance* getInstance() const { return instance; }
    const LilvPlugin* getPlugin() const { return plugin; }
    UridMap& getUrids() { return urids; }

    int numAudioInputs() const { return (int) audioInputs.size(); }
    void setControl (const std::string& symbol, float value);
    float getControl (const std::string& symbol) const;
    const std::map<std::string, uint32_t>& controlPorts() const { return controlIndex; }

    void activate();
    void deactivate();

    // Runs the given channels (one per audio input) in blocks of the given
    // sizes, cycled; returns the output channels.
    std::vector<std::vector<float>> process (const std::vector<std::vector<float>>& input,
                                             const std::vector<int>& blockSizes);

private:
    const LilvPlugin* plugin;
    UridMap urids;
    LilvInstance* instance = nullptr;
    bool active = false;

    std::vector<float> controlValues;
    std::map<std::string, uint32_t> controlIndex;
    std::vector<uint32_t> audioInputs, audioOutputs;
};
