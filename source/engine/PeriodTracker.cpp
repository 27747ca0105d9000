#include "PeriodTracker.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define ORVANDEL_PERIOD_TRACKER_SSE2 1
#else
 #define ORVANDEL_PERIOD_TRACKER_SSE2 0
#endif

void PeriodTracker::prepare (double sampleRate)
{
    // nearbyint rounds halves to even: 33075 Hz (1.5) gives 2, 11025 Hz (0.5) gives 0 -> 1.
    decimation = std::max (1, (int) std::nearbyint (sampleRate / 22050.0));
    groupCount = 0;
    sinceAnalysis = 0;
    writeIndex = 0;
    accumulator = 0.0f;
    std::fill (history, history + historySize, 0.0f);
    period = 0.0f;
    confidence = 0.0f;
    level = 0.0f;

    // The lower search's lags reach one past the period of lowestFrequency
    // after pairing, and exist only where the first search stops short of it.
    const double pairRate = sampleRate / (double) decimation / 2.0;
    const int lastLag = std::min ((int) std::ceil (pairRate / lowestFrequency) + 1, lowMaxLagLimit);
    lowLagEnd = lastLag > lowFirstLag + 1 ? lastLag + 1 : 0;
    forgetLowNote();
}

void PeriodTracker::differenceFunctionPlain (const float* frame, float* d)
{
    for (int tau = 1; tau <= maxLag; ++tau)
    {
        float sum = 0.0f;
        for (int n = 0; n < window; ++n)
        {
            const float diff = frame[n] - frame[n + tau];
            sum += diff * diff;
        }
        d[tau - 1] = sum;
    }
}

#if ORVANDEL_PERIOD_TRACKER_SSE2 && defined(__GNUC__) && defined(__x86_64__)
 #include <immintrin.h>
 #define ORVANDEL_PERIOD_TRACKER_AVX2 1

namespace
{
    // The same lane-per-lag scheme with eight lags to a register, for
    // processors that have AVX2 (chosen once, when the library loads). Only
    // plain multiplies and adds are used, never fused ones, so the results stay
    // bit for bit those of the plain loop.
    __attribute__ ((target ("avx2")))
    void differenceFunctionAvx2 (const float* frame, float* d)
    {
        constexpr int maxLag = PeriodTracker::maxLag, window = PeriodTracker::window;
        constexpr int groups = 7, lagsPerPass = 8 * groups;
        static_assert (maxLag % lagsPerPass == 0, "passes must tile the lag range");

        for (int tau0 = 1; tau0 <= maxLag; tau0 += lagsPerPass)
        {
            __m256 acc[groups];
            for (int g = 0; g < groups; ++g)
                acc[g] = _mm256_setzero_ps();

            const float* lagged = frame + tau0;

            for (int n = 0; n < window; ++n)
            {
                const __m256 x = _mm256_set1_ps (frame[n]);
                for (int g = 0; g < groups; ++g)
                {
                    // Largest index read: 383 + 225 + 48 + 7 = 663, the frame's last entry.
                    const __m256 diff = _mm256_sub_ps (x, _mm256_loadu_ps (lagged + n + 8 * g));
                    acc[g] = _mm256_add_ps (acc[g], _mm256_mul_ps (diff, diff));
                }
            }

            for (int g = 0; g < groups; ++g)
                _mm256_storeu_ps (d + (tau0 - 1) + 8 * g, acc[g]);
        }
    }

    const bool processorHasAvx2 = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
}
#else
 #define ORVANDEL_PERIOD_TRACKER_AVX2 0
#endif

void PeriodTracker::differenceFunctionFast (const float* frame, float* d)
{
#if ORVANDEL_PERIOD_TRACKER_AVX2
    if (processorHasAvx2)
    {
        differenceFunctionAvx2 (frame, d);
        return;
    }
#endif

    differenceFunctionSse2 (frame, d);
}

void PeriodTracker::differenceFunctionSse2 (const float* frame, float* d)
{
#if ORVANDEL_PERIOD_TRACKER_SSE2
    // One lag per lane: lane k of a group accumulates lag tau0 + k, adding its
    // own terms in increasing n exactly like the plain loop, so every d[tau]
    // comes out bit for bit the same. Seven groups (28 lags) per pass give
    // seven independent addition chains; 280 = 10 * 28.
    constexpr int groups = 7, lagsPerPass = 4 * groups;
    static_assert (maxLag % lagsPerPass == 0, "passes must tile the lag range");

    for (int tau0 = 1; tau0 <= maxLag; tau0 += lagsPerPass)
    {
        __m128 acc[groups];
        for (int g = 0; g < groups; ++g)
            acc[g] = _mm_setzero_ps();

        const float* lagged = frame + tau0;

        for (int n = 0; n < window; ++n)
        {
            const __m128 x = _mm_set1_ps (frame[n]);
            for (int g = 0; g < groups; ++g)
            {
                // Largest index read: 383 + 253 + 24 + 3 = 663, the frame's last entry.
                const __m128 diff = _mm_sub_ps (x, _mm_loadu_ps (lagged + n + 4 * g));
                acc[g] = _mm_add_ps (acc[g], _mm_mul_ps (diff, diff));
            }
        }

        for (int g = 0; g < groups; ++g)
            _mm_storeu_ps (d + (tau0 - 1) + 4 * g, acc[g]);
    }
#else
    differenceFunctionPlain (frame, d);
#endif
}

void PeriodTracker::lowDifferenceFunctionPlain (const float* pairs, int firstLag, int lags, float* d)
{
    for (int j = 0; j < lags; ++j)
    {
        float sum = 0.0f;
        for (int m = 0; m < lowWindow; ++m)
        {
            const float diff = pairs[m] - pairs[m + firstLag + j];
            sum += diff * diff;
        }
        d[j] = sum;
    }
}

#if ORVANDEL_PERIOD_TRACKER_AVX2
namespace
{
    // Lane per lag, 32 lags to a pass, each lag's terms added in order: the
    // plain loop's bits.
    __attribute__ ((target ("avx2")))
    void lowDifferenceFunctionAvx2 (const float* pairs, int firstLag, int lags, float* d)
    {
        constexpr int groups = 4, lagsPerPass = 8 * groups;
        for (int j0 = 0; j0 < lags; j0 += lagsPerPass)
        {
            __m256 acc[groups];
            for (int g = 0; g < groups; ++g)
                acc[g] = _mm256_setzero_ps();

            const float* lagged = pairs + firstLag + j0;
            for (int m = 0; m < PeriodTracker::lowWindow; ++m)
            {
                const __m256 x = _mm256_set1_ps (pairs[m]);
                for (int g = 0; g < groups; ++g)
                {
                    const __m256 diff = _mm256_sub_ps (x, _mm256_loadu_ps (lagged + m + 8 * g));
                    acc[g] = _mm256_add_ps (acc[g], _mm256_mul_ps (diff, diff));
                }
            }

            for (int g = 0; g < groups; ++g)
                _mm256_storeu_ps (d + j0 + 8 * g, acc[g]);
        }
    }
}
#endif

void PeriodTracker::lowDifferenceFunctionFast (const float* pairs, int firstLag, int lags, float* d)
{
#if ORVANDEL_PERIOD_TRACKER_AVX2
    if (processorHasAvx2)
    {
        lowDifferenceFunctionAvx2 (pairs, firstLag, lags, d);
        return;
    }
#endif

#if ORVANDEL_PERIOD_TRACKER_SSE2
    constexpr int groups = 8, lagsPerPass = 4 * groups;
    for (int j0 = 0; j0 < lags; j0 += lagsPerPass)
    {
        __m128 acc[groups];
        for (int g = 0; g < groups; ++g)
            acc[g] = _mm_setzero_ps();

        const float* lagged = pairs + firstLag + j0;
        for (int m = 0; m < lowWindow; ++m)
        {
            const __m128 x = _mm_set1_ps (pairs[m]);
            for (int g = 0; g < groups; ++g)
            {
                const __m128 diff = _mm_sub_ps (x, _mm_loadu_ps (lagged + m + 4 * g));
                acc[g] = _mm_add_ps (acc[g], _mm_mul_ps (diff, diff));
            }
        }

        for (int g = 0; g < groups; ++g)
            _mm_storeu_ps (d + j0 + 4 * g, acc[g]);
    }
#else
    lowDifferenceFunctionPlain (pairs, firstLag, lags, d);
#endif
}

namespace
{
    // The first search's threshold on the normalised difference, and the
    // level below which the input counts as silence.
    constexpr float dipThreshold = 0.15f;
    constexpr float silentLevel = 0.002f;

    // c[tau] for tau = 0..maxLag: each lag's difference against the running
    // mean of all shorter lags.
    void normaliseByCumulativeMean (const float* d, float* c)
    {
        c[0] = 1.0f;
        float runningSum = 0.0f;
        for (int tau = 1; tau <= PeriodTracker::maxLag; ++tau)
        {
            runningSum += d[tau - 1];
            c[tau] = runningSum > 1e-12f ? d[tau - 1] * (float) tau / runningSum : 1.0f;
        }
    }

    // The first lag below the threshold, followed down to its minimum; with
    // none below it, the smallest value. -1 only when every value is NaN.
    int chooseLag (const float* c, bool& dipFound)
    {
        int lag = -1;
        for (int tau = PeriodTracker::minLag; tau < PeriodTracker::maxLag; ++tau)
        {
            if (c[tau] < dipThreshold)
            {
                lag = tau;
                break;
            }
        }

        dipFound = lag >= 0;
        if (dipFound)
        {
            while (lag + 1 < PeriodTracker::maxLag && c[lag] > c[lag + 1])
                ++lag;
            return lag;
        }

        float smallest = 1e9f;
        for (int tau = PeriodTracker::minLag; tau < PeriodTracker::maxLag; ++tau)
        {
            if (c[tau] < smallest)
            {
                smallest = c[tau];
                lag = tau;
            }
        }
        return lag;
    }
}

bool PeriodTracker::readNewestFrame (float* x) const
{
    // The newest 664 entries, oldest first; the older slots of the ring are
    // only read by the lower search.
    bool allFinite = true;
    for (int n = 0; n < frameSize; ++n)
    {
        x[n] = history[(writeIndex + (historySize - frameSize) + n) % historySize];
        allFinite = allFinite && std::isfinite (x[n]);
    }
    return allFinite;
}

void PeriodTracker::analyse()
{
    float x[frameSize];
    const bool allFinite = readNewestFrame (x);

    double sumOfSquares = 0.0;
    for (int n = maxLag; n < frameSize; ++n)
    {
        const double v = (double) x[n];
        sumOfSquares += v * v;
    }
    level = (float) std::sqrt (sumOfSquares / (double) window);

    // A non-finite sample anywhere in the frame makes the whole analysis
    // meaningless: report nothing found and keep the last period.
    if (! allFinite || ! std::isfinite (level))
        level = 0.0f;

    if (level < silentLevel)
    {
        confidence = 0.0f;
        forgetLowNote();
        return;
    }

    float d[maxLag];
    differenceFunctionFast (x, d);
    float c[maxLag + 1];
    normaliseByCumulativeMean (d, c);

    bool dipFound = false;
    const int lag = chooseLag (c, dipFound);

    // Only NaN values everywhere (overflowing differences) leave no lag.
    if (lag < 0)
    {
        confidence = 0.0f;
        forgetLowNote();
        return;
    }

    const float a = c[lag - 1], b = c[lag], e = c[lag + 1];
    const float den = (a - 2.0f * b) + e;
    const float refined = std::fabs (den) > 1e-9f ? (float) lag + 0.5f * (a - e) / den : (float) lag;
    const float newPeriod = (float) decimation * refined;

    // Still falling at the top lag: the period lies beyond the range, and the
    // parabola through the last three lags says nothing about it. A minimum
    // inside the range that is weak, that never went below the threshold, or
    // that lies just below the top lag may belong to a note below the range.
    const bool beyondRange = lag == maxLag - 1 && e < b;
    const bool weak = ! (1.0f - b > unconfident);
    const bool nearTop = dipFound && lag >= maxLag - 1 - nearTopLags;

    if (searchBelowRange && (beyondRange || weak || ! dipFound || nearTop))
    {
        const FirstSearch first { newPeriod, beyondRange, weak, dipFound, nearTop };
        if (decideBelowRange (first))
            return;
    }
    else
    {
        previousLowPeriod = 0.0f;
        repeatLowNext = false;
        if (dipFound)
            heldLowPeriod = 0.0f;
    }

    if (! std::isfinite (newPeriod))
    {
        confidence = 0.0f;
        return;
    }

    period = newPeriod;
    confidence = std::min (1.0f, std::max (0.0f, 1.0f - b));
}

bool PeriodTracker::decideBelowRange (const FirstSearch& first)
{
    // A confident minimum in the range gives way only to the low note
    // being held, and only when it is not at one of that note's harmonics;
    // a minimum just below the top lag, to a period beyond the range
    // (the minimum is then a ripple on the slope toward it) less than an
    // octave below it.
    const auto overrides = [&] (float lowPeriod) {
        if (first.beyondRange || first.weak)
            return true;
        if (first.nearTop)
            return lowPeriod > (float) decimation * ((float) maxLag - 0.5f) && lowPeriod < first.period * 1.5f;
        return agreesWith (lowPeriod, heldLowPeriod) && ! isWholeFraction (first.period, lowPeriod);
    };

    // While a low note holds, the lower search runs on every other
    // analysis; the one between repeats its last report.
    if (repeatLowNext)
    {
        repeatLowNext = false;
        if (overrides (heldLowPeriod))
        {
            period = heldLowPeriod;
            confidence = heldLowConfidence;
            return true;
        }
    }

    // Only a minimum below the lower threshold counts, as a candidate
    // for the next analysis too.
    float lowConfidence = 0.0f;
    float lowPeriod = lowLagEnd > 0 ? searchBelow (lowConfidence) : 0.0f;
    if (! (lowConfidence > 1.0f - lowThreshold))
        lowPeriod = 0.0f;
    const bool agrees = agreesWith (lowPeriod, previousLowPeriod) || agreesWith (lowPeriod, heldLowPeriod);
    previousLowPeriod = lowPeriod;

    if (agrees && overrides (lowPeriod))
    {
        heldLowPeriod = lowPeriod;
        heldLowConfidence = lowConfidence;
        repeatLowNext = true;
        period = lowPeriod;
        confidence = lowConfidence;
        return true;
    }

    // Nor does a minimum that never went below the threshold stand
    // while a low note holds, unless it is at one of its harmonics.
    if (first.beyondRange || (! first.dipFound && heldLowPeriod > 0.0f && ! isWholeFraction (first.period, heldLowPeriod)))
    {
        confidence = 0.0f;
        return true;
    }

    return false;
}

void PeriodTracker::forgetLowNote()
{
    previousLowPeriod = heldLowPeriod = heldLowConfidence = 0.0f;
    repeatLowNext = false;
}

bool PeriodTracker::agreesWith (float lowPeriod, float earlier)
{
    return lowPeriod > 0.0f && earlier > 0.0f && std::fabs (lowPeriod / earlier - 1.0f) <= lowAgreement;
}

bool PeriodTracker::isWholeFraction (float shorter, float longer)
{
    if (! (shorter > 0.0f))
        return false;

    const float ratio = longer / shorter;
    const float whole = std::max (1.0f, std::nearbyint (ratio));
    return std::fabs (ratio / whole - 1.0f) <= lowAgreement;
}

float PeriodTracker::searchBelow (float& lowConfidence) const
{
    // Pairs of the newest history entries, newest first: y[0] is the newest
    // pair. The tail beyond the pairs in use stays zero for the vector passes.
    const int lastLag = lowLagEnd - 1;
    const int pairs = lowWindow + lastLag;
    float y[lowFrameSize + lowLagPadding];
    const auto stepBack = [] (int index) { return index > 0 ? index - 1 : historySize - 1; };
    int newer = stepBack (writeIndex);
    for (int m = 0; m < pairs; ++m)
    {
        const int older = stepBack (newer);
        y[m] = (history[newer] + history[older]) * 0.5f;
        newer = stepBack (older);
    }
    std::fill (y + pairs, y + lowFrameSize + lowLagPadding, 0.0f);

    // Energies of every window of lowWindow pairs, from running sums in double.
    double runningEnergy[lowFrameSize + 1];
    runningEnergy[0] = 0.0;
    for (int m = 0; m < pairs; ++m)
        runningEnergy[m + 1] = runningEnergy[m] + (double) y[m] * (double) y[m];

    // The newest window against the window `tau` pairs older, for every lag
    // from lowFirstLag - 1 to lastLag.
    const int firstLag = lowFirstLag - 1;
    const int lags = lastLag - firstLag + 1;
    float d[lowMaxLagLimit + lowLagPadding];
    lowDifferenceFunctionFast (y, firstLag, lags, d);

    // Normalised by the two windows' energies: 0 for a repeating shape, about
    // 1 for unrelated windows, 2 for opposite ones.
    float c[lowMaxLagLimit + 1];
    const double newestEnergy = runningEnergy[lowWindow];
    for (int j = 0; j < lags; ++j)
    {
        const int tau = firstLag + j;
        const double energy = newestEnergy + runningEnergy[tau + lowWindow] - runningEnergy[tau];
        c[j] = energy > 1e-12 ? (float) ((double) d[j] / energy) : 1.0f;
    }

    // The lag as in the first search: the first value below the threshold,
    // descended to its minimum, else the smallest value.
    const int firstChoice = 1, endChoice = lags - 1;   // each choice keeps a neighbour on both sides
    int chosen = -1;
    for (int j = firstChoice; j < endChoice; ++j)
    {
        if (c[j] < lowThreshold)
        {
            chosen = j;
            break;
        }
    }

    if (chosen >= 0)
    {
        while (chosen + 1 < endChoice && c[chosen] > c[chosen + 1])
            ++chosen;
    }
    else
    {
        float smallest = 1e9f;
        for (int j = firstChoice; j < endChoice; ++j)
        {
            if (c[j] < smallest)
            {
                smallest = c[j];
                chosen = j;
            }
        }
    }

    // Only a true minimum inside the lags is a period; one still falling at
    // either end lies outside them.
    if (chosen < 0 || ! (c[chosen] <= c[chosen - 1] && c[chosen] <= c[chosen + 1]))
        return 0.0f;

    const float a = c[chosen - 1], b = c[chosen], e = c[chosen + 1];
    const float den = (a - 2.0f * b) + e;
    const float lagOffset = den > 1e-9f ? 0.5f * (a - e) / den : 0.0f;
    const float lowPeriod = (float) (2 * decimation) * ((float) (firstLag + chosen) + lagOffset);

    if (! std::isfinite (lowPeriod) || lowPeriod <= 0.0f)
        return 0.0f;

    lowConfidence = std::min (1.0f, std::max (0.0f, 1.0f - b));
    return lowPeriod;
}
