#pragma once

#include "OrvandelDSP.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace enginetest
{
    using Channels = std::vector<std::vector<float>>;

    inline std::uint32_t bitsOf (float x)
    {
        std::uint32_t b;
        std::memcpy (&b, &x, sizeof b);
        return b;
    }

    inline Channels sine (int numChannels, double sampleRate, double frequency, double seconds, double amplitude)
    {
        const int length = (int) (seconds * sampleRate);
        Channels out ((size_t) numChannels, std::vector<float> ((size_t) length));
        for (int n = 0; n < length; ++n)
        {
            const float v = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * n / sampleRate));
            for (auto& ch : out)
                ch[(size_t) n] = v;
        }
        return out;
    }

    // Sets all seven slots of the engine or the reference, with the foot switch on.
    template <typename Engine>
    void setSlots (Engine& engine, float isotope, float halflife, float glow, float intensity, float mix, float mode)
    {
        engine.setParameter (slotIndex (OrvandelSlot::isotope), isotope);
        engine.setParameter (slotIndex (OrvandelSlot::halflife), halflife);
        engine.setParameter (slotIndex (OrvandelSlot::glow), glow);
        engine.setParameter (slotIndex (OrvandelSlot::intensity), intensity);
        engine.setParameter (slotIndex (OrvandelSlot::mix), mix);
        engine.setParameter (slotIndex (OrvandelSlot::mode), mode);
        engine.setParameter (slotIndex (OrvandelSlot::active), 1.0f);
    }

    // Processes `signal` in place through the engine in blocks of blockSize
    // (the last one shorter). beforeBlock, if given, runs before each block
    // with the index of the block's first frame.
    inline void run (OrvandelDSP& engine, Channels& signal, int blockSize,
                     const std::function<void (int)>& beforeBlock = {})
    {
        const int numChannels = (int) signal.size();
        const int length = numChannels > 0 ? (int) signal[0].size() : 0;

        for (int start = 0; start < length; start += blockSize)
        {
            const int n = std::min (blockSize, length - start);
            if (beforeBlock)
                beforeBlock (start);

            std::vector<float*> pointers;
            for (auto& ch : signal)
                pointers.push_back (ch.data() + start);

            juce::AudioBuffer<float> buffer (pointers.data(), numChannels, n);
            engine.process (buffer);
        }
    }

    // Processes one frame of silence-free input, returning nothing; for
    // stepping the engine frame by frame.
    inline void processFrames (OrvandelDSP& engine, int numChannels, int count, float value = 0.0f)
    {
        juce::AudioBuffer<float> buffer (numChannels, 1);
        for (int i = 0; i < count; ++i)
        {
            for (int c = 0; c < numChannels; ++c)
                buffer.setSample (c, 0, value);
            engine.process (buffer);
        }
    }
}
