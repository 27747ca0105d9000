#pragma once

#include "OrvandelDefinition.h"
#include "ParameterIds.h"
#include "PedalPluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The whole plug-in as a host sees it: the product's processor with the real
// engine, driven through the same calls a host makes.
struct ProcessorRig
{
    std::unique_ptr<PedalPluginProcessor> processor = std::make_unique<PedalPluginProcessor> (makeOrvandelDefinition());
    juce::MidiBuffer midi;

    // Mono-to-mono or stereo-to-stereo, the two layouts the plug-in accepts.
    bool setChannels (int channels)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        return processor->setBusesLayout (layout);
    }

    void prepare (double sampleRate, int maximumBlockSize)
    {
        processor->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
        processor->prepareToPlay (sampleRate, maximumBlockSize);
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor->getValueTreeState().getParameter (id);
        jassert (p != nullptr);
        return *p;
    }

    // A host's automation write: a normalised value, clamped by the framework.
    void setNormalised (const juce::String& id, float normalised)
    {
        parameter (id).setValueNotifyingHost (normalised);
    }

    void setRaw (const juce::String& id, float raw)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (raw));
    }

    // The cell the processor forwards to the engine on every block.
    std::atomic<float>& rawCell (const juce::String& id)
    {
        return *processor->getValueTreeState().getRawParameterValue (id);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        processor->processBlock (buffer, midi);
    }

    // Processes samples [start, start + length) of buffer in place, as a host
    // does when it splits a block at an automation point.
    void processRange (juce::AudioBuffer<float>& buffer, int start, int length)
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processor->processBlock (view, midi);
    }
};

// Copies channel c of a multi-channel signal (one vector per channel, shorter
// ones padded with silence) into a buffer, from sample `from`.
inline void fillBlock (juce::AudioBuffer<float>& buffer, const std::vector<std::vector<float>>& signal, int from)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto& source = signal[(size_t) juce::jmin (c, (int) signal.size() - 1)];
        auto* dest = buffer.getWritePointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto k = (size_t) (from + i);
            dest[i] = k < source.size() ? source[k] : 0.0f;
        }
    }
}

// The output bound every finite block must keep. The output stage writes
// tanh (pre) * mix + (1 - mix) * dry with mix in [0, 1], so
//     |out| <= mix * |tanh (pre)| + (1 - mix) * |dry| <= mix + (1 - mix) * |dry| <= max (1, |dry|):
// a convex blend of something at most 1 and the dry sample. With the engine
// off the block passes through, which keeps the same bound. The small
// allowance covers rounding in the blend (tanhf may return exactly 1).
inline bool withinOutputBound (float out, float in)
{
    return std::abs (out) <= std::max (1.0f, std::abs (in)) * (1.0f + 1.0e-6f) + 1.0e-6f;
}

// Describes the first sample of `out` that is not finite (where the input was
// finite), or that breaks the output bound; empty when there is none.
inline std::string firstBadSample (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out,
                                   bool checkBound, const std::string& context)
{
    for (int c = 0; c < out.getNumChannels(); ++c)
    {
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const float x = in.getSample (c, i), y = out.getSample (c, i);
            if (! std::isfinite (x))
                continue;

            if (! std::isfinite (y) || (checkBound && ! withinOutputBound (y, x)))
            {
                std::ostringstream s;
                s << context << ": channel " << c << " sample " << i << " in " << x << " out " << y;
                return s.str();
            }
        }
    }
    return {};
}
