// Automation as dense as hosts send it: every parameter jumps to random values
// (and to its exact ends and middle) at random sample positions, the host
// splitting its blocks at each automation point. The output stays finite and
// within the output stage's bound (see withinOutputBound).

#include "PluckedString.h"
#include "ProcessorRig.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    struct FuzzCase
    {
        int sampleRate, channels, seed;
    };

    // Notes of random pitch and level, up to twice full scale, with gaps.
    std::vector<std::vector<float>> randomPhrase (double sampleRate, double seconds, juce::Random& random)
    {
        const int length = (int) (seconds * sampleRate);
        std::vector<std::vector<float>> signal (2, std::vector<float> ((size_t) length, 0.0f));

        for (int start = 0; start < length;)
        {
            const double noteSeconds = 0.1 + 0.5 * random.nextDouble();
            const double frequency = 60.0 + 900.0 * random.nextDouble();
            const float amplitude = random.nextInt (4) == 0 ? 0.0f : 0.02f + 1.98f * random.nextFloat();
            const auto seed = (std::uint32_t) random.nextInt();

            for (int c = 0; c < 2; ++c)
            {
                const auto note = renderPluck (sampleRate, frequency * (1.0 + 0.003 * c), amplitude,
                                               noteSeconds, noteSeconds, seed + (std::uint32_t) c);
                for (size_t i = 0; i < note.size() && start + (int) i < length; ++i)
                    signal[(size_t) c][(size_t) start + i] = note[i];
            }
            start += (int) (noteSeconds * sampleRate);
        }
        return signal;
    }

    // A normalised value as automation lanes produce them: the exact ends and
    // the middle often (for the lever, the ends are Alpha and Gamma, the middle
    // Beta), anything in between otherwise.
    float automationValue (juce::Random& random)
    {
        switch (random.nextInt (6))
        {
            case 0:  return 0.0f;
            case 1:  return 1.0f;
            case 2:  return 0.5f;
            default: return random.nextFloat();
        }
    }

    struct AutomationFuzz : ::testing::TestWithParam<FuzzCase> {};

    void PrintTo (const FuzzCase& c, std::ostream* os)
    {
        *os << c.sampleRate << " Hz, " << c.channels << " channels, seed " << c.seed;
    }

    std::string caseName (const ::testing::TestParamInfo<FuzzCase>& p)
    {
        return std::to_string (p.param.sampleRate) + "Hz_" + (p.param.channels == 1 ? "mono" : "stereo")
             + "_seed" + std::to_string (p.param.seed);
    }
}

TEST_P (AutomationFuzz, OutputStaysFiniteAndBoundedUnderDenseAutomation)
{
    const auto fuzz = GetParam();
    const double sampleRate = fuzz.sampleRate;
    juce::Random random (fuzz.seed);
    const auto signal = randomPhrase (sampleRate, 3.0, random);
    const int length = (int) signal[0].size();

    ProcessorRig rig;
    ASSERT_TRUE (rig.setChannels (fuzz.channels));
    const int maximumBlock = 1024;
    rig.prepare (sampleRate, maximumBlock);

    const auto& ids = orvandelParameterIds();
    juce::AudioBuffer<float> in (fuzz.channels, maximumBlock), out (fuzz.channels, maximumBlock);
    std::map<juce::String, int> writes;
    int activeOffBlocks = 0;

    for (int position = 0; position < length;)
    {
        const int hostBlock = juce::jmin (length - position, 1 + random.nextInt (maximumBlock));
        in.setSize (fuzz.channels, hostBlock, false, false, true);
        out.setSize (fuzz.channels, hostBlock, false, false, true);
        fillBlock (in, signal, position);
        out.makeCopyOf (in, true);

        // Automation points at random positions inside the block, sorted; the
        // host processes the pieces between them as separate calls.
        std::vector<int> splits { 0, hostBlock };
        for (int n = random.nextInt (4); --n >= 0;)
            splits.push_back (random.nextInt (hostBlock + 1));
        std::sort (splits.begin(), splits.end());

        for (size_t piece = 0; piece + 1 < splits.size(); ++piece)
        {
            for (int n = 1 + random.nextInt (3); --n >= 0;)
            {
                const auto& id = ids[random.nextInt (ids.size())];
                rig.setNormalised (id, automationValue (random));
                ++writes[id];
            }

            if (rig.rawCell ("active").load() < 0.5f)
                ++activeOffBlocks;

            rig.processRange (out, splits[piece], splits[piece + 1] - splits[piece]);
        }

        const auto bad = firstBadSample (in, out, true, "seed " + std::to_string (fuzz.seed) + ", host block at "
                                                      + std::to_string (position));
        ASSERT_EQ (bad, "");
        position += hostBlock;
    }

    // Every parameter was automated many times, and the engine was switched
    // off and on again along the way.
    for (const auto& id : ids)
        EXPECT_GT (writes[id], 50) << id;
    EXPECT_GT (activeOffBlocks, 0);
}

INSTANTIATE_TEST_SUITE_P (Seeds, AutomationFuzz,
                          ::testing::Values (FuzzCase { 44100, 2, 11 }, FuzzCase { 48000, 1, 12 },
                                             FuzzCase { 96000, 2, 13 }, FuzzCase { 22050, 1, 14 },
                                             FuzzCase { 48000, 2, 15 }),
                          caseName);
