// Not-a-number and infinite samples in the input, in one or both channels,
// and non-finite values in the parameter cells the engine reads: the output is
// finite wherever the input is, and the next clean note sustains as it would
// on a freshly loaded plug-in.

#include "PluckedString.h"
#include "ProcessorRig.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // The first note, which carries the damage, and the clean note after it.
    constexpr double cleanNoteStart = 1.0, totalSeconds = 2.2;
    constexpr int burstStart = 6100, burstEnd = 6300; // spans the block boundary at 6144

    // Where the sustain is measured: the clean note's input has faded out
    // (0.3 s), so everything heard there is the engine's own voice.
    constexpr double sustainFrom = cleanNoteStart + 0.5, sustainTo = cleanNoteStart + 1.1;

    std::vector<std::vector<float>> cleanNoteOnly()
    {
        std::vector<std::vector<float>> signal (2, std::vector<float> ((size_t) (totalSeconds * sampleRate), 0.0f));
        const auto note = renderPluck (sampleRate, 146.83, 0.6f, 0.3, 0.3, 21);
        for (auto& channel : signal)
            std::copy (note.begin(), note.end(), channel.begin() + (int) (cleanNoteStart * sampleRate));
        return signal;
    }

    std::vector<std::vector<float>> damagedNoteThenCleanNote()
    {
        auto signal = cleanNoteOnly();
        const auto note = renderPluck (sampleRate, 98.0, 0.6f, 0.4, 0.4, 22);
        for (auto& channel : signal)
            std::copy (note.begin(), note.end(), channel.begin());
        return signal;
    }

    void setVoicing (ProcessorRig& rig)
    {
        rig.setRaw ("halflife", 0.75f); // a half-life of about 4 s: the clean note sustains well
        rig.setRaw ("mix", 0.7f);
    }

    using Signal = std::vector<std::vector<float>>;

    // Runs the signal through a processor in blocks; beforeBlock (start) runs
    // ahead of each block. Returns the output; fails the test at the first
    // output sample that is not finite or out of bounds where the input was finite.
    template <typename BeforeBlock>
    Signal render (ProcessorRig& rig, int channels, const Signal& signal, BeforeBlock&& beforeBlock)
    {
        const int length = (int) signal[0].size();
        Signal output ((size_t) channels, std::vector<float> ((size_t) length));
        juce::AudioBuffer<float> in (channels, blockSize), out (channels, blockSize);

        for (int position = 0; position < length; position += blockSize)
        {
            const int size = juce::jmin (blockSize, length - position);
            in.setSize (channels, size, false, false, true);
            out.setSize (channels, size, false, false, true);
            beforeBlock (position);
            fillBlock (in, signal, position);
            out.makeCopyOf (in, true);
            rig.process (out);

            const auto bad = firstBadSample (in, out, true, "block at " + std::to_string (position));
            EXPECT_EQ (bad, "");
            if (! bad.empty())
                return output;

            for (int c = 0; c < channels; ++c)
                std::copy_n (out.getReadPointer (c), size, output[(size_t) c].begin() + position);
        }
        return output;
    }

    Signal renderPlain (ProcessorRig& rig, int channels, const Signal& signal)
    {
        return render (rig, channels, signal, [] (int) {});
    }

    double sustainLevel (const Signal& output)
    {
        double sum = 0.0;
        int count = 0;
        for (const auto& channel : output)
            for (auto i = (size_t) (sustainFrom * sampleRate); i < (size_t) (sustainTo * sampleRate); ++i, ++count)
                sum += (double) channel[i] * channel[i];
        return std::sqrt (sum / count);
    }

    // The clean note on a freshly loaded plug-in, per channel count.
    double freshSustain (int channels)
    {
        static std::map<int, double> cache;
        if (cache.count (channels) == 0)
        {
            ProcessorRig rig;
            rig.setChannels (channels);
            setVoicing (rig);
            rig.prepare (sampleRate, blockSize);
            cache[channels] = sustainLevel (renderPlain (rig, channels, cleanNoteOnly()));
        }
        return cache[channels];
    }

    void expectSustainLikeAFreshPlugIn (const Signal& output, int channels)
    {
        const double fresh = freshSustain (channels);
        const double after = sustainLevel (output);

        // The fresh note really sustains: with its input gone, a wet level
        // well above silence remains.
        ASSERT_GT (fresh, 0.02);
        EXPECT_GT (after, fresh * 0.5) << "fresh " << fresh;
        EXPECT_LT (after, fresh * 2.0) << "fresh " << fresh;
    }

    enum class Bad { nan, plusInfinity, minusInfinity, hugeFinite };

    float badValue (Bad kind, int index)
    {
        switch (kind)
        {
            case Bad::nan:           return std::numeric_limits<float>::quiet_NaN();
            case Bad::plusInfinity:  return std::numeric_limits<float>::infinity();
            case Bad::minusInfinity: return -std::numeric_limits<float>::infinity();
            case Bad::hugeFinite:    return (index & 1) ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest();
        }
        return 0.0f;
    }

    const char* badName (Bad kind)
    {
        switch (kind)
        {
            case Bad::nan:           return "NaN";
            case Bad::plusInfinity:  return "PlusInf";
            case Bad::minusInfinity: return "MinusInf";
            case Bad::hugeFinite:    return "HugeFinite";
        }
        return "";
    }

    //==========================================================================
    struct BurstCase
    {
        Bad kind;
        int channels;
        int channelMask; // bit 0: left (or the mono channel), bit 1: right
    };

    struct InputBursts : ::testing::TestWithParam<BurstCase> {};

    void PrintTo (const BurstCase& c, std::ostream* os)
    {
        *os << badName (c.kind) << " in channel mask " << c.channelMask << " of " << c.channels;
    }

    std::string burstCaseName (const ::testing::TestParamInfo<BurstCase>& p)
    {
        const char* masks[] = { "", "Left", "Right", "Both" };
        return std::string (badName (p.param.kind))
             + (p.param.channels == 1 ? std::string ("_Mono") : std::string ("_") + masks[p.param.channelMask]);
    }
}

TEST_P (InputBursts, OutputRecoversAndTheNextNoteSustains)
{
    const auto burst = GetParam();
    auto signal = damagedNoteThenCleanNote();

    for (int c = 0; c < 2; ++c)
        if ((burst.channelMask >> c) & 1)
            for (int i = burstStart; i < burstEnd; ++i)
                signal[(size_t) c][(size_t) i] = badValue (burst.kind, i);

    ProcessorRig rig;
    ASSERT_TRUE (rig.setChannels (burst.channels));
    setVoicing (rig);
    rig.prepare (sampleRate, blockSize);

    // render checks every sample whose input is finite: the untouched channel
    // throughout, the damaged one before the burst and from its end on.
    const auto output = renderPlain (rig, burst.channels, signal);

    // Samples at the edge of the float range are numbers, so they pass into
    // the envelopes as they are: the held level then starts the next note
    // near full scale and takes seconds to come down. Finite and bounded is
    // what holds for them; a sustain like a fresh plug-in's only for bursts
    // that are not numbers.
    if (burst.kind != Bad::hugeFinite)
        expectSustainLikeAFreshPlugIn (output, burst.channels);
}

INSTANTIATE_TEST_SUITE_P (Kinds, InputBursts,
                          ::testing::Values (BurstCase { Bad::nan, 2, 1 }, BurstCase { Bad::nan, 2, 2 },
                                             BurstCase { Bad::nan, 2, 3 }, BurstCase { Bad::nan, 1, 1 },
                                             BurstCase { Bad::plusInfinity, 2, 1 }, BurstCase { Bad::plusInfinity, 2, 2 },
                                             BurstCase { Bad::plusInfinity, 2, 3 }, BurstCase { Bad::plusInfinity, 1, 1 },
                                             BurstCase { Bad::minusInfinity, 2, 1 }, BurstCase { Bad::minusInfinity, 2, 2 },
                                             BurstCase { Bad::minusInfinity, 2, 3 }, BurstCase { Bad::minusInfinity, 1, 1 },
                                             BurstCase { Bad::hugeFinite, 2, 3 }, BurstCase { Bad::hugeFinite, 1, 1 }),
                          burstCaseName);

//==============================================================================
namespace
{
    struct ParameterCase
    {
        std::string id; // empty: every parameter at once
        Bad kind;
    };

    // Each kind of broken number in each parameter's cell, then in all of them.
    std::vector<ParameterCase> parameterCases()
    {
        std::vector<ParameterCase> cases;
        for (const auto kind : { Bad::nan, Bad::plusInfinity, Bad::minusInfinity })
            for (const auto& id : orvandelParameterIds())
                cases.push_back ({ id.toStdString(), kind });

        for (const auto kind : { Bad::nan, Bad::plusInfinity, Bad::minusInfinity })
            cases.push_back ({ {}, kind });

        return cases;
    }

    struct NonFiniteParameters : ::testing::TestWithParam<ParameterCase> {};

    void PrintTo (const ParameterCase& c, std::ostream* os)
    {
        *os << badName (c.kind) << " in " << (c.id.empty() ? "every cell" : c.id);
    }

    std::string parameterCaseName (const ::testing::TestParamInfo<ParameterCase>& p)
    {
        return (p.param.id.empty() ? "all" : p.param.id) + "_" + badName (p.param.kind);
    }
}

TEST_P (NonFiniteParameters, OutputStaysFiniteAndTheNextNoteSustains)
{
    const auto bad = GetParam();
    const auto signal = damagedNoteThenCleanNote();
    const int channels = 2;

    ProcessorRig rig;
    ASSERT_TRUE (rig.setChannels (channels));
    setVoicing (rig);
    rig.prepare (sampleRate, blockSize);

    const juce::StringArray ids = bad.id.empty() ? orvandelParameterIds() : juce::StringArray { bad.id.c_str() };
    std::map<juce::String, float> saved;
    for (const auto& id : ids)
        saved[id] = rig.rawCell (id).load();

    // The host's path clamps every value it is given, so a broken value can
    // only come through the cell itself. It stays there for the first note and
    // is replaced by a valid one before the clean note, as the next automation
    // point or the next state restore would.
    const int damagedUntil = (int) (0.6 * sampleRate);
    const auto output = render (rig, channels, signal, [&] (int position)
    {
        for (const auto& id : ids)
            rig.rawCell (id).store (position < damagedUntil ? badValue (bad.kind, 0) : saved[id]);
    });

    expectSustainLikeAFreshPlugIn (output, channels);
}

INSTANTIATE_TEST_SUITE_P (Cells, NonFiniteParameters, ::testing::ValuesIn (parameterCases()), parameterCaseName);

//==============================================================================
// The other way a broken number reaches the parameters: a saved state whose
// values are not numbers. The framework's number parser reads "nan", "inf"
// and overflowing exponents as such; a restore must still leave every
// parameter a number within its range, for the host and for the engine.
namespace
{
    struct StateValueCase
    {
        const char* id; // empty: every parameter at once
        const char* text;
    };

    struct NonFiniteStateValues : ::testing::TestWithParam<StateValueCase> {};

    void PrintTo (const StateValueCase& c, std::ostream* os)
    {
        *os << "\"" << c.text << "\" for " << (*c.id ? c.id : "every parameter");
    }

    std::string stateValueCaseName (const ::testing::TestParamInfo<StateValueCase>& p)
    {
        auto text = juce::String (p.param.text).replaceCharacter ('-', 'm');
        return std::string (*p.param.id ? p.param.id : "all") + "_" + text.retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789").toStdString();
    }
}

TEST_P (NonFiniteStateValues, LeaveEveryParameterANumberInRange)
{
    const auto c = GetParam();

    ProcessorRig rig;
    ASSERT_TRUE (rig.setChannels (2));
    setVoicing (rig);
    rig.prepare (sampleRate, blockSize);

    juce::MemoryBlock saved;
    rig.processor->getStateInformation (saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    for (auto* child : xml->getChildIterator())
        if (! *c.id || child->getStringAttribute ("id") == c.id)
            child->setAttribute ("value", c.text);

    juce::MemoryBlock damaged;
    juce::AudioProcessor::copyXmlToBinary (*xml, damaged);
    rig.processor->setStateInformation (damaged.getData(), (int) damaged.getSize());

    for (const auto& id : orvandelParameterIds())
    {
        auto& parameter = rig.parameter (id);
        const float normalised = parameter.getValue();
        const float raw = rig.rawCell (id).load();
        EXPECT_TRUE (normalised >= 0.0f && normalised <= 1.0f) << id << " reads " << normalised << " for the host";
        EXPECT_TRUE (raw >= parameter.getNormalisableRange().start && raw <= parameter.getNormalisableRange().end)
            << id << " forwards " << raw << " to the engine";
    }

    // Whatever the parameters hold, the engine's output stays finite; once
    // the good state is back, the clean note sustains as on a fresh plug-in.
    const int damagedUntil = (int) (0.6 * sampleRate);
    bool restored = false;
    const auto output = render (rig, 2, damagedNoteThenCleanNote(), [&] (int position)
    {
        if (position >= damagedUntil && ! restored)
        {
            rig.processor->setStateInformation (saved.getData(), (int) saved.getSize());
            restored = true;
        }
    });
    expectSustainLikeAFreshPlugIn (output, 2);
}

INSTANTIATE_TEST_SUITE_P (Texts, NonFiniteStateValues,
                          ::testing::Values (StateValueCase { "", "nan" }, StateValueCase { "", "inf" },
                                             StateValueCase { "", "-inf" }, StateValueCase { "", "1e999" },
                                             StateValueCase { "mix", "nan" }, StateValueCase { "mode", "nan" },
                                             StateValueCase { "active", "nan" }, StateValueCase { "halflife", "-1e999" }),
                          stateValueCaseName);
