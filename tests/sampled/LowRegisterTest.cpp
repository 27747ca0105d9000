// The low register as a player meets it: sampled guitars and a bass rendered
// at test time, and held sines over the lowest notes, through the engine.
// Each note must be tracked with one onset, and what the sustain holds after
// the note must be a harmonic of it (of the pitch the sampled note sounds at).
//
// The DISABLED_ tests measure the same on the engine as it was before notes
// below the tracker's first lag range were searched (the reference engine with
// that search and the octave rule off), for comparison; run them with
// --gtest_also_run_disabled_tests.

#include "EngineTestSupport.h"
#include "OrvandelDSP.h"
#include "ReferenceEngine.h"
#include "SampledInstrument.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
    constexpr double twoPi = 6.283185307179586;
    constexpr int blockSize = 16;
    constexpr int cleanGuitar = 27, fingerBass = 33;     // General MIDI programs, 0-based
    constexpr double tuningTolerance = 0.005;             // 0.5 %
    // The strongest peak of the sustain after a note: the loops' filters are
    // phase-compensated at each loop's own harmonic only, so a loop's second
    // mode sits about 0.6 % flat of twice its tuning, and it is often the
    // strongest (the guitar's second partial excites it most).
    constexpr double heldPeakTolerance = 0.01;
    constexpr int highestHarmonic = 6;
    constexpr double attackSeconds = 0.1;                 // one more onset allowed in a note's first 100 ms
    constexpr double gapSeconds = 0.7;                    // silence after each note: the sustain alone
    constexpr double peakFrom = 0.15, peakTo = 0.65;      // the stretch of each gap that is measured

    double keyFrequency (int key) { return 440.0 * std::pow (2.0, (key - 69) / 12.0); }

    // Knobs: endless sustain, no glow, wet only, on the engine or the reference.
    template <typename Engine>
    void setKnobs (Engine& engine) { enginetest::setSlots (engine, 0.33f, 0.98f, 0.0f, 0.6f, 1.0f, 1.0f); }

    struct Run
    {
        std::vector<float> wet;
        std::vector<double> onsets;   // seconds
        std::vector<float> tuning;    // per block: the frequency the resonators are tuned to, Hz
    };

    // Feeds the mono input through an engine in blocks of 16 frames and notes
    // the blocks in which the onset clock restarted.
    template <typename ProcessBlock>
    Run runBlocks (const std::vector<float>& input, double rate, const double& onsetTime, const float& smoothedPeriod,
                   ProcessBlock process)
    {
        Run run;
        run.wet = input;
        const double blockSeconds = blockSize / rate;
        for (int start = 0; start < (int) input.size(); start += blockSize)
        {
            const int n = std::min (blockSize, (int) input.size() - start);
            const double before = onsetTime;
            process (run.wet.data() + start, n);
            // Without an onset the clock ran on by n frames; with one it restarted inside the block.
            if (onsetTime < before + (n - 0.5) / rate)
                run.onsets.push_back ((start + n) / rate - std::min (onsetTime, blockSeconds));
            run.tuning.push_back ((float) (rate / smoothedPeriod));
        }
        return run;
    }

    Run runEngine (const std::vector<float>& input, double rate)
    {
        OrvandelDSP engine;
        engine.prepare (rate, blockSize);
        setKnobs (engine);
        juce::ScopedNoDenormals noDenormals;
        return runBlocks (input, rate, engine.chain().onsetClock(), engine.control().period(), [&] (float* data, int n) {
            float* channels[1] = { data };
            juce::AudioBuffer<float> buffer (channels, 1, n);
            engine.process (buffer);
        });
    }

    Run runBefore (const std::vector<float>& input, double rate)
    {
        ReferenceEngine engine;
        engine.mended = false;
        engine.prepare (rate);
        setKnobs (engine);
        juce::ScopedNoDenormals noDenormals;
        return runBlocks (input, rate, engine.onsetTime, engine.smoothedPeriod, [&] (float* data, int n) {
            float* channels[1] = { data };
            engine.process (channels, 1, n);
        });
    }

    // The frequency of the strongest spectral peak of x[from, to) between
    // 25 Hz and 2 kHz: a Hann-windowed spectrum, its largest bin, then the
    // window's transform searched around that bin to a small fraction of it.
    double strongestPeak (const std::vector<float>& x, double rate, double fromSeconds, double toSeconds)
    {
        const int from = (int) (fromSeconds * rate), to = std::min ((int) x.size(), (int) (toSeconds * rate));
        const int length = to - from;
        std::vector<double> windowed ((size_t) length);
        for (int n = 0; n < length; ++n)
            windowed[(size_t) n] = x[(size_t) (from + n)] * 0.5 * (1.0 - std::cos (twoPi * n / (length - 1)));

        const auto magnitude = [&] (double frequency) {
            const std::complex<double> step = std::polar (1.0, -twoPi * frequency / rate);
            std::complex<double> phasor = 1.0, sum = 0.0;
            for (double v : windowed)
            {
                sum += v * phasor;
                phasor *= step;
            }
            return std::abs (sum);
        };

        // The largest bin of a zero-padded transform, then a golden-section
        // search of the window's transform around it.
        size_t size = 1;
        while (size < 4 * (size_t) length)
            size *= 2;
        std::vector<std::complex<double>> spectrum (size);
        for (int n = 0; n < length; ++n)
            spectrum[(size_t) n] = windowed[(size_t) n];
        Spectrum::transform (spectrum);
        const double bin = rate / (double) size;
        double best = 25.0, bestMagnitude = -1.0;
        for (size_t k = (size_t) std::ceil (25.0 / bin); k <= (size_t) (2000.0 / bin) && k < size / 2; ++k)
        {
            if (std::abs (spectrum[k]) > bestMagnitude)
            {
                bestMagnitude = std::abs (spectrum[k]);
                best = (double) k * bin;
            }
        }
        double lo = best - bin, hi = best + bin;
        const double golden = 0.6180339887498949;
        for (int i = 0; i < 40; ++i)
        {
            const double a = hi - golden * (hi - lo), b = lo + golden * (hi - lo);
            if (magnitude (a) > magnitude (b))
                hi = b;
            else
                lo = a;
        }
        return 0.5 * (lo + hi);
    }

    // The harmonic number (1 to 6) the frequency lies on within the
    // tolerance, or 0.
    int harmonicOf (double frequency, double fundamental, double tolerance)
    {
        const int k = (int) std::lround (frequency / fundamental);
        if (k < 1 || k > highestHarmonic)
            return 0;
        return std::abs (frequency / (k * fundamental) - 1.0) <= tolerance ? k : 0;
    }

    struct Phrase
    {
        const char* name;
        int program;
        std::vector<int> keys;
        double noteSeconds;
        // Semitone steps may reach the next note in two detections under 4 %
        // apart each (the attack's first one lies between the notes): then the
        // resonators follow without an onset.
        bool semitoneSteps = false;
    };

    // Each note held, then silence in which the sustain rings on its own.
    std::vector<MidiNote> notesOf (const Phrase& phrase)
    {
        std::vector<MidiNote> notes;
        double t = 0.05;
        for (int key : phrase.keys)
        {
            notes.push_back ({ key, t, phrase.noteSeconds, 100 });
            t += phrase.noteSeconds + gapSeconds;
        }
        return notes;
    }

    struct NoteResult
    {
        int key;
        int onsetsEarly, onsetsHeld;   // in the first 100 ms after the first onset, and after that while held
        double firstOnset;             // seconds after note-on, -1 when none
        double pitch;                  // the note as the instrument sounds it, Hz
        double peak;                   // strongest peak after the note, Hz
        int harmonic;                  // 0: not a harmonic within 1 %
        double tuning;                 // what the resonators are tuned to after the note, Hz (their harmonic 1)
        int tuningHarmonic;            // 0: not a harmonic within 0.5 %
    };

    // The pitch the sampled note really sounds at (the samples are tuned a
    // few tenths of a percent off the tempered scale): its strongest partial
    // while held, divided by that partial's number.
    double soundingPitch (const std::vector<float>& input, double rate, const MidiNote& note)
    {
        const double partial = strongestPeak (input, rate, note.startSeconds + 0.1, note.startSeconds + note.lengthSeconds);
        const double number = std::max (1.0, std::round (partial / keyFrequency (note.key)));
        return partial / number;
    }

    std::vector<NoteResult> measure (const Phrase& phrase, const std::vector<float>& input, const Run& run, double rate)
    {
        std::vector<NoteResult> results;
        for (const auto& note : notesOf (phrase))
        {
            NoteResult r { note.key, 0, 0, -1.0, 0.0, 0.0, 0, 0.0, 0 };
            const double end = note.startSeconds + note.lengthSeconds;
            for (double t : run.onsets)
            {
                if (t < note.startSeconds || t >= end)
                    continue;
                if (r.firstOnset < 0.0)
                    r.firstOnset = t - note.startSeconds;
                if (t - note.startSeconds <= r.firstOnset + attackSeconds)
                    ++r.onsetsEarly;
                else
                    ++r.onsetsHeld;
            }
            r.pitch = soundingPitch (input, rate, note);
            r.peak = strongestPeak (run.wet, rate, end + peakFrom, end + peakTo);
            r.harmonic = harmonicOf (r.peak, r.pitch, heldPeakTolerance);

            // The tuning in the middle of the measured stretch.
            const size_t block = (size_t) ((end + 0.5 * (peakFrom + peakTo)) * rate / blockSize);
            r.tuning = run.tuning[std::min (block, run.tuning.size() - 1)];
            r.tuningHarmonic = harmonicOf (r.tuning, r.pitch, tuningTolerance);
            results.push_back (r);
        }
        return results;
    }

    std::string describe (const std::vector<NoteResult>& results)
    {
        std::string text;
        char line[256];
        for (const auto& r : results)
        {
            std::snprintf (line, sizeof line, "  key %d (%.2f Hz, sounding %.2f Hz): onsets %d+%d, first after %.3f s; tuned to %.2f Hz (%+.2f %%); held peak %.2f Hz = %s (%+.2f %%)\n",
                           r.key, keyFrequency (r.key), r.pitch, r.onsetsEarly, r.onsetsHeld, r.firstOnset,
                           r.tuning, 100.0 * (r.tuning / (std::max (1.0, std::round (r.tuning / r.pitch)) * r.pitch) - 1.0), r.peak,
                           r.harmonic > 0 ? ("harmonic " + std::to_string (r.harmonic)).c_str() : "no harmonic",
                           100.0 * (r.peak / (std::max (1.0, std::round (r.peak / r.pitch)) * r.pitch) - 1.0));
            text += line;
        }
        return text;
    }

    const Phrase phrases[] = {
        { "CleanGuitarScanB1toA2", cleanGuitar, { 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45 }, 0.9, true },
        { "DropDRiffWithHeldD2", cleanGuitar, { 38, 43, 41, 38, 50, 38 }, 1.2 },
        { "FingerBassE1A1", fingerBass, { 28, 33, 28 }, 1.5 },
        { "FingerBassE2toG2HeldOctaveFlips", fingerBass, { 40, 41, 42, 43 }, 1.5, true },
        { "GuitarE2ThenE3", cleanGuitar, { 40, 52 }, 0.9 },
    };
    const double rates[] = { 44100.0, 48000.0, 96000.0 };

    struct Case
    {
        const Phrase* phrase;
        double rate;
    };

    std::vector<Case> allCases()
    {
        std::vector<Case> cases;
        for (const auto& phrase : phrases)
            for (double rate : rates)
                cases.push_back ({ &phrase, rate });
        return cases;
    }

    std::string caseName (const ::testing::TestParamInfo<Case>& info)
    {
        return std::string (info.param.phrase->name) + "At" + std::to_string ((int) info.param.rate);
    }

    class SampledInstrumentPhrases : public ::testing::TestWithParam<Case> {};
}

TEST_P (SampledInstrumentPhrases, EveryNoteHasOneOnsetAndIsSustainedAtAHarmonic)
{
    const auto& c = GetParam();
    const auto input = renderSampledInstrument (c.phrase->program, notesOf (*c.phrase), c.rate, gapSeconds);
    const auto results = measure (*c.phrase, input, runEngine (input, c.rate), c.rate);
    const auto report = describe (results);
    std::printf ("%s at %.0f Hz\n%s", c.phrase->name, c.rate, report.c_str());

    for (const auto& r : results)
    {
        SCOPED_TRACE (testing::Message() << "key " << r.key);
        if (! c.phrase->semitoneSteps)
        {
            EXPECT_GE (r.firstOnset, 0.0) << "no onset";
        }
        EXPECT_LE (r.onsetsEarly, 2);
        EXPECT_EQ (r.onsetsHeld, 0);
        // The resonators ring at harmonics of the note (an octave-high lock
        // puts them on harmonics 2, 4, 6 and 8), and so does what is heard.
        EXPECT_GT (r.tuningHarmonic, 0) << "resonators tuned to " << r.tuning << " Hz";
        EXPECT_GT (r.harmonic, 0) << "held peak " << r.peak << " Hz";
    }
}

TEST_P (SampledInstrumentPhrases, DISABLED_BeforeTheLowerSearch)
{
    const auto& c = GetParam();
    const auto input = renderSampledInstrument (c.phrase->program, notesOf (*c.phrase), c.rate, gapSeconds);
    const auto results = measure (*c.phrase, input, runBefore (input, c.rate), c.rate);
    std::printf ("BEFORE %s at %.0f Hz\n%s", c.phrase->name, c.rate, describe (results).c_str());
}

INSTANTIATE_TEST_SUITE_P (LowRegister, SampledInstrumentPhrases, ::testing::ValuesIn (allCases()), caseName);

//==============================================================================
namespace
{
    // Held sines from 40 Hz up a semitone at a time to 120 Hz, amplitude 0.5,
    // 1.5 s each from a fresh engine: the onsets after the first, per second.
    template <typename RunFunction>
    std::vector<double> heldSineChatter (double rate, RunFunction runOne, std::vector<double>& firstOnsets)
    {
        std::vector<double> chatter;
        for (int semitone = 0; semitone <= 19; ++semitone)
        {
            const double frequency = 40.0 * std::pow (2.0, semitone / 12.0);
            std::vector<float> input ((size_t) (1.5 * rate));
            for (size_t n = 0; n < input.size(); ++n)
                input[n] = (float) (0.5 * std::sin (twoPi * frequency * (double) n / rate));
            const Run run = runOne (input, rate);
            firstOnsets.push_back (run.onsets.empty() ? -1.0 : run.onsets.front());
            const double heldSeconds = run.onsets.empty() ? 1.0 : 1.5 - run.onsets.front();
            chatter.push_back (run.onsets.empty() ? 0.0 : (double) (run.onsets.size() - 1) / heldSeconds);
        }
        return chatter;
    }

    class HeldSines : public ::testing::TestWithParam<double> {};
}

TEST_P (HeldSines, From40To120HzAreTrackedWithoutChatter)
{
    const double rate = GetParam();
    std::vector<double> firstOnsets;
    const auto chatter = heldSineChatter (rate, runEngine, firstOnsets);
    for (size_t i = 0; i < chatter.size(); ++i)
    {
        const double frequency = 40.0 * std::pow (2.0, (double) i / 12.0);
        SCOPED_TRACE (testing::Message() << frequency << " Hz at " << rate << " Hz");
        EXPECT_GE (firstOnsets[i], 0.0) << "never tracked";
        EXPECT_LT (firstOnsets[i], 0.1);
        EXPECT_EQ (chatter[i], 0.0);
    }
}

TEST_P (HeldSines, DISABLED_BeforeTheLowerSearch)
{
    const double rate = GetParam();
    std::vector<double> firstOnsets;
    const auto chatter = heldSineChatter (rate, runBefore, firstOnsets);
    std::printf ("BEFORE held sines at %.0f Hz, onsets per second after the first (first onset s):\n", rate);
    for (size_t i = 0; i < chatter.size(); ++i)
        std::printf ("  %6.1f Hz: %5.1f (%.3f)\n", 40.0 * std::pow (2.0, (double) i / 12.0), chatter[i], firstOnsets[i]);
}

INSTANTIATE_TEST_SUITE_P (LowRegister, HeldSines, ::testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const ::testing::TestParamInfo<double>& rateInfo) { return "At" + std::to_string ((int) rateInfo.param); });
