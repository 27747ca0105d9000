// Speed of the whole engine on a plucked-string phrase, and how often a held
// low note restarts the engine's note logic.
//
// BM_Engine/<channels>/<rate>/<block>: processes the 8 s phrase per iteration,
// timing each process() call alone. Counters: realtime_factor (phrase
// duration / processing time) and worst_block (the slowest single block's
// time as a fraction of the block's duration).
//
// BM_HeldSineOnsets/<rate>/<centihertz>: a held sine of amplitude 0.5 for 10 s,
// mono; counter onsets_per_s counts the onsets after the first per second of
// the time that follows the first.

#include "OrvandelDSP.h"

#include "../tests/engine/PluckedPhrase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{
    void setPhraseParameters (OrvandelDSP& engine)
    {
        const float values[] = { 0.33f, 0.6f, 0.5f, 0.6f, 0.5f, 1.0f, 1.0f };
        for (int slot = 0; slot < 7; ++slot)
            engine.setParameter (slot, values[slot]);
    }

    void BM_Engine (benchmark::State& state)
    {
        const int numChannels = (int) state.range (0);
        const double sampleRate = (double) state.range (1);
        const int blockSize = (int) state.range (2);

        const auto phrase = PluckedPhrase::render (sampleRate);
        const int length = (int) phrase[0].size();

        OrvandelDSP engine;
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::ScopedNoDenormals noDenormals;

        double totalSeconds = 0.0, worstFraction = 0.0;
        long long iterations = 0;

        for (auto _ : state)
        {
            engine.prepare (sampleRate, blockSize);
            setPhraseParameters (engine);
            double seconds = 0.0;

            for (int start = 0; start + blockSize <= length; start += blockSize)
            {
                for (int c = 0; c < numChannels; ++c)
                    std::copy_n (phrase[(size_t) c].data() + start, blockSize, buffer.getWritePointer (c));

                const auto before = std::chrono::steady_clock::now();
                engine.process (buffer);
                const auto after = std::chrono::steady_clock::now();

                const double elapsed = std::chrono::duration<double> (after - before).count();
                seconds += elapsed;
                worstFraction = std::max (worstFraction, elapsed / (blockSize / sampleRate));
            }

            benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
            state.SetIterationTime (seconds);
            totalSeconds += seconds;
            ++iterations;
        }

        const double audioSeconds = (double) ((length / blockSize) * blockSize) / sampleRate;
        state.counters["realtime_factor"] = audioSeconds * (double) iterations / totalSeconds;
        state.counters["worst_block"] = worstFraction;
    }

    void BM_HeldSineOnsets (benchmark::State& state)
    {
        const double sampleRate = (double) state.range (0);
        const double frequency = (double) state.range (1) / 100.0;
        const int length = (int) (10.0 * sampleRate);

        double onsetsPerSecond = 0.0;

        for (auto _ : state)
        {
            OrvandelDSP engine;
            engine.prepare (sampleRate, 1);
            setPhraseParameters (engine);
            juce::ScopedNoDenormals noDenormals;

            // One-sample blocks: a frame with an onset leaves the onset clock
            // at exactly one sample period (0 + 1 / rate).
            juce::AudioBuffer<float> buffer (1, 1);
            int onsets = 0, firstOnset = -1;

            for (int n = 0; n < length; ++n)
            {
                buffer.setSample (0, 0, (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * frequency * n / sampleRate)));
                engine.process (buffer);

                if (engine.locked && engine.onsetTime == engine.block.invSampleRate && engine.onsetCountdown > 0)
                {
                    if (firstOnset < 0)
                        firstOnset = n;
                    else
                        ++onsets;
                }
            }

            onsetsPerSecond = firstOnset < 0 ? 0.0 : onsets / ((length - firstOnset) / sampleRate);
        }

        state.counters["onsets_per_s"] = onsetsPerSecond;
    }
}

BENCHMARK (BM_Engine)
    ->ArgNames ({ "channels", "rate", "block" })
    ->ArgsProduct ({ { 2, 1 }, { 44100, 48000 }, { 64, 512 } })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->MinTime (2.0);

BENCHMARK (BM_HeldSineOnsets)
    ->ArgNames ({ "rate", "centihertz" })
    ->ArgsProduct ({ { 44100, 48000 }, { 7000, 7600, 8240, 9000 } })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
