// Tones that stop dead: a noise gate closing, an edit or a sample's end cuts
// a steady note within one period. What the pedal holds after the cut must be
// the note as it sounded, within a cent of what it holds when the same tone
// fades out over 20 ms: the analyses whose windows run into the cut must not
// pull the held pitch.
//
// Sines and sawtooths from 41 to 660 Hz, cut at four phases of their period,
// at 44.1, 48 and 96 kHz, through the pedal (Alpha, isotope 0.33, half-life
// 0.8, glow 0, intensity 0.5, wet only). The held partial 1 is measured in
// the output from 1 s to 2.5 s after the cut.

#include "EngineTestSupport.h"
#include "OrvandelDSP.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

namespace
{
    constexpr double pi = 3.141592653589793, twoPi = 2.0 * pi;
    constexpr int cycleTableSize = 1 << 16;
    constexpr double highestPartialHertz = 8000.0;
    constexpr double leadIn = 0.2, steadySeconds = 0.6, tailSeconds = 2.6;
    constexpr float amplitude = 0.25f;
    constexpr double fadeInSeconds = 0.005, fadeOutSeconds = 0.02;
    constexpr double steadyTolerance = 3.0;               // cents: what the faded tone is held at
    constexpr double holdFrom = 1.0, holdSeconds = 1.5;   // after the cut
    constexpr double heldTolerance = 1.0;                 // cents
    constexpr double partialReach = 0.015;                // where partial 1 is searched, relative
    constexpr int blockSize = 64;

    enum class Wave { sine, sawtooth };

    struct Case
    {
        Wave wave;
        double frequency;
        double cutPhase;   // of the period, where the tone stops
        double rate;
    };

    void PrintTo (const Case& c, std::ostream* os)
    {
        *os << (c.wave == Wave::sine ? "sine " : "sawtooth ") << c.frequency << " Hz cut at phase " << c.cutPhase << ", "
            << c.rate << " Hz";
    }

    // One cycle of the wave, as a table: the sawtooth band-limited to
    // highestPartialHertz (a synthesiser's, not one that aliases).
    std::vector<double> cycleOf (const Case& c)
    {
        std::vector<double> table (cycleTableSize + 1);
        const int partials = std::max (1, (int) (highestPartialHertz / c.frequency));
        for (int i = 0; i <= cycleTableSize; ++i)
        {
            const double phase = (double) i / cycleTableSize;
            double v = 0.0;
            if (c.wave == Wave::sine)
                v = std::sin (twoPi * phase);
            else
                for (int n = 1; n <= partials; ++n)
                    v -= 2.0 / (pi * n) * std::sin (twoPi * n * phase);
            table[(size_t) i] = v;
        }
        return table;
    }

    // The tone from leadIn, faded in, cut dead at the first time its phase
    // reaches cutPhase after steadySeconds (or faded out over the fadeOutSeconds
    // before that); then silence.
    std::vector<float> tone (const Case& c, bool faded)
    {
        const auto cycle = cycleOf (c);
        std::vector<float> x ((size_t) ((leadIn + steadySeconds + tailSeconds) * c.rate), 0.0f);
        const double cycles = std::ceil (steadySeconds * c.frequency) + c.cutPhase;
        const int first = (int) (leadIn * c.rate), count = (int) std::lround (cycles / c.frequency * c.rate);
        for (int n = 0; n < count; ++n)
        {
            const double phase = std::fmod (c.frequency * n / c.rate, 1.0);
            const double fadeOut = faded ? (count - n) / (fadeOutSeconds * c.rate) : 1.0;
            const double fade = std::min ({ 1.0, n / (fadeInSeconds * c.rate), fadeOut });
            const double position = phase * cycleTableSize;
            const int i = (int) position;
            const double v = cycle[(size_t) i] + (position - i) * (cycle[(size_t) i + 1] - cycle[(size_t) i]);
            x[(size_t) (first + n)] = (float) (amplitude * v * fade);
        }
        return x;
    }

    double cutTime (const Case& c) { return leadIn + (std::ceil (steadySeconds * c.frequency) + c.cutPhase) / c.frequency; }

    std::vector<Case> cases()
    {
        std::vector<Case> all;
        for (double rate : { 44100.0, 48000.0, 96000.0 })
            for (Wave wave : { Wave::sine, Wave::sawtooth })
                for (double f : { 41.2, 55.0, 73.42, 110.0, 164.81, 220.0, 329.63, 440.0, 660.0 })
                    for (double phase : { 0.0, 0.25, 0.5, 0.75 })
                        all.push_back ({ wave, f, phase, rate });
        return all;
    }

    // The held partial 1 after the tone, in cents from the tone's frequency.
    double heldCents (const Case& c, bool faded)
    {
        OrvandelDSP engine;
        engine.prepare (c.rate, blockSize);
        enginetest::setSlots (engine, 0.33f, 0.8f, 0.0f, 0.5f, 1.0f, 0.0f);
        juce::ScopedNoDenormals noDenormals;
        enginetest::Channels out { tone (c, faded) };
        enginetest::run (engine, out, blockSize);
        EXPECT_TRUE (engine.control().isLocked());

        const int from = (int) ((cutTime (c) + holdFrom) * c.rate);
        const Spectrum spectrum (out[0].data() + from, (int) (holdSeconds * c.rate), c.rate, Spectrum::Window::blackmanHarris);
        const double held = spectrum.strongestPeak (c.frequency * (1.0 - partialReach), c.frequency * (1.0 + partialReach));
        return 1200.0 * std::log2 (held / c.frequency);
    }

    class StoppedDead : public ::testing::TestWithParam<Case> {};
}

TEST_P (StoppedDead, IsHeldAtItsSteadyPitch)
{
    const Case c = GetParam();
    const double steady = heldCents (c, true), stopped = heldCents (c, false);
    std::cout << (c.wave == Wave::sine ? "sine " : "sawtooth ") << c.frequency << " Hz, phase " << c.cutPhase << ", "
              << c.rate << " Hz: held partial 1 faded " << steady << " c, stopped " << stopped << " c\n";

    EXPECT_NEAR (steady, 0.0, steadyTolerance);
    EXPECT_NEAR (stopped, steady, heldTolerance);
}

INSTANTIATE_TEST_SUITE_P (Tones, StoppedDead, ::testing::ValuesIn (cases()),
                          [] (const ::testing::TestParamInfo<Case>& info) {
                              const Case& c = info.param;
                              return std::string (c.wave == Wave::sine ? "sine" : "sawtooth") + std::to_string ((int) std::lround (c.frequency * 100))
                                   + "cHz_phase" + std::to_string ((int) std::lround (c.cutPhase * 100)) + "_" + std::to_string ((int) c.rate) + "Hz";
                          });
