// What a block costs while a loud note rings and during the 30 s of digital
// silence after it. As the note dies away, the envelopes, filter states and
// resonator loops decay toward zero; without flush-to-zero they would spend
// the silence in subnormal numbers, which many processors handle far more
// slowly. processBlock flushes them for the whole call.
//
// BM_NoteThenSilence/<halflife x 1000>: the whole plug-in (processBlock), a
// 2 s plucked note at 0.9 then 30 s of zeros, stereo, 48 kHz, 512-sample
// blocks. Counters, in microseconds of thread CPU time per block: note_us, silence_us (all 30 s),
// late_silence_us (the last 10 s, where the decaying states are smallest),
// and the ratios silence_ratio = silence_us / note_us and late_ratio.
//
// BM_EngineWithoutFlushToZero/<halflife x 1000>: the same through the engine
// alone with the floating-point unit left as the thread had it, to show what
// the processor's guard is worth on this machine.

#include "OrvandelDefinition.h"
#include "OrvandelParameterSlot.h"
#include "PedalPluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512, channels = 2;
    constexpr double noteSeconds = 2.0, silenceSeconds = 30.0, lateSeconds = 10.0;

    std::vector<float> loudNote()
    {
        // A plucked string (noise in a damped, averaged delay loop) at 110 Hz.
        const int length = (int) (noteSeconds * sampleRate);
        const int loopLength = (int) (sampleRate / 110.0);
        std::vector<float> loop ((size_t) loopLength), out ((size_t) length);
        std::uint32_t seed = 12345;
        for (auto& v : loop)
        {
            seed = seed * 1664525u + 1013904223u;
            v = ((float) (seed >> 8) / 16777216.0f * 2.0f - 1.0f) * 0.9f;
        }

        float previous = 0.0f;
        for (int i = 0; i < length; ++i)
        {
            auto& v = loop[(size_t) (i % loopLength)];
            out[(size_t) i] = v;
            const float current = v;
            v = 0.5f * (v + previous) * 0.9995f;
            previous = current;
        }
        return out;
    }

    // CPU time of this thread: on a shared machine, time spent waiting for
    // a core would swamp the difference this benchmark looks for.
    double threadSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }

    struct Times
    {
        double note = 0.0, silence = 0.0, late = 0.0;
        int noteBlocks = 0, silenceBlocks = 0, lateBlocks = 0;
    };

    // Runs the scenario, timing each block through process (buffer).
    template <typename Process>
    Times runScenario (Process&& process)
    {
        static const auto note = loudNote();
        juce::AudioBuffer<float> buffer (channels, blockSize);
        Times t;

        const int noteBlocks = (int) (noteSeconds * sampleRate) / blockSize;
        const int silenceBlocks = (int) (silenceSeconds * sampleRate) / blockSize;
        const int lateFrom = silenceBlocks - (int) (lateSeconds * sampleRate) / blockSize;

        for (int b = 0; b < noteBlocks + silenceBlocks; ++b)
        {
            if (b < noteBlocks)
                for (int c = 0; c < channels; ++c)
                    std::copy_n (note.data() + b * blockSize, blockSize, buffer.getWritePointer (c));
            else
                buffer.clear();

            const double before = threadSeconds();
            process (buffer);
            const double elapsed = threadSeconds() - before;
            benchmark::DoNotOptimize (buffer.getReadPointer (0)[blockSize - 1]);

            if (b < noteBlocks)
            {
                t.note += elapsed;
                ++t.noteBlocks;
            }
            else
            {
                t.silence += elapsed;
                ++t.silenceBlocks;
                if (b - noteBlocks >= lateFrom)
                {
                    t.late += elapsed;
                    ++t.lateBlocks;
                }
            }
        }
        return t;
    }

    void report (benchmark::State& state, const Times& sum)
    {
        const double note = sum.note / sum.noteBlocks * 1.0e6;
        const double silence = sum.silence / sum.silenceBlocks * 1.0e6;
        const double late = sum.late / sum.lateBlocks * 1.0e6;
        state.counters["note_us"] = note;
        state.counters["silence_us"] = silence;
        state.counters["late_silence_us"] = late;
        state.counters["silence_ratio"] = silence / note;
        state.counters["late_ratio"] = late / note;
    }

    void setKnobs (const std::function<void (int, float)>& set, float halflife)
    {
        // Raw values.
        set (slotIndex (OrvandelSlot::isotope), 0.5f);
        set (slotIndex (OrvandelSlot::halflife), halflife);
        set (slotIndex (OrvandelSlot::glow), 1.0f);
        set (slotIndex (OrvandelSlot::intensity), 1.0f);
        set (slotIndex (OrvandelSlot::mix), 1.0f);
        set (slotIndex (OrvandelSlot::mode), 2.0f);
        set (slotIndex (OrvandelSlot::active), 1.0f);
    }

    void BM_NoteThenSilence (benchmark::State& state)
    {
        const float halflife = (float) state.range (0) / 1000.0f;
        Times sum;

        for (auto _ : state)
        {
            PedalPluginProcessor processor (makeOrvandelDefinition());
            auto& parameters = processor.getParameters();
            setKnobs ([&] (int slot, float raw)
            {
                auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[slot]);
                p->setValueNotifyingHost (p->convertTo0to1 (raw));
            }, halflife);
            processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor.prepareToPlay (sampleRate, blockSize);

            juce::MidiBuffer midi;
            const auto t = runScenario ([&] (juce::AudioBuffer<float>& b) { processor.processBlock (b, midi); });
            state.SetIterationTime (t.note + t.silence);
            sum.note += t.note; sum.silence += t.silence; sum.late += t.late;
            sum.noteBlocks += t.noteBlocks; sum.silenceBlocks += t.silenceBlocks; sum.lateBlocks += t.lateBlocks;
        }
        report (state, sum);
    }

    void BM_EngineWithoutFlushToZero (benchmark::State& state)
    {
        const float halflife = (float) state.range (0) / 1000.0f;
        Times sum;

        for (auto _ : state)
        {
            auto engine = makeOrvandelDefinition().createDSP();
            setKnobs ([&] (int slot, float raw) { engine->setParameter (slot, raw); }, halflife);
            engine->prepare (sampleRate, blockSize);

            const auto t = runScenario ([&] (juce::AudioBuffer<float>& b) { engine->process (b); });
            state.SetIterationTime (t.note + t.silence);
            sum.note += t.note; sum.silence += t.silence; sum.late += t.late;
            sum.noteBlocks += t.noteBlocks; sum.silenceBlocks += t.silenceBlocks; sum.lateBlocks += t.lateBlocks;
        }
        report (state, sum);
    }
}

// halflife 0: the held level halves every 0.1 s, the fastest way down into
// the subnormal range; 0.5 the default; 1.0 the endless sustain.
BENCHMARK (BM_NoteThenSilence)->Arg (0)->Arg (500)->Arg (1000)->Iterations (2)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EngineWithoutFlushToZero)->Arg (0)->Arg (500)->Arg (1000)->Iterations (2)->UseManualTime()->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
