// Cost of the period tracker's analysis: the difference function as the plain
// loop, as the fastest path the processor has (AVX2 or SSE2) and as the SSE2
// path (all bit-identical), the whole analysis on a note inside the first lag
// range and on one below it (where the lower search runs too), and one second
// of input at 48 kHz.

#include "PeriodTracker.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
    // A plucked-string-like frame: a few harmonics plus a little noise.
    void fillFrame (float* frame, int length)
    {
        std::mt19937 random (1);
        std::uniform_real_distribution<float> noise (-0.01f, 0.01f);
        for (int n = 0; n < length; ++n)
        {
            const double phase = 6.283185307179586 * (double) n / 109.1;
            frame[n] = (float) (0.5 * std::sin (phase) + 0.2 * std::sin (2.0 * phase) + 0.1 * std::sin (3.0 * phase)) + noise (random);
        }
    }

    constexpr int squaredDifferences = PeriodTracker::maxLag * PeriodTracker::window;

    void differenceFunction (benchmark::State& state, void (*function) (const float*, float*))
    {
        float frame[PeriodTracker::frameSize];
        float d[PeriodTracker::maxLag];
        fillFrame (frame, PeriodTracker::frameSize);

        for (auto _ : state)
        {
            benchmark::DoNotOptimize (frame);
            function (frame, d);
            benchmark::DoNotOptimize (d);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed (state.iterations() * squaredDifferences);
    }

    void DifferenceFunctionPlain (benchmark::State& state) { differenceFunction (state, &PeriodTracker::differenceFunctionPlain); }
    void DifferenceFunctionFast (benchmark::State& state) { differenceFunction (state, &PeriodTracker::differenceFunctionFast); }
    void DifferenceFunctionSse2 (benchmark::State& state) { differenceFunction (state, &PeriodTracker::differenceFunctionSse2); }

    void Analysis (benchmark::State& state)
    {
        PeriodTracker tracker;
        tracker.prepare (48000.0);
        fillFrame (tracker.history, PeriodTracker::historySize);

        for (auto _ : state)
        {
            tracker.analyse();
            benchmark::DoNotOptimize (tracker.period);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed (state.iterations() * squaredDifferences);
    }

    void AnalysisBelowTheRange (benchmark::State& state)
    {
        // A 50 Hz string-like note at 48 kHz: 480 decimated entries per period.
        PeriodTracker tracker;
        tracker.prepare (48000.0);
        for (int n = 0; n < PeriodTracker::historySize; ++n)
        {
            const double phase = 6.283185307179586 * (double) n / 480.0;
            tracker.history[n] = (float) (0.5 * std::sin (phase) + 0.3 * std::sin (2.0 * phase) + 0.1 * std::sin (3.0 * phase));
        }

        for (auto _ : state)
        {
            tracker.analyse();
            benchmark::DoNotOptimize (tracker.period);
            benchmark::ClobberMemory();
        }
    }

    void PushOneSecondAt48kHz (benchmark::State& state)
    {
        float input[48000];
        fillFrame (input, 48000);
        PeriodTracker tracker;
        tracker.prepare (48000.0);

        for (auto _ : state)
        {
            int analyses = 0;
            for (float s : input)
                analyses += tracker.push (s) ? 1 : 0;
            benchmark::DoNotOptimize (analyses);
        }
        state.SetItemsProcessed (state.iterations() * 48000);
    }
}

BENCHMARK (DifferenceFunctionPlain);
BENCHMARK (DifferenceFunctionFast);
BENCHMARK (DifferenceFunctionSse2);
BENCHMARK (Analysis);
BENCHMARK (AnalysisBelowTheRange);
BENCHMARK (PushOneSecondAt48kHz)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
