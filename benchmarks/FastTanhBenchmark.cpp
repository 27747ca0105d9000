// Cost per value of FastTanh's paths next to the C library's tanhf, on 1024
// values spread like the engine's feedback and output (|x| < 3, the range
// that takes the full evaluation), and one frame's ten values of a stereo engine.
// per_value is the figure to compare.

#include "FastTanh.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    constexpr int valueCount = 1024;

    std::vector<float> audioRangeValues()
    {
        std::mt19937 random (3);
        std::uniform_real_distribution<float> spread (-3.0f, 3.0f);
        std::vector<float> values (valueCount);
        for (auto& v : values)
            v = spread (random);
        return values;
    }

    void reportPerValue (benchmark::State& state, int valuesPerIteration)
    {
        // The inverted rate: seconds (printed as ns) per value.
        state.counters["per_value"] = benchmark::Counter (valuesPerIteration,
            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    template <class Body>
    void overValues (benchmark::State& state, Body body)
    {
        const auto in = audioRangeValues();
        std::vector<float> out (valueCount);
        for (auto _ : state)
        {
            benchmark::DoNotOptimize (in.data());
            body (in.data(), out.data(), valueCount);
            benchmark::ClobberMemory();
        }
        reportPerValue (state, valueCount);
    }

    void library (benchmark::State& state)
    {
        overValues (state, [] (const float* in, float* out, int n) { for (int i = 0; i < n; ++i) out[i] = tanhf (in[i]); });
    }

    void single (benchmark::State& state)
    {
        overValues (state, [] (const float* in, float* out, int n) { for (int i = 0; i < n; ++i) out[i] = FastTanh::single (in[i]); });
    }

    void sse2 (benchmark::State& state)
    {
        overValues (state, FastTanh::applySse2);
    }

    void avx2 (benchmark::State& state)
    {
        if (! FastTanh::hasAvx2())
        {
            state.SkipWithError ("no AVX2 on this processor");
            return;
        }
        overValues (state, FastTanh::applyAvx2);
    }

    // The engine's call for the resonator loops: four stereo frames' loop
    // inputs (eight a frame) at a time.
    void fourStereoLoopFrames (benchmark::State& state)
    {
        constexpr int perFrame = 32, frames = valueCount / perFrame;
        const auto in = audioRangeValues();
        std::vector<float> out (valueCount);
        for (auto _ : state)
        {
            benchmark::DoNotOptimize (in.data());
            for (int f = 0; f < frames; ++f)
                FastTanh::apply (in.data() + f * perFrame, out.data() + f * perFrame, perFrame);
            benchmark::ClobberMemory();
        }
        reportPerValue (state, frames * perFrame);
    }
}

BENCHMARK (library);
BENCHMARK (single);
BENCHMARK (sse2);
BENCHMARK (avx2);
BENCHMARK (fourStereoLoopFrames);

BENCHMARK_MAIN();
