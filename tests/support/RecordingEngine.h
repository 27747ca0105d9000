#pragma once

#include "PedalDefinition.h"

#include <string>
#include <vector>

// An engine that records every call the processor makes, with its arguments,
// into a log shared with the test.
struct EngineCall
{
    std::string what;        // "prepare", "latency", "setParameter", "process"
    double a = 0.0;          // sample rate, slot
    double b = 0.0;          // block size, value
    int channels = 0;        // process: the buffer's channels
    int samples = 0;         // process: the buffer's samples
};

class RecordingEngine : public PedalDSP
{
public:
    explicit RecordingEngine (std::vector<EngineCall>& logToUse, int latencyToReport = 0)
        : log (logToUse), latency (latencyToReport) {}

    void prepare (double sampleRate, int maximumBlockSize) override
    {
        log.push_back ({ "prepare", sampleRate, (double) maximumBlockSize });
    }

    void setParameter (int slot, float value) override
    {
        log.push_back ({ "setParameter", (double) slot, (double) value });
    }

    void process (juce::AudioBuffer<float>& buffer) override
    {
        log.push_back ({ "process", 0.0, 0.0, buffer.getNumChannels(), buffer.getNumSamples() });

        // Leave a visible mark so a test can tell the engine ran.
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, buffer.getSample (channel, i) * 0.5f + 0.25f);
    }

    int getLatencySamples() override
    {
        log.push_back ({ "latency" });
        return latency;
    }

private:
    std::vector<EngineCall>& log;
    int latency;
};
