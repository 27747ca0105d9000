// A sampled clean guitar (rendered with fluidsynth at test time) through the
// engine at every lever position and at glow 0, 0.5 and 1, the other knobs at
// 0.5: after each note the sustain rings at the note's harmonics and holds
// no tone of its own below them.

#include "EngineTestSupport.h"
#include "ReferenceEngine.h"
#include "SampledInstrument.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <iostream>
#include <stdexcept>

using namespace enginetest;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int cleanGuitar = 27;                    // General MIDI program 28, 0-based
    constexpr double noteSeconds = 1.0, gapSeconds = 1.6;
    constexpr double windowDelaySeconds = 0.5;         // after the note-off: the string's own tail is gone
    constexpr double windowSeconds = 1.0;
    constexpr double harmonicTolerance = 0.005;        // relative
    constexpr double harmonicBandwidth = 0.03;         // relative half-width of a harmonic's band
    constexpr double lowestHertz = 20.0, highestHertz = 8000.0;
    constexpr float mix = 0.5f;

    // A2 to A4, with E4 and A4, the notes after which the drone was heard.
    const int keys[] = { 45, 47, 49, 52, 54, 57, 59, 61, 64, 66, 68, 69 };

    double noteHertz (int key) { return 440.0 * std::pow (2.0, (key - 69) / 12.0); }
    double noteStart (int index) { return index * (noteSeconds + gapSeconds); }

    const std::vector<float>& guitarPhrase()
    {
        static const std::vector<float> phrase = [] {
            std::vector<MidiNote> notes;
            for (int i = 0; i < (int) std::size (keys); ++i)
                notes.push_back ({ keys[i], noteStart (i), noteSeconds, 100 });
            return renderSampledInstrument (cleanGuitar, notes, sampleRate, gapSeconds);
        }();
        return phrase;
    }

    struct NoteSustain
    {
        double peakHertz;            // strongest peak of the wet signal after the note
        double belowFundamentalDb;   // energy below the fundamental against the harmonics'
    };

    // The wet signal (the output with the dry share taken back out) in the
    // window after each note.
    std::vector<NoteSustain> measure (const std::vector<float>& dry, const std::vector<float>& out)
    {
        std::vector<NoteSustain> result;
        for (int i = 0; i < (int) std::size (keys); ++i)
        {
            const int start = (int) ((noteStart (i) + noteSeconds + windowDelaySeconds) * sampleRate);
            const int length = (int) (windowSeconds * sampleRate);
            std::vector<float> wet ((size_t) length);
            for (int n = 0; n < length; ++n)
                wet[(size_t) n] = (out[(size_t) (start + n)] - (1.0f - mix) * dry[(size_t) (start + n)]) / mix;

            const Spectrum spectrum (wet.data(), length, sampleRate);
            const double f0 = noteHertz (keys[i]);
            double harmonics = 0.0;
            for (double h = 1.0; h * f0 < highestHertz; h += 1.0)
                harmonics += spectrum.energy (h * f0 * (1.0 - harmonicBandwidth), h * f0 * (1.0 + harmonicBandwidth));
            const double below = spectrum.energy (lowestHertz, f0 * (1.0 - 2.0 * harmonicBandwidth));

            result.push_back ({ spectrum.strongestPeak (lowestHertz, highestHertz), 10.0 * std::log10 ((below + 1e-30) / (harmonics + 1e-30)) });
        }
        return result;
    }

    bool isHarmonic (double hertz, double f0)
    {
        const double h = std::max (1.0, std::round (hertz / f0));
        return std::abs (hertz / (h * f0) - 1.0) <= harmonicTolerance;
    }

    // The knobs other than glow and the lever.
    constexpr float isotope = 0.5f, halflife = 0.5f, intensity = 0.5f;

    struct Setting
    {
        int lever;
        float glow;
    };

    void PrintTo (const Setting& s, std::ostream* os) { *os << "lever " << s.lever << " glow " << s.glow; }

    class SampledGuitarSustain : public ::testing::TestWithParam<Setting> {};
}

TEST_P (SampledGuitarSustain, RingsAtTheNotesHarmonicsAndNowhereBelow)
{
    const Setting setting = GetParam();
    std::vector<float> phrase;
    try
    {
        phrase = guitarPhrase();
    }
    catch (const std::runtime_error& e)
    {
        FAIL() << "sampled guitar: " << e.what();
    }

    juce::ScopedNoDenormals noDenormals;
    OrvandelDSP engine;
    engine.prepare (sampleRate, 256);
    setSlots (engine, isotope, halflife, setting.glow, intensity, mix, (float) setting.lever);

    Channels signal { phrase };
    run (engine, signal, 256);

    const auto sustains = measure (phrase, signal[0]);
    std::cout << "lever " << setting.lever << " glow " << setting.glow << ", energy below the fundamental (dB):";
    for (const auto& sustain : sustains)
        std::cout << " " << std::round (sustain.belowFundamentalDb);
    std::cout << "\n";

    for (int i = 0; i < (int) std::size (keys); ++i)
    {
        const double f0 = noteHertz (keys[i]);
        EXPECT_TRUE (isHarmonic (sustains[(size_t) i].peakHertz, f0))
            << "key " << keys[i] << " (" << f0 << " Hz): strongest peak at " << sustains[(size_t) i].peakHertz << " Hz";
        EXPECT_LE (sustains[(size_t) i].belowFundamentalDb, -40.0) << "key " << keys[i] << " (" << f0 << " Hz)";
    }
}

INSTANTIATE_TEST_SUITE_P (Settings, SampledGuitarSustain,
                          ::testing::Values (Setting { 0, 0.0f }, Setting { 0, 0.5f }, Setting { 0, 1.0f },
                                             Setting { 1, 0.0f }, Setting { 1, 0.5f }, Setting { 1, 1.0f },
                                             Setting { 2, 0.0f }, Setting { 2, 0.5f }, Setting { 2, 1.0f }),
                          [] (const ::testing::TestParamInfo<Setting>& settingInfo) {
                              return std::string ("Lever") + std::to_string (settingInfo.param.lever) + "Glow" + std::to_string ((int) (settingInfo.param.glow * 100.0f));
                          });

// The same measurement on the bank as it was, every loop with the plain
// formulas: at Alpha with glow 0.5 it hears the drone after the upper notes.
TEST (SampledGuitarSustain, HearsTheDroneOfThePlainBank)
{
    std::vector<float> phrase;
    try
    {
        phrase = guitarPhrase();
    }
    catch (const std::runtime_error& e)
    {
        FAIL() << "sampled guitar: " << e.what();
    }

    juce::ScopedNoDenormals noDenormals;
    ReferenceEngine plain;
    plain.centredLoops = false;
    plain.prepare (sampleRate);
    setSlots (plain, isotope, halflife, 0.5f, intensity, mix, 0.0f);

    std::vector<float> out = phrase;
    for (int start = 0; start < (int) out.size(); start += 256)
    {
        float* channel[1] = { out.data() + start };
        plain.process (channel, 1, std::min (256, (int) out.size() - start));
    }

    const auto sustains = measure (phrase, out);
    std::cout << "plain bank, lever 0 glow 0.5, energy below the fundamental (dB) / strongest peak (Hz):";
    for (const auto& sustain : sustains)
        std::cout << " " << std::round (sustain.belowFundamentalDb) << "/" << std::round (sustain.peakHertz);
    std::cout << "\n";
    int droning = 0;
    for (int i = 0; i < (int) std::size (keys); ++i)
        if (sustains[(size_t) i].belowFundamentalDb > -40.0 || ! isHarmonic (sustains[(size_t) i].peakHertz, noteHertz (keys[i])))
            ++droning;
    EXPECT_GT (droning, 0);
}
