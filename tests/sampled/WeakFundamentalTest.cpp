// Low notes whose first partial is weak: nylon and steel strings from E2 to
// A2 (FluidR3 programs 24 and 25, 0-based), and synthetic tones whose second
// partial stands 0 to 30 dB above the first, at 44.1, 48 and 96 kHz, through
// the pedal (Alpha, isotope 0.33, half-life 0.8, glow 0, intensity 0.5, wet
// only). The pedal must hold the octave played: the resonators tuned to the
// note within 3 cents (a sampled note: within 4 cents of the pitches its own
// partials put it at, which spread a few cents).

#include "EngineTestSupport.h"
#include "OrvandelDSP.h"
#include "SampledInstrument.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

namespace
{
    constexpr double pi = 3.141592653589793;
    constexpr double leadIn = 0.2, noteSeconds = 1.5, tailSeconds = 2.5;
    constexpr double tunedTolerance = 3.0;                // cents
    // The nylon string's low notes are held up to 3.1 cents flat of the pitch
    // their own first partial puts them at (their waveform wanders against
    // it over the note).
    constexpr double sampledTolerance = 4.0;              // cents, beyond the note's own partials
    constexpr float synthAmplitude = 0.25f;
    constexpr int highestPartial = 12;
    constexpr double partialDecay = 1.5;                  // per second, the higher partials faster
    constexpr int nylon = 24, steel = 25;                 // General MIDI programs, 0-based
    constexpr int blockSize = 128;
    constexpr double strongPartialRatio = 1.0e-4;         // 40 dB, in power

    double keyFrequency (int key) { return 440.0 * std::pow (2.0, (key - 69) / 12.0); }

    struct Case
    {
        int program;               // -1: synthetic
        int key;
        double secondOverFirst;    // dB, synthetic
        double rate;
    };

    void PrintTo (const Case& c, std::ostream* os)
    {
        *os << (c.program < 0 ? "synthetic" : std::to_string (c.program)) << " key " << c.key << " partial 2 at +"
            << c.secondOverFirst << " dB, " << c.rate << " Hz";
    }

    // Partial 1 secondOverFirst dB below partial 2; partials 2 to 12 at 1/n,
    // each fading a little faster than the one below; a plucked envelope.
    std::vector<float> syntheticNote (const Case& c)
    {
        const double f = keyFrequency (c.key);
        std::vector<float> x ((size_t) ((leadIn + noteSeconds + tailSeconds) * c.rate), 0.0f);
        const int first = (int) (leadIn * c.rate), count = (int) (noteSeconds * c.rate);
        for (int n = 0; n < count; ++n)
        {
            const double t = n / c.rate;
            const double fade = std::min ({ 1.0, n / (0.002 * c.rate), (count - n) / (0.02 * c.rate) });
            double v = 0.0;
            for (int k = 1; k <= highestPartial; ++k)
            {
                const double amplitude = k == 1 ? 0.5 * std::pow (10.0, -c.secondOverFirst / 20.0) : 1.0 / k;
                v += amplitude * std::exp (-partialDecay * k * t) * std::sin (2.0 * pi * k * f * t);
            }
            x[(size_t) (first + n)] = (float) (synthAmplitude * fade * v);
        }
        return x;
    }

    // The pitch a sampled note's waveform sounds at: the mean of partial n / n
    // over its first eight partials, weighted by their power; and the lowest
    // and highest pitch (cents from it) that its partials within 40 dB of the
    // strongest put it at: a string's partials sit a little sharp of the
    // multiples of its first, and each of them is the note.
    struct Pitch
    {
        double hertz = 0.0, lowest = 0.0, highest = 0.0;
    };

    Pitch soundingPitch (const std::vector<float>& x, double rate, double nominal)
    {
        const Spectrum spectrum (x.data() + (int) ((leadIn + 0.1) * rate), (int) (0.8 * rate), rate, Spectrum::Window::blackmanHarris);
        double peaks[9] = {}, powers[9] = {}, weighted = 0.0, total = 0.0, strongest = 0.0;
        for (int n = 1; n <= 8; ++n)
        {
            peaks[n] = spectrum.strongestPeak (n * nominal * 0.985, n * nominal * 1.015);
            powers[n] = spectrum.power[(size_t) std::lround (peaks[n] / spectrum.binHertz)];
            weighted += powers[n] * peaks[n] / n;
            total += powers[n];
            strongest = std::max (strongest, powers[n]);
        }
        Pitch pitch;
        pitch.hertz = weighted / total;
        double lowest = 1e9, highest = -1e9;
        for (int n = 1; n <= 8; ++n)
        {
            if (powers[n] < strongest * strongPartialRatio)
                continue;
            const double cents = 1200.0 * std::log2 (peaks[n] / n / pitch.hertz);
            lowest = std::min (lowest, cents);
            highest = std::max (highest, cents);
        }
        pitch.lowest = lowest;
        pitch.highest = highest;
        return pitch;
    }

    std::vector<Case> cases()
    {
        std::vector<Case> all;
        for (double rate : { 44100.0, 48000.0, 96000.0 })
            for (int key = 40; key <= 45; ++key)   // E2 to A2
            {
                for (int program : { nylon, steel })
                    all.push_back ({ program, key, 0.0, rate });
                for (double db : { 0.0, 10.0, 20.0, 30.0 })
                    all.push_back ({ -1, key, db, rate });
            }
        return all;
    }

    class WeakFundamentals : public ::testing::TestWithParam<Case> {};
}

TEST_P (WeakFundamentals, AreHeldAtTheOctavePlayed)
{
    const Case c = GetParam();
    const auto dry = c.program < 0 ? syntheticNote (c)
                                   : renderSampledInstrument (c.program, { { c.key, leadIn, noteSeconds } }, c.rate, tailSeconds);
    const Pitch sounding = c.program < 0 ? Pitch { keyFrequency (c.key), 0.0, 0.0 } : soundingPitch (dry, c.rate, keyFrequency (c.key));
    const double pitch = sounding.hertz;

    OrvandelDSP engine;
    engine.prepare (c.rate, blockSize);
    enginetest::setSlots (engine, 0.33f, 0.8f, 0.0f, 0.5f, 1.0f, 0.0f);
    juce::ScopedNoDenormals noDenormals;
    enginetest::Channels out { dry };
    enginetest::run (engine, out, blockSize);

    const double tuned = 1200.0 * std::log2 (c.rate / engine.control().targetPeriodOfResonators() / pitch);
    std::cout << (c.program < 0 ? "synthetic +" + std::to_string ((int) c.secondOverFirst) + " dB" : "program " + std::to_string (c.program))
              << " key " << c.key << " at " << c.rate << ": tuned " << tuned << " c from " << pitch << " Hz (its partials from " << sounding.lowest << " to " << sounding.highest << " c)\n";
    ASSERT_TRUE (engine.control().isLocked());
    const double tolerance = c.program < 0 ? tunedTolerance : sampledTolerance;
    EXPECT_GE (tuned, sounding.lowest - tolerance);
    EXPECT_LE (tuned, sounding.highest + tolerance);
}

INSTANTIATE_TEST_SUITE_P (LowNotes, WeakFundamentals, ::testing::ValuesIn (cases()),
                          [] (const ::testing::TestParamInfo<Case>& info) {
                              const Case& c = info.param;
                              return (c.program < 0 ? "synthetic" + std::to_string ((int) c.secondOverFirst) + "dB"
                                                    : "program" + std::to_string (c.program))
                                   + "_key" + std::to_string (c.key) + "_" + std::to_string ((int) c.rate) + "Hz";
                          });
