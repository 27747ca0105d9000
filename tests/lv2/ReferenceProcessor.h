/*
 * Runs audio through a PedalPluginProcessor held for the object's lifetime, to give tests a
 * reference output. The constructor fixes the channel count and sample rate and prepares the
 * processor, set() changes parameters in their plain units, and process() feeds the audio in
 * blocks. Successive process() calls use the same processor without preparing it again, so a test
 * that needs a fresh start makes a new object.
 */
#pragma once

#include "OrvandelDefinition.h"
#include "PedalPluginProcessor.h"

#include <algorithm>
#include <string>
#include <vector>

// The pedal's processor made in this program, driven the way the framework's
// plug-in clients drive it: parameters set through the parameter objects,
// blocks of the given sizes processed in place.
class ReferenceProcessor
{
public:
    ReferenceProcessor (int numChannels, double sampleRate)
        : processor (makeOrvandelDefinition())
    {
        const auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        // The bus layout comes before prepareToPlay, so that the processor prepares for the right
        // channel count.
        processor.setBusesLayout (layout);
        processor.setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
        processor.prepareToPlay (sampleRate, maximumBlockSize);
    }

    void set (const std::string& id, float value)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        // The framework takes parameter values as 0 to 1, so the plain value is converted first.
        // The id must name an existing parameter.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    std::vector<std::vector<float>> process (std::vector<std::vector<float>> channels, const std::vector<int>& blockSizes)
    {
        const int length = channels.empty() ? 0 : (int) channels[0].size();
        std::vector<float*> pointers;

        for (auto& channel : channels)
            pointers.push_back (channel.data());

        juce::MidiBuffer midi;

        for (int position = 0, block = 0; position < length; ++block)
        {
            // Sizes repeat in turn and the last block is cut to fit: 1000 samples with sizes 256
            // and 100 run as 256, 100, 256, 100, 256, 32. Sizes must be above 0, or position would
            // not advance, and at most maximumBlockSize.
            const int size = std::min (length - position, blockSizes[(size_t) block % blockSizes.size()]);
            std::vector<float*> offsets;

            for (auto* p : pointers)
                offsets.push_back (p + position);

            juce::AudioBuffer<float> buffer (offsets.data(), (int) offsets.size(), size);
            processor.processBlock (buffer, midi);
            position += size;
        }

        return channels;
    }

    PedalPluginProcessor& get() { return processor; }

private:
    static constexpr int maximumBlockSize = 8192;
    PedalPluginProcessor processor;
};
