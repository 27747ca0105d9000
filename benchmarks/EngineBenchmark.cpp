// Speed of the whole engine on a plucked-string phrase, the period tracker's
// share of it, and how often a held low note restarts the engine's note logic.
//
// BM_Engine/<channels>/<rate>/<block>/<mode>: processes the 8 s phrase per
// iteration with the phrase's knob settings and the lever at 0, 1 or 2. Counters: realtime_factor (phrase duration /
// the processing thread's processor time) and worst_block (the slowest block
// position's time as a fraction of the block's duration).
//
// BM_TrackerShare/<phrase>/<rate>: phrase 0 has every note inside the
// tracker's first lag range, phrase 1 is a bass line down to E1. Per
// iteration the engine processes the phrase (stereo, 512-frame blocks), and a
// lone tracker is fed the same mono sum twice: with its search below the
// first range, and without. Counters: tracker_share and tracker_share_before
// (each tracker's processor time over the engine's), growth (their ratio).
//
// BM_HeldSineOnsets/<rate>/<semitone>/<mended>: a held sine of amplitude 0.5
// for 4 s at 40 Hz times 2^(semitone / 12), mono, in 16-frame blocks; mended 1
// is the engine, 0 the reference engine as it was before notes below the
// tracker's first range were searched and octave flips ignored. Counters:
// frequency, onsets_per_s (the onsets after the first per second of the time
// that follows the first) and first_onset_s (when the first came, -1 if no
// detection was ever accepted).
//
// BM_HeldNote/<rate>/<centihertz>: a plucked note held for 4 s (B0, E2 or A5),
// stereo, 512-frame blocks, Alpha. Counter: realtime_factor.
//
// BM_HeldNoteFormChanges/<rate>/<hertz>/<lever>/<glow>: a held tone of
// harmonics 1 to 10 for 6 s, then 1 s of silence, mono, intensity 0.15,
// half-life 0.8, through the engine's arithmetic (the reference engine, which
// counts them). Counters: form_changes (how often a resonator loop changed
// between its plain and its centred form), ringing_frames (loop frames whose
// plain form would have rung by itself).

#include "OrvandelDSP.h"

#include "PluckedPhrase.h"
#include "ReferenceEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

namespace
{
    // The phrase's knobs, on the engine or the reference.
    template <typename Engine>
    void setPhraseParameters (Engine& engine, float mode = 1.0f)
    {
        engine.setParameter (slotIndex (OrvandelSlot::isotope), 0.33f);
        engine.setParameter (slotIndex (OrvandelSlot::halflife), 0.6f);
        engine.setParameter (slotIndex (OrvandelSlot::glow), 0.5f);
        engine.setParameter (slotIndex (OrvandelSlot::intensity), 0.6f);
        engine.setParameter (slotIndex (OrvandelSlot::mix), 0.5f);
        engine.setParameter (slotIndex (OrvandelSlot::mode), mode);
        engine.setParameter (slotIndex (OrvandelSlot::active), 1.0f);
    }

    double threadSeconds()
    {
        timespec t;
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
    }

    // Runs the two channels of `work` through the engine in numBlocks blocks
    // of blockSize; returns the thread's processor time.
    double processStereo (OrvandelDSP& engine, std::vector<std::vector<float>>& work, int numBlocks, int blockSize)
    {
        const double start = threadSeconds();
        for (int b = 0; b < numBlocks; ++b)
        {
            float* channels[2] = { work[0].data() + b * blockSize, work[1].data() + b * blockSize };
            juce::AudioBuffer<float> block (channels, 2, blockSize);
            engine.process (block);
        }
        return threadSeconds() - start;
    }

    void BM_Engine (benchmark::State& state)
    {
        const int numChannels = (int) state.range (0);
        const double sampleRate = (double) state.range (1);
        const int blockSize = (int) state.range (2);
        const float mode = (float) state.range (3);

        const auto phrase = PluckedPhrase::render (sampleRate);
        const int numBlocks = (int) phrase[0].size() / blockSize;
        const int length = numBlocks * blockSize;

        OrvandelDSP engine;
        std::vector<std::vector<float>> work ((size_t) numChannels, std::vector<float> ((size_t) length));
        std::vector<double> fastestBlock ((size_t) numBlocks, 1.0e9);
        juce::ScopedNoDenormals noDenormals;

        double totalSeconds = 0.0;
        long long iterations = 0;

        for (auto _ : state)
        {
            for (int c = 0; c < numChannels; ++c)
                std::copy_n (phrase[(size_t) c].data(), length, work[(size_t) c].data());
            engine.prepare (sampleRate, blockSize);
            setPhraseParameters (engine, mode);

            // The engine's own processor time (other programs on the machine do
            // not count), and each block's wall time.
            const double start = threadSeconds();

            for (int b = 0; b < numBlocks; ++b)
            {
                float* channels[2] = { work[0].data() + b * blockSize,
                                       numChannels > 1 ? work[1].data() + b * blockSize : nullptr };
                juce::AudioBuffer<float> block (channels, numChannels, blockSize);

                const auto before = std::chrono::steady_clock::now();
                engine.process (block);
                const auto after = std::chrono::steady_clock::now();
                fastestBlock[(size_t) b] = std::min (fastestBlock[(size_t) b], std::chrono::duration<double> (after - before).count());
            }

            const double seconds = threadSeconds() - start;
            benchmark::DoNotOptimize (work[0][0]);
            state.SetIterationTime (seconds);
            totalSeconds += seconds;
            ++iterations;
        }

        // The worst block: the slowest block position of the phrase, each
        // position at its fastest over the iterations (which strips out the
        // moments the machine was busy elsewhere).
        const double worstSeconds = *std::max_element (fastestBlock.begin(), fastestBlock.end());
        state.counters["realtime_factor"] = (double) length / sampleRate * (double) iterations / totalSeconds;
        state.counters["worst_block"] = worstSeconds / (blockSize / sampleRate);
    }

    void BM_TrackerShare (benchmark::State& state)
    {
        const bool lowPhrase = state.range (0) != 0;
        const double sampleRate = (double) state.range (1);
        constexpr int blockSize = 512;

        const auto phrase = PluckedPhrase::render (sampleRate, lowPhrase ? PluckedPhrase::lowNotes() : PluckedPhrase::inRangeNotes());
        const int numBlocks = (int) phrase[0].size() / blockSize;
        const int length = numBlocks * blockSize;
        std::vector<float> mono ((size_t) length);
        for (int n = 0; n < length; ++n)
            mono[(size_t) n] = (phrase[1][(size_t) n] + phrase[0][(size_t) n]) * 0.5f;

        OrvandelDSP engine;
        std::vector<std::vector<float>> work (2, std::vector<float> ((size_t) length));
        juce::ScopedNoDenormals noDenormals;
        double engineSeconds = 0.0, trackerSeconds = 0.0, beforeSeconds = 0.0;

        const auto timeTracker = [&] (bool searchBelowRange) {
            PeriodTracker tracker;
            tracker.prepare (sampleRate);
            tracker.searchBelowRange = searchBelowRange;
            const double start = threadSeconds();
            int analyses = 0;
            for (float s : mono)
                analyses += tracker.push (s) ? 1 : 0;
            benchmark::DoNotOptimize (analyses);
            benchmark::DoNotOptimize (tracker.period);
            return threadSeconds() - start;
        };

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                std::copy_n (phrase[(size_t) c].data(), length, work[(size_t) c].data());
            engine.prepare (sampleRate, blockSize);
            setPhraseParameters (engine);

            const double seconds = processStereo (engine, work, numBlocks, blockSize);
            benchmark::DoNotOptimize (work[0][0]);
            engineSeconds += seconds;
            state.SetIterationTime (seconds);

            trackerSeconds += timeTracker (true);
            beforeSeconds += timeTracker (false);
        }

        state.counters["tracker_share"] = trackerSeconds / engineSeconds;
        state.counters["tracker_share_before"] = beforeSeconds / engineSeconds;
        state.counters["growth"] = trackerSeconds / beforeSeconds;
    }

    // Feeds the sine in 16-frame blocks; an onset shows as the onset clock
    // running on by less than the block.
    template <typename ProcessBlock>
    void countOnsets (double sampleRate, double frequency, const double& onsetTime, ProcessBlock process,
                      double& onsetsPerSecond, double& firstOnsetSeconds)
    {
        constexpr int blockSize = 16;
        const int length = (int) (4.0 * sampleRate);
        float block[blockSize];
        int onsets = 0, firstOnset = -1;

        for (int start = 0; start < length; start += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
                block[i] = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * frequency * (start + i) / sampleRate));
            const double before = onsetTime;
            process (block, blockSize);
            if (onsetTime < before + (blockSize - 0.5) / sampleRate)
            {
                if (firstOnset < 0)
                    firstOnset = start;
                else
                    ++onsets;
            }
        }

        onsetsPerSecond = firstOnset < 0 ? 0.0 : onsets / ((length - firstOnset) / sampleRate);
        firstOnsetSeconds = firstOnset < 0 ? -1.0 : firstOnset / sampleRate;
    }

    void BM_HeldSineOnsets (benchmark::State& state)
    {
        const double sampleRate = (double) state.range (0);
        const double frequency = 40.0 * std::pow (2.0, (double) state.range (1) / 12.0);
        const bool mended = state.range (2) != 0;
        double onsetsPerSecond = 0.0, firstOnsetSeconds = -1.0;
        juce::ScopedNoDenormals noDenormals;

        for (auto _ : state)
        {
            if (mended)
            {
                OrvandelDSP engine;
                engine.prepare (sampleRate, 16);
                setPhraseParameters (engine);
                countOnsets (sampleRate, frequency, engine.chain().onsetClock(), [&] (float* data, int n) {
                    float* channels[1] = { data };
                    juce::AudioBuffer<float> buffer (channels, 1, n);
                    engine.process (buffer);
                }, onsetsPerSecond, firstOnsetSeconds);
            }
            else
            {
                ReferenceEngine engine;
                engine.mended = false;
                engine.prepare (sampleRate);
                setPhraseParameters (engine);
                countOnsets (sampleRate, frequency, engine.onsetTime, [&] (float* data, int n) {
                    float* channels[1] = { data };
                    engine.process (channels, 1, n);
                }, onsetsPerSecond, firstOnsetSeconds);
            }
        }

        state.counters["frequency"] = frequency;
        state.counters["onsets_per_s"] = onsetsPerSecond;
        state.counters["first_onset_s"] = firstOnsetSeconds;   // -1: the note was never accepted
    }
}

namespace
{
    void BM_HeldNoteFormChanges (benchmark::State& state)
    {
        const double sampleRate = (double) state.range (0), frequency = (double) state.range (1);
        const float lever = (float) state.range (2), glow = (float) state.range (3) / 100.0f;
        const int length = (int) (7.0 * sampleRate), toneLength = (int) (6.0 * sampleRate);
        std::vector<float> tone ((size_t) length, 0.0f);
        for (int n = 0; n < toneLength; ++n)
        {
            double v = 0.0;
            for (int k = 1; k <= 10; ++k)
                v += std::sin (juce::MathConstants<double>::twoPi * k * frequency * n / sampleRate) / k;
            tone[(size_t) n] = (float) (0.2 * v * std::exp (-n / sampleRate / 4.0) * std::min (1.0, (toneLength - n) / (0.02 * sampleRate)));
        }

        juce::ScopedNoDenormals noDenormals;
        long long changes = 0, ringing = 0;
        for (auto _ : state)
        {
            ReferenceEngine engine;
            engine.prepare (sampleRate);
            engine.setParameter (slotIndex (OrvandelSlot::isotope), 0.5f);
            engine.setParameter (slotIndex (OrvandelSlot::halflife), 0.8f);
            engine.setParameter (slotIndex (OrvandelSlot::glow), glow);
            engine.setParameter (slotIndex (OrvandelSlot::intensity), 0.15f);
            engine.setParameter (slotIndex (OrvandelSlot::mix), 1.0f);
            engine.setParameter (slotIndex (OrvandelSlot::mode), lever);
            engine.setParameter (slotIndex (OrvandelSlot::active), 1.0f);
            auto work = tone;
            for (int start = 0; start < length; start += 256)
            {
                float* channels[1] = { work.data() + start };
                engine.process (channels, 1, std::min (256, length - start));
            }
            changes = engine.formChanges;
            ringing = engine.ringingLoopFrames;
        }
        state.counters["form_changes"] = (double) changes;
        state.counters["ringing_frames"] = (double) ringing;
    }
}

namespace
{
    // A held plucked note in stereo through the engine, 512-frame blocks; the
    // held note's cost where the lower search runs on every other analysis.
    void BM_HeldNote (benchmark::State& state)
    {
        const double sampleRate = (double) state.range (0);
        const double frequency = (double) state.range (1) / 100.0;
        constexpr int blockSize = 512;
        constexpr double seconds = 4.0;

        const auto mix = renderPluckedNotes (sampleRate, { { 0.0, seconds, frequency, 0.5f } }, seconds, 11);
        const int numBlocks = (int) mix.size() / blockSize;
        const int length = numBlocks * blockSize;
        std::vector<std::vector<float>> work (2, std::vector<float> ((size_t) length));
        OrvandelDSP engine;
        juce::ScopedNoDenormals noDenormals;
        double totalSeconds = 0.0;
        long long iterations = 0;

        for (auto _ : state)
        {
            for (auto& channel : work)
                for (int n = 0; n < length; ++n)
                    channel[(size_t) n] = (float) mix[(size_t) n];
            engine.prepare (sampleRate, blockSize);
            setPhraseParameters (engine, 0.0f);

            const double elapsed = processStereo (engine, work, numBlocks, blockSize);
            benchmark::DoNotOptimize (work[0][0]);
            state.SetIterationTime (elapsed);
            totalSeconds += elapsed;
            ++iterations;
        }
        state.counters["realtime_factor"] = (double) length / sampleRate * (double) iterations / totalSeconds;
    }
}

BENCHMARK (BM_HeldNote)
    ->ArgNames ({ "rate", "centihertz" })
    ->ArgsProduct ({ { 48000, 192000 }, { 3087, 8241, 88000 } })   // B0, E2, A5
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->MinTime (2.0);

BENCHMARK (BM_HeldNoteFormChanges)
    ->ArgNames ({ "rate", "hertz", "lever", "glow" })
    ->ArgsProduct ({ { 48000, 96000 }, { 41, 55, 62, 82, 110 }, { 0, 2 }, { 50, 70, 90 } })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

BENCHMARK (BM_Engine)
    ->ArgNames ({ "channels", "rate", "block", "mode" })
    ->ArgsProduct ({ { 2, 1 }, { 44100, 48000 }, { 64, 512 }, { 0, 1, 2 } })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->MinTime (3.0);

BENCHMARK (BM_TrackerShare)
    ->ArgNames ({ "phrase", "rate" })
    ->ArgsProduct ({ { 0, 1 }, { 44100, 48000 } })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->MinTime (3.0);

BENCHMARK (BM_HeldSineOnsets)
    ->ArgNames ({ "rate", "semitone", "mended" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, benchmark::CreateDenseRange (0, 19, 1), { 0, 1 } })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
