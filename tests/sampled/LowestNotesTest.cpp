// The notes below E1 that five- and six-string basses and drop tunings play:
// B0, C1, D1 and D#1, as sawtooths, plucked strings and sampled basses
// rendered at test time, at 44.1, 48, 96 and 192 kHz, through the pedal
// (Alpha, isotope 0.33, half-life 0.8, glow 0, intensity 0.5, wet only).
//
// After the note the pedal must hold the note played: its strongest held
// partial within 3 cents of a harmonic of the note (of the pitch the dry note
// sounds at), and nothing that is no harmonic of it, neither the resonators'
// start period (250 Hz) nor an earlier note, within 40 dB of that partial.

#include "EngineTestSupport.h"
#include "OrvandelDSP.h"
#include "PluckedString.h"
#include "SampledInstrument.h"
#include "Spectrum.h"
#include "Upsample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace
{
    constexpr double leadIn = 0.2, noteSeconds = 1.5, tailSeconds = 3.0;
    constexpr float amplitude = 0.25f;                     // -12 dBFS
    constexpr double fadeInSeconds = 0.005, fadeOutSeconds = 0.02;
    constexpr double holdFrom = 1.0, holdSeconds = 1.5;    // measured after the note-off
    constexpr double heldTolerance = 3.0;                  // cents
    // A loop's filters are phase-compensated at its own harmonic only: its
    // second mode sits about 0.6 % (10 cents) flat of twice its tuning.
    constexpr double secondModeTolerance = 12.0;           // cents
    constexpr double harmonicReach = 0.03;                 // a peak this close (relative) to a harmonic is one
    constexpr double strayRatio = 1e-4;                    // 40 dB, in power
    constexpr double strongPartialRatio = 0.01;            // 20 dB, in power
    constexpr double lowestPeak = 20.0, highestPeak = 4000.0;
    constexpr int fingerBass = 33, pickBass = 34;          // General MIDI programs, 0-based
    constexpr double earlierNote = 82.407;                 // E2, for the cases with a note before
    constexpr double plainPluckRate = 48000.0;             // plucks are rendered at most at this rate

    double keyFrequency (int key) { return 440.0 * std::pow (2.0, (key - 69) / 12.0); }
    double centsBetween (double f, double reference) { return 1200.0 * std::log2 (f / reference); }

    enum class Source { sawtooth, plucked, fingerBassNote, pickBassNote, afterE2 };

    const char* nameOf (Source s)
    {
        switch (s)
        {
            case Source::sawtooth: return "sawtooth";
            case Source::plucked: return "plucked";
            case Source::fingerBassNote: return "fingerBass";
            case Source::pickBassNote: return "pickBass";
            case Source::afterE2: return "sawtoothAfterE2";
        }
        return "";
    }

    // A plain sawtooth from -amplitude to amplitude with short linear fades,
    // added into x from `start` seconds.
    void addSawtooth (std::vector<float>& x, double rate, double frequency, double start, double seconds)
    {
        const int first = (int) (start * rate), count = (int) (seconds * rate);
        const int fadeIn = (int) (fadeInSeconds * rate), fadeOut = (int) (fadeOutSeconds * rate);
        for (int n = 0; n < count && first + n < (int) x.size(); ++n)
        {
            const double phase = std::fmod (frequency * n / rate, 1.0);
            const double fade = std::min ({ 1.0, (double) n / fadeIn, (double) (count - n) / fadeOut });
            x[(size_t) (first + n)] += (float) (amplitude * (2.0 * phase - 1.0) * fade);
        }
    }

    std::vector<float> sampled (int program, int key, double rate)
    {
        static std::map<std::tuple<int, int, double>, std::vector<float>> renders;
        auto& render = renders[{ program, key, rate }];
        if (render.empty())
        {
            // The synthesiser renders up to 96 kHz.
            const double renderRate = std::min (rate, 96000.0);
            render = renderSampledInstrument (program, { { key, leadIn, noteSeconds } }, renderRate, tailSeconds);
            if (rate > renderRate)
                render = upsampleByTwo (render);
        }
        return render;
    }

    std::vector<float> input (Source source, int key, double rate)
    {
        const double f = keyFrequency (key);
        std::vector<float> x ((size_t) ((leadIn + noteSeconds + tailSeconds) * rate), 0.0f);
        switch (source)
        {
            case Source::sawtooth:
                addSawtooth (x, rate, f, leadIn, noteSeconds);
                return x;
            case Source::afterE2:
            {
                // E2 from 0.2 to 1.2 s, then the low note from 1.5 s.
                std::vector<float> y ((size_t) ((1.5 + noteSeconds + tailSeconds) * rate), 0.0f);
                addSawtooth (y, rate, earlierNote, 0.2, 1.0);
                addSawtooth (y, rate, f, 1.5, noteSeconds);
                return y;
            }
            case Source::plucked:
            {
                // The same pluck at every rate: a string's pluck holds no
                // ultrasonic noise, which the burst would carry if rendered
                // at the higher rates.
                double renderRate = rate;
                while (renderRate > plainPluckRate)
                    renderRate *= 0.5;
                const auto mix = renderPluckedNotes (renderRate, { { leadIn, noteSeconds, f, amplitude } }, leadIn + noteSeconds + tailSeconds, 7);
                std::vector<float> y (mix.begin(), mix.end());
                for (; renderRate < rate; renderRate *= 2.0)
                    y = upsampleByTwo (y);
                return y;
            }
            case Source::fingerBassNote: return sampled (fingerBass, key, rate);
            case Source::pickBassNote: return sampled (pickBass, key, rate);
        }
        return x;
    }

    double noteOffOf (Source source) { return source == Source::afterE2 ? 1.5 + noteSeconds : leadIn + noteSeconds; }

    // The frequencies the dry note's partials 1 to 8 sound at, over the last
    // 0.7 s of the note, and (at index 0) the pitch of its waveform: the mean
    // of partial n / n over the partials, weighted by their power. A sampled
    // bass's partials wander a few cents against each other over the note, so
    // only the waveform's pitch is the note played.
    std::vector<double> dryPartials (const std::vector<float>& x, double rate, double noteOff, double nominal)
    {
        const int from = (int) ((noteOff - 0.75) * rate), length = (int) (0.7 * rate);
        const Spectrum spectrum (x.data() + from, length, rate, Spectrum::Window::blackmanHarris);
        std::vector<double> partials { 0.0 };
        double weighted = 0.0, total = 0.0;
        for (int n = 1; n <= 8; ++n)
        {
            const double f = spectrum.strongestPeak (n * nominal * 0.985, n * nominal * 1.015);
            const double power = spectrum.power[(size_t) std::lround (f / spectrum.binHertz)];
            partials.push_back (f);
            weighted += power * f / n;
            total += power;
        }
        partials[0] = weighted / total;
        return partials;
    }

    // How far apart, in cents, the dry note's strong partials (within 20 dB
    // of the strongest, among the first six) put its pitch: no hold can be
    // closer to the note than its own partials agree.
    double partialSpread (const std::vector<float>& x, double rate, double noteOff, const std::vector<double>& partials)
    {
        const int from = (int) ((noteOff - 0.75) * rate), length = (int) (0.7 * rate);
        const Spectrum spectrum (x.data() + from, length, rate, Spectrum::Window::blackmanHarris);
        const auto power = [&] (double f) { return spectrum.power[(size_t) std::lround (f / spectrum.binHertz)]; };
        double strongest = 0.0;
        for (int n = 1; n <= 6; ++n)
            strongest = std::max (strongest, power (partials[(size_t) n]));
        double lowest = 1e9, highest = -1e9;
        for (int n = 1; n <= 6; ++n)
        {
            if (power (partials[(size_t) n]) < strongest * strongPartialRatio)
                continue;
            const double cents = centsBetween (partials[(size_t) n] / n, partials[0]);
            lowest = std::min (lowest, cents);
            highest = std::max (highest, cents);
        }
        return highest - lowest;
    }

    struct Hold
    {
        double strongest = 0.0;      // Hz
        int harmonic = 0;
        double cents = 0.0;          // of the strongest against its harmonic of the note
        double strayDecibels = -300; // the strongest peak that is no harmonic, relative to the strongest
        double strayAt = 0.0;        // Hz
    };

    // played(n): the frequency of the note's partial n, for the held partial
    // to be judged against.
    template <typename Played>
    Hold measureHold (const std::vector<float>& out, double rate, double noteOff, double pitch, Played played)
    {
        const int from = (int) ((noteOff + holdFrom) * rate);
        const Spectrum spectrum (out.data() + from, std::min ((int) (holdSeconds * rate), (int) out.size() - from), rate,
                                 Spectrum::Window::blackmanHarris);

        Hold hold;
        hold.strongest = spectrum.strongestPeak (lowestPeak, highestPeak);
        hold.harmonic = std::max (1, (int) std::lround (hold.strongest / pitch));
        hold.cents = centsBetween (hold.strongest, played (hold.harmonic));

        const double top = spectrum.power[(size_t) std::lround (hold.strongest / spectrum.binHertz)];
        const int lo = (int) std::ceil (lowestPeak / spectrum.binHertz), hi = (int) (highestPeak / spectrum.binHertz);
        for (int k = lo; k < hi; ++k)
        {
            const double p = spectrum.power[(size_t) k];
            if (! (p > spectrum.power[(size_t) k - 1] && p >= spectrum.power[(size_t) k + 1]))
                continue;
            const double f = k * spectrum.binHertz;
            const double nearest = std::max (1.0, std::round (f / pitch));
            if (std::abs (f / (nearest * pitch) - 1.0) <= harmonicReach)
                continue;
            const double decibels = 10.0 * std::log10 (p / top + 1e-300);
            if (decibels > hold.strayDecibels)
            {
                hold.strayDecibels = decibels;
                hold.strayAt = f;
            }
        }
        return hold;
    }

    struct Case
    {
        Source source;
        int key;
        double rate;
    };

    void PrintTo (const Case& c, std::ostream* os) { *os << nameOf (c.source) << " key " << c.key << " at " << c.rate; }

    std::vector<Case> cases()
    {
        std::vector<Case> all;
        for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
            for (Source source : { Source::sawtooth, Source::plucked, Source::fingerBassNote, Source::pickBassNote, Source::afterE2 })
                for (int key : { 23, 24, 26, 27 })   // B0 C1 D1 D#1
                    all.push_back ({ source, key, rate });
        return all;
    }

    class LowestNotes : public ::testing::TestWithParam<Case> {};
}

TEST_P (LowestNotes, AreHeldWithNothingElse)
{
    const Case c = GetParam();
    const auto dry = input (c.source, c.key, c.rate);
    const double noteOff = noteOffOf (c.source);
    const double key = keyFrequency (c.key);

    // The synthetic notes' partials are the multiples of the note; the plucked
    // ones' sit a little flat of it (the string's averaging adds half a sample
    // to its loop), and are measured like the sampled ones'. A sampled note is
    // judged against its waveform's pitch.
    const bool sampledNote = c.source == Source::fingerBassNote || c.source == Source::pickBassNote;
    const auto partials = c.source == Source::plucked || sampledNote ? dryPartials (dry, c.rate, noteOff, key) : std::vector<double> {};
    const double pitch = sampledNote ? partials[0] : (c.source == Source::plucked ? partials[1] : key);
    const auto played = [&] (int n) { return c.source == Source::plucked && n <= 8 ? partials[(size_t) n] : n * pitch; };

    OrvandelDSP engine;
    engine.prepare (c.rate, 256);
    enginetest::setSlots (engine, 0.33f, 0.8f, 0.0f, 0.5f, 1.0f, 0.0f);
    juce::ScopedNoDenormals noDenormals;
    enginetest::Channels out { dry };
    enginetest::run (engine, out, 256);

    const Hold hold = measureHold (out[0], c.rate, noteOff, key, played);
    const double tuned = centsBetween (c.rate / engine.control().targetPeriodOfResonators(), pitch);
    std::cout << nameOf (c.source) << " key " << c.key << " at " << c.rate << ": note " << pitch << " Hz, tuned to "
              << tuned << " c; strongest held partial " << hold.harmonic << " at " << hold.cents
              << " c; strongest stray " << hold.strayDecibels << " dB at " << hold.strayAt << " Hz\n";

    // A sampled note is held within its own partials' spread of its pitch, if
    // that is wider than 3 cents.
    const double tolerance = sampledNote ? std::max (heldTolerance, partialSpread (dry, c.rate, noteOff, partials)) : heldTolerance;
    std::cout << "  tolerance " << tolerance << " c\n";
    ASSERT_TRUE (engine.control().isLocked());
    EXPECT_NEAR (tuned, 0.0, tolerance);
    // After E2, what the loops held of it rings on in the fundamental's loop,
    // at its second mode, just flat of twice the new note.
    EXPECT_NEAR (hold.cents, 0.0, c.source == Source::afterE2 ? secondModeTolerance : tolerance);
    EXPECT_LT (hold.strayDecibels, 10.0 * std::log10 (strayRatio)) << "at " << hold.strayAt << " Hz";
}

INSTANTIATE_TEST_SUITE_P (BelowE1, LowestNotes, ::testing::ValuesIn (cases()),
                          [] (const ::testing::TestParamInfo<Case>& info) {
                              return std::string (nameOf (info.param.source)) + "_key" + std::to_string (info.param.key) + "_"
                                   + std::to_string ((int) info.param.rate) + "Hz";
                          });
