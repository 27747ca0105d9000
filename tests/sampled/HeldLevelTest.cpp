// How long a note is held, at every pitch a guitar or a bass plays: a plucked
// note from B0 to A5, 1.5 s long, then silence, through the pedal (Alpha,
// isotope 0.33, glow 0, intensity 0.5, wet only). The held sound must fall at
// the rate the HALF-LIFE knob gives (6.02 dB per half-life) over the first
// 10 s after the note, whatever the note; at Endless it must stay within 3 dB
// of its level for a minute.

#include "EngineTestSupport.h"
#include "EngineConstants.h"
#include "OrvandelDSP.h"
#include "PluckedString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

namespace
{
    constexpr double noteSeconds = 1.5;
    constexpr float noteAmplitude = 0.25f;
    constexpr double windowSeconds = 0.5;
    constexpr double fallFrom = 0.5, fallTo = 10.0;        // seconds after the note: where the fall is measured
    constexpr double fallTolerance = 0.4;                  // dB per second
    constexpr double endlessFrom = 1.0, endlessTo = 60.0;  // seconds after the note
    constexpr double endlessTolerance = 3.0;               // dB
    constexpr float endlessKnobs[] = { 0.975f, 1.0f };   // just inside the endless range, and its top

    struct Note
    {
        const char* name;
        double frequency;
    };

    const Note notes[] = { { "B0", 30.868 }, { "E1", 41.203 }, { "E2", 82.407 }, { "E3", 164.814 },
                           { "E4", 329.628 }, { "A4", 440.0 }, { "E5", 659.255 }, { "A5", 880.0 } };

    // The pluck through the pedal at the given HALF-LIFE knob, followed by
    // `afterSeconds` of silence; mono.
    std::vector<float> heldAfterPluck (double frequency, double rate, float halflife, double afterSeconds)
    {
        auto x = renderPluck (rate, frequency, noteAmplitude, noteSeconds, noteSeconds + afterSeconds);
        OrvandelDSP engine;
        engine.prepare (rate, 512);
        enginetest::setSlots (engine, 0.33f, halflife, 0.0f, 0.5f, 1.0f, 0.0f);
        juce::ScopedNoDenormals noDenormals;
        enginetest::Channels channels { std::move (x) };
        enginetest::run (engine, channels, 512);
        return std::move (channels[0]);
    }

    // RMS in dBFS of windowSeconds starting `from` seconds after the note.
    double levelAfterNote (const std::vector<float>& x, double rate, double from)
    {
        const int start = (int) ((noteSeconds + from) * rate), length = (int) (windowSeconds * rate);
        double sum = 0.0;
        for (int n = start; n < start + length && n < (int) x.size(); ++n)
            sum += (double) x[(size_t) n] * x[(size_t) n];
        return 10.0 * std::log10 (sum / length + 1e-300);
    }

    // The least-squares slope of the window levels between fallFrom and fallTo, dB/s.
    double fallRate (const std::vector<float>& x, double rate)
    {
        double st = 0.0, sl = 0.0, stt = 0.0, stl = 0.0;
        int count = 0;
        for (double t = fallFrom; t + windowSeconds <= fallTo + 1e-9; t += windowSeconds)
        {
            const double l = levelAfterNote (x, rate, t), centre = t + 0.5 * windowSeconds;
            st += centre;
            sl += l;
            stt += centre * centre;
            stl += centre * l;
            ++count;
        }
        return -(count * stl - st * sl) / (count * stt - st * st);
    }

    struct Case
    {
        Note note;
        double rate;
    };

    void PrintTo (const Case& c, std::ostream* os) { *os << c.note.name << " at " << c.rate; }

    std::vector<Case> cases()
    {
        std::vector<Case> all;
        for (double rate : { 48000.0, 96000.0 })
            for (const auto& note : notes)
                all.push_back ({ note, rate });
        return all;
    }

    class HeldLevel : public ::testing::TestWithParam<Case> {};
}

TEST_P (HeldLevel, FallsAtTheKnobsHalfLife)
{
    const Case c = GetParam();
    for (float knob : { 0.3f, 0.6f, 0.8f })
    {
        const double expected = 20.0 * std::log10 (2.0) / engine::halfLifeSeconds (knob);
        const auto held = heldAfterPluck (c.note.frequency, c.rate, knob, fallTo + 0.5);
        const double measured = fallRate (held, c.rate);
        std::cout << c.note.name << " at " << c.rate << ", half-life knob " << knob << ": falls " << measured
                  << " dB/s (knob: " << expected << "), " << levelAfterNote (held, c.rate, fallFrom) << " dBFS after 0.5 s\n";
        EXPECT_NEAR (measured, expected, fallTolerance) << "knob " << knob;
    }
}

TEST_P (HeldLevel, StaysAtEndless)
{
    const Case c = GetParam();
    for (float knob : endlessKnobs)
    {
        const auto held = heldAfterPluck (c.note.frequency, c.rate, knob, endlessTo + windowSeconds);
        const double start = levelAfterNote (held, c.rate, endlessFrom);
        double lowest = start, highest = start;
        for (double t = endlessFrom; t <= endlessTo + 1e-9; t += windowSeconds)
        {
            const double l = levelAfterNote (held, c.rate, t);
            lowest = std::min (lowest, l);
            highest = std::max (highest, l);
        }
        std::cout << c.note.name << " at " << c.rate << ", half-life knob " << knob << " (Endless): " << start
                  << " dBFS 1 s after the note, " << levelAfterNote (held, c.rate, 10.0) << " after 10 s, "
                  << levelAfterNote (held, c.rate, endlessTo) << " after 60 s; lowest " << lowest << ", highest " << highest << "\n";
        EXPECT_GE (lowest, start - endlessTolerance) << "knob " << knob;
        EXPECT_LE (highest, start + endlessTolerance) << "knob " << knob;
    }
}

INSTANTIATE_TEST_SUITE_P (Plucked, HeldLevel, ::testing::ValuesIn (cases()),
                          [] (const ::testing::TestParamInfo<Case>& info) {
                              return std::string (info.param.note.name) + "_" + std::to_string ((int) info.param.rate) + "Hz";
                          });
