#pragma once

// Measures the period of a mono input: averages groups of `decimation` samples
// into a 672-entry history and, after every 128 new entries, runs a
// difference-function analysis with cumulative-mean normalisation, an
// absolute threshold with descent and parabolic refinement.
struct PeriodTracker
{
    static constexpr int historySize = 672, frameSize = 664, maxLag = 280, window = 384, minLag = 22;

    int decimation = 2, groupCount = 0, sinceAnalysis = 0, writeIndex = 0;
    float accumulator = 0.0f;
    float history[historySize] = {};
    float period = 0.0f, confidence = 0.0f, level = 0.0f;

    void prepare (double sampleRate);

    // Adds one input sample; returns true when this call ran an analysis.
    bool push (float sample)
    {
        accumulator += sample;
        groupCount += 1;

        if (groupCount < decimation)
            return false;

        history[writeIndex] = accumulator / (float) decimation;
        writeIndex = (writeIndex + 1) % historySize;
        sinceAnalysis += 1;
        accumulator = 0.0f;
        groupCount = 0;

        if (sinceAnalysis < 128)
            return false;

        sinceAnalysis = 0;
        analyse();
        return true;
    }

    void analyse();

    // d[0..279] = d(tau = 1..280): for each lag the sum over n = 0..383 of
    // (frame[n] - frame[n + tau])^2 in float, summed in increasing n. frame
    // holds 664 entries. Both versions give bit-identical results.
    static void differenceFunctionPlain (const float* frame, float* d);
    static void differenceFunctionFast (const float* frame, float* d);   // the widest the processor has
    static void differenceFunctionSse2 (const float* frame, float* d);   // the x86-64 baseline
};
