// Sample rates and block sizes that hosts use, from telephone rates to 384 kHz
// and from single samples to blocks twice as long as announced: every output
// sample stays finite and within the output stage's bound.

#include "PluckedString.h"
#include "ProcessorRig.h"

#include <gtest/gtest.h>

namespace
{
    struct Preset
    {
        const char* name;
        float isotope, halflife, glow, intensity, mix, mode;
    };

    // Raw values; the lever and the knob ends are where the engine's
    // arithmetic is most extreme (endless sustain, full glow and intensity).
    const Preset presets[] = {
        { "defaults",          0.5f,  0.5f,  0.5f, 0.5f, 0.5f, 1.0f },
        { "everything up",     1.0f,  1.0f,  1.0f, 1.0f, 1.0f, 2.0f },
        { "everything down",   0.0f,  0.0f,  0.0f, 0.0f, 0.0f, 0.0f },
        { "held at the edge",  0.35f, 0.97f, 1.0f, 1.0f, 1.0f, 1.0f },
        { "alpha, full wet",   1.0f,  0.8f,  0.2f, 1.0f, 1.0f, 0.0f },
    };

    void applyPreset (ProcessorRig& rig, const Preset& p)
    {
        rig.setRaw ("isotope", p.isotope);
        rig.setRaw ("halflife", p.halflife);
        rig.setRaw ("glow", p.glow);
        rig.setRaw ("intensity", p.intensity);
        rig.setRaw ("mix", p.mix);
        rig.setRaw ("mode", p.mode);
        rig.setRaw ("active", 1.0f);
    }

    // A quarter of a second per case: a note a little hotter than full scale,
    // so both the sustain and the bound above 1 are exercised.
    constexpr double caseSeconds = 0.25;

    std::vector<std::vector<float>> caseSignal (double sampleRate)
    {
        return { renderPluck (sampleRate, 196.0, 1.4f, caseSeconds, caseSeconds, 7),
                 renderPluck (sampleRate, 196.0, 1.1f, caseSeconds, caseSeconds, 8) };
    }

    // Runs the signal through in blocks whose sizes come from nextSize, and
    // returns the first bad sample (empty if none).
    template <typename NextSize>
    std::string runCase (ProcessorRig& rig, int channels, const std::vector<std::vector<float>>& signal,
                         int bufferCapacity, NextSize&& nextSize, const std::string& context)
    {
        const int length = (int) signal[0].size();
        juce::AudioBuffer<float> in (channels, bufferCapacity), out (channels, bufferCapacity);

        for (int position = 0; position < length;)
        {
            const int size = nextSize();
            in.setSize (channels, size, false, false, true);
            out.setSize (channels, size, false, false, true);
            fillBlock (in, signal, position);
            out.makeCopyOf (in, true);
            rig.process (out);

            auto bad = firstBadSample (in, out, true, context + " block at " + std::to_string (position));
            if (! bad.empty())
                return bad;

            position += size;
        }
        return {};
    }

    struct HostConditions : ::testing::TestWithParam<std::tuple<int, int>> {};

    std::string caseName (const ::testing::TestParamInfo<std::tuple<int, int>>& p)
    {
        return std::to_string (std::get<0> (p.param)) + "Hz_" + (std::get<1> (p.param) == 1 ? "mono" : "stereo");
    }
}

TEST_P (HostConditions, EveryBlockSizeGivesFiniteBoundedOutput)
{
    const double sampleRate = std::get<0> (GetParam());
    const int channels = std::get<1> (GetParam());
    const auto signal = caseSignal (sampleRate);

    ProcessorRig rig;
    ASSERT_TRUE (rig.setChannels (channels));

    const int blockSizes[] = { 1, 2, 3, 7, 32, 64, 480, 512, 1024, 4096 };
    int presetIndex = (int) sampleRate % 5;

    for (const int blockSize : blockSizes)
    {
        const auto& preset = presets[presetIndex++ % 5];
        applyPreset (rig, preset);

        // Every case re-prepares the same processor, as a host does when the
        // user changes the audio settings.
        rig.prepare (sampleRate, blockSize);
        const auto context = std::to_string ((int) sampleRate) + " Hz, " + std::to_string (channels)
                           + " ch, block " + std::to_string (blockSize) + ", " + preset.name;
        EXPECT_EQ (runCase (rig, channels, signal, blockSize, [&] { return blockSize; }, context), "");
    }

    // Blocks of random length from 0 up to twice the announced maximum.
    const int prepared = 512;
    juce::Random random ((juce::int64) sampleRate * 3 + channels);

    for (const auto& preset : { presets[1], presets[3] })
    {
        applyPreset (rig, preset);
        rig.prepare (sampleRate, prepared);
        const auto context = std::to_string ((int) sampleRate) + " Hz, " + std::to_string (channels)
                           + " ch, random blocks up to " + std::to_string (2 * prepared) + ", " + preset.name;
        EXPECT_EQ (runCase (rig, channels, signal, 2 * prepared,
                            [&] { return random.nextInt (2 * prepared + 1); }, context), "");
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndLayouts, HostConditions,
                          ::testing::Combine (::testing::Values (8000, 11025, 22050, 44100, 48000,
                                                                 88200, 96000, 176400, 192000, 384000),
                                              ::testing::Values (1, 2)),
                          caseName);
