// Speed of the whole engine on a plucked-string phrase, and how often a held
// low note restarts the engine's note logic.
//
// BM_Engine/<channels>/<rate>/<block>/<lever>: processes the 8 s phrase per
// iteration with the phrase's knob settings and the lever at 0, 1 or 2. Counters: realtime_factor (phrase duration /
// the processing thread's processor time) and worst_block (the slowest block
// position's time as a fraction of the block's duration).
//
// BM_HeldSineOnsets/<rate>/<centihertz>: a held sine of amplitude 0.5 for 10 s,
// mono; counter onsets_per_s counts the onsets after the first per second of
// the time that follows the first, first_onset_s is when the first came (-1 if
// no detection was ever accepted).

#include "OrvandelDSP.h"

#include "PluckedPhrase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

namespace
{
    void setPhraseParameters (OrvandelDSP& engine, float mode = 1.0f)
    {
        engine.setParameter (OrvandelSlot::isotope, 0.33f);
        engine.setParameter (OrvandelSlot::halflife, 0.6f);
        engine.setParameter (OrvandelSlot::glow, 0.5f);
        engine.setParameter (OrvandelSlot::intensity, 0.6f);
        engine.setParameter (OrvandelSlot::mix, 0.5f);
        engine.setParameter (OrvandelSlot::mode, mode);
        engine.setParameter (OrvandelSlot::active, 1.0f);
    }

    double threadSeconds()
    {
        timespec t;
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
    }

    void BM_Engine (benchmark::State& state)
    {
        const int numChannels = (int) state.range (0);
        const double sampleRate = (double) state.range (1);
        const int blockSize = (int) state.range (2);
        const float lever = (float) state.range (3);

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
            setPhraseParameters (engine, lever);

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

    void BM_HeldSineOnsets (benchmark::State& state)
    {
        const double sampleRate = (double) state.range (0);
        const double frequency = (double) state.range (1) / 100.0;
        const int length = (int) (10.0 * sampleRate);

        double onsetsPerSecond = 0.0, firstOnsetSeconds = -1.0;

        for (auto _ : state)
        {
            OrvandelDSP engine;
            engine.prepare (sampleRate, 1);
            setPhraseParameters (engine);
            juce::ScopedNoDenormals noDenormals;

            // One-sample blocks: the last frame of each says whether it was an onset.
            juce::AudioBuffer<float> buffer (1, 1);
            int onsets = 0, firstOnset = -1;

            for (int n = 0; n < length; ++n)
            {
                buffer.setSample (0, 0, (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * frequency * n / sampleRate)));
                engine.process (buffer);

                if (engine.lastFrame().onset)
                {
                    if (firstOnset < 0)
                        firstOnset = n;
                    else
                        ++onsets;
                }
            }

            onsetsPerSecond = firstOnset < 0 ? 0.0 : onsets / ((length - firstOnset) / sampleRate);
            firstOnsetSeconds = firstOnset < 0 ? -1.0 : firstOnset / sampleRate;
        }

        state.counters["onsets_per_s"] = onsetsPerSecond;
        state.counters["first_onset_s"] = firstOnsetSeconds;   // -1: the note was never accepted
    }
}

BENCHMARK (BM_Engine)
    ->ArgNames ({ "channels", "rate", "block", "lever" })
    ->ArgsProduct ({ { 2, 1 }, { 44100, 48000 }, { 64, 512 }, { 0, 1, 2 } })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->MinTime (3.0);

BENCHMARK (BM_HeldSineOnsets)
    ->ArgNames ({ "rate", "centihertz" })
    ->ArgsProduct ({ { 44100, 48000 }, { 7000, 7600, 8240, 9000 } })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
