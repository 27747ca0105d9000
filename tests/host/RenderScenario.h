#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <vector>

// One rendering of a plucked-note phrase through a processor: the input, the
// block sizes and the parameter changes at block boundaries. Two programs run
// it: the reference renderer on the plug-in's processor made in-process, and
// the host test on the same plug-in loaded from its VST3 bundle. Each compiles
// this header against its own copy of the framework, so both drive their
// processor through exactly the same calls.
namespace RenderScenario
{
    constexpr double sampleRate = 48000.0;
    constexpr int maximumBlockSize = 512;
    constexpr int lengthInSamples = 144000;   // 3 s

    // Irregular sizes, including a single sample and a full block; cycled.
    inline std::vector<int> blockSizes() { return { 512, 37, 256, 1, 480, 128, 512, 93 }; }

    // Takes effect before the first block that starts at or after `seconds`.
    // Parameters are found by name: hosts of different formats list them in
    // different orders.
    struct ParameterChange
    {
        double seconds;
        const char* parameterName;
        float normalisedValue;
    };

    inline std::vector<ParameterChange> parameterChanges()
    {
        return {
            { 0.0, "Isotope", 0.25f }, { 0.0, "Half-Life", 0.7f }, { 0.0, "Glow", 0.6f },
            { 0.0, "Intensity", 0.8f }, { 0.0, "Mix", 0.65f }, { 0.0, "Mode", 1.0f },   // Gamma
            { 1.0, "Mode", 0.0f }, { 1.0, "Glow", 0.3f },                               // Alpha, less glow
            { 1.5, "Active", 0.0f },                                                    // foot switch off ...
            { 1.8, "Active", 1.0f },                                                    // ... and on again
            { 2.2, "Half-Life", 0.2f }, { 2.2, "Isotope", 0.9f },
        };
    }

    inline juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name)
    {
        for (auto* parameter : processor.getParameters())
            if (parameter->getName (1024) == name)
                return parameter;

        return nullptr;
    }

    // Karplus-Strong plucks; channel 1 mixes in a delayed copy so the
    // channels differ.
    inline std::vector<std::vector<float>> input (int numChannels)
    {
        struct Pluck { double start, frequency; float amplitude; };
        const Pluck plucks[] = { { 0.05, 110.0, 0.6f }, { 1.2, 164.81, 0.5f }, { 2.0, 220.0, 0.45f } };

        std::vector<float> mono ((size_t) lengthInSamples, 0.0f);
        std::uint32_t noise = 0x2545f491u;

        for (const auto& pluck : plucks)
        {
            std::vector<float> loop ((size_t) (sampleRate / pluck.frequency));

            for (auto& v : loop)
            {
                noise = noise * 1664525u + 1013904223u;
                v = ((float) (noise >> 8) / 16777216.0f * 2.0f - 1.0f) * pluck.amplitude;
            }

            size_t position = 0;
            for (int i = (int) (pluck.start * sampleRate); i < lengthInSamples; ++i)
            {
                const auto next = (position + 1) % loop.size();
                const auto out = loop[position];
                loop[position] = 0.996f * 0.5f * (out + loop[next]);
                mono[(size_t) i] += out;
                position = next;
            }
        }

        std::vector<std::vector<float>> channels { mono };

        if (numChannels > 1)
        {
            std::vector<float> second (mono.size());
            for (size_t i = 0; i < mono.size(); ++i)
                second[i] = 0.8f * mono[i] + (i >= 7 ? 0.2f * mono[i - 7] : 0.0f);
            channels.push_back (second);
        }

        return channels;
    }

    // Renders the phrase through `processor` with the given number of channels
    // in and out (1 or 2). The processor must be inactive and fresh. Returns
    // the output channels, or nothing if the processor refuses the layout or
    // lacks one of the parameters.
    inline std::vector<std::vector<float>> render (juce::AudioProcessor& processor, int numChannels)
    {
        const auto changes = parameterChanges();
        std::vector<juce::AudioProcessorParameter*> targets;

        for (const auto& change : changes)
        {
            targets.push_back (findParameter (processor, change.parameterName));
            if (targets.back() == nullptr)
                return {};
        }

        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);

        if (! processor.setBusesLayout (layout))
            return {};

        processor.setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
        processor.prepareToPlay (sampleRate, maximumBlockSize);

        auto signal = input (numChannels);
        float* channelData[2] = { signal[0].data(), numChannels > 1 ? signal[1].data() : nullptr };

        const auto sizes = blockSizes();
        size_t nextChange = 0;
        juce::MidiBuffer midi;

        for (int start = 0, block = 0; start < lengthInSamples; ++block)
        {
            for (; nextChange < changes.size() && changes[nextChange].seconds * sampleRate <= (double) start; ++nextChange)
                targets[nextChange]->setValueNotifyingHost (changes[nextChange].normalisedValue);

            const auto size = juce::jmin (sizes[(size_t) block % sizes.size()], lengthInSamples - start);
            juce::AudioBuffer<float> view (channelData, numChannels, start, size);
            processor.processBlock (view, midi);
            start += size;
        }

        processor.releaseResources();
        return signal;
    }
}
