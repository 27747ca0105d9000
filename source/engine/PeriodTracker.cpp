#include "PeriodTracker.h"

#include "PartialPower.h"
#include "ProcessorFeatures.h"
#include "WeakFundamental.h"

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
    falling = repeated = belowRange = single = false;
    heldPeriod = earlierNote = 0.0f;
    lower.prepare (sampleRate, decimation, lowestNote);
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

#if ORVANDEL_PERIOD_TRACKER_SSE2 && ORVANDEL_HAS_AVX2_PATHS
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

}
#else
 #define ORVANDEL_PERIOD_TRACKER_AVX2 0
#endif

void PeriodTracker::differenceFunctionFast (const float* frame, float* d)
{
#if ORVANDEL_PERIOD_TRACKER_AVX2
    if (ProcessorFeatures::hasAvx2)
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

    // The first search on a frame: the chosen lag (-1 only when every value
    // is NaN), whether a dip went below the threshold, the normalised values
    // at the lag and after it, and the lag refined by a parabola through it
    // and its neighbours.
    struct Minimum
    {
        int lag = -1;
        bool dipFound = false;
        float value = 1.0f, next = 1.0f, refined = 0.0f;
    };

    Minimum findMinimum (const float* frame)
    {
        float d[PeriodTracker::maxLag];
        PeriodTracker::differenceFunctionFast (frame, d);
        float c[PeriodTracker::maxLag + 1];
        normaliseByCumulativeMean (d, c);

        Minimum m;
        m.lag = chooseLag (c, m.dipFound);
        if (m.lag < 0)
            return m;

        const float a = c[m.lag - 1], b = c[m.lag], e = c[m.lag + 1];
        const float den = (a - 2.0f * b) + e;
        m.value = b;
        m.next = e;
        m.refined = std::fabs (den) > 1e-9f ? (float) m.lag + 0.5f * (a - e) / den : (float) m.lag;
        return m;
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

bool PeriodTracker::fallsOver (const float* frame, int lag)
{
    double earlier = 0.0, later = 0.0;
    for (int n = 0; n < window; ++n)
    {
        earlier += (double) frame[n] * (double) frame[n];
        later += (double) frame[n + lag] * (double) frame[n + lag];
    }
    return later < (double) fallingEnergyRatio * earlier;
}

bool PeriodTracker::stopsWithin (int lag) const
{
    if (lag <= 0 || lag >= historySize)
        return false;

    // The ring, oldest first, so the scan below reads it without wrapping.
    float ordered[historySize];
    std::copy (history + writeIndex, history + historySize, ordered);
    std::copy (history, history + writeIndex, ordered + (historySize - writeIndex));

    const double floorPerEntry = stopFloor * (double) level * (double) level;
    double later = 0.0, earlier = 0.0;
    for (int m = 1; m <= historySize - lag; ++m)
    {
        const double now = ordered[historySize - m];
        const double before = ordered[historySize - m - lag];
        later += now * now;
        earlier += before * before;
        if (later < stopEnergyRatio * earlier && earlier >= floorPerEntry * (double) m)
            return true;
    }
    return false;
}

void PeriodTracker::analyse()
{
    analyseFrame();

    // Nothing the engine would take alone, soon after an attack while it
    // holds a note: the held note may be hiding a new one.
    if (cancelsHeldNote && heldPeriod > 0.0f && level >= silentLevel && ! repeated && lower.attackIsFresh()
        && (single || ! (confidence > unconfident)))
        analyseWithoutHeldNote();
}

bool PeriodTracker::readCancelledFrame (float heldLag, float* z) const
{
    constexpr int older = historySize - frameSize;   // ring entries before the frame's first
    if (! (heldLag >= 1.0f && heldLag <= (float) (older - 1)))
        return false;

    const int start = writeIndex + older;             // the frame's first entry, before wrapping
    const auto at = [this, start] (int n) { return history[(start + n + historySize) % historySize]; };
    bool allFinite = true;
    for (int n = 0; n < frameSize; ++n)
    {
        const float position = (float) n - heldLag;
        const int k = (int) std::floor (position);
        const float f = position - (float) k;
        z[n] = at (n) - ((1.0f - f) * at (k) + f * at (k + 1));
        allFinite = allFinite && std::isfinite (z[n]);
    }
    return allFinite;
}

void PeriodTracker::analyseWithoutHeldNote()
{
    float z[frameSize];
    if (! readCancelledFrame (heldPeriod / (float) decimation, z))
        return;

    const Minimum m = findMinimum (z);
    if (! m.dipFound || m.lag >= maxLag - 1 - nearTopLags)
        return;
    const float newPeriod = (float) decimation * m.refined;

    // The held note itself, its octaves and its other multiples or
    // fractions are what the cancelling leaves of a note that drifts; the
    // same relations to the note held before are what still rings of it.
    const auto related = [newPeriod] (float note) {
        return note > 0.0f && LowerPeriodSearch::isWholeFraction (std::min (newPeriod, note), std::max (newPeriod, note));
    };
    if (! (1.0f - m.value > cancelledConfidence) || ! std::isfinite (newPeriod) || newPeriod <= 0.0f || related (heldPeriod)
        || related (earlierNote))
        return;

    int periods = 0;
    const int count = PartialPower::wholePeriods (frameSize, m.refined, periods);
    const double share = PartialPower::firstPartialsShare (z + (frameSize - count), count, periods, cancelledPartials);
    if (! (share >= cancelledPartialFloor))
        return;

    period = newPeriod;
    confidence = 1.0f - m.value;
    falling = fallsOver (z, m.lag) || (stopIsFall && stopsWithin (m.lag));
    repeated = belowRange = single = false;
    if (searchBelowRange)
    {
        lower.firstSearchStood (true);
        lower.noteFirstSearchDip (newPeriod);
    }
}

void PeriodTracker::analyseFrame()
{
    float x[frameSize];
    const bool allFinite = readNewestFrame (x);
    falling = repeated = belowRange = single = false;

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
        lower.forget();
        return;
    }

    lower.observeLevel (level);

    const Minimum m = findMinimum (x);
    const int lag = m.lag;
    const bool dipFound = m.dipFound;

    // Only NaN values everywhere (overflowing differences) leave no lag.
    if (lag < 0)
    {
        confidence = 0.0f;
        lower.forget();
        return;
    }

    const float b = m.value;
    float newPeriod = (float) decimation * m.refined;

    // Still falling at the top lag: the period lies beyond the range, and the
    // parabola through the last three lags says nothing about it. A minimum
    // inside the range that is weak, that never went below the threshold, or
    // that lies just below the top lag may belong to a note below the range.
    const bool beyondRange = lag == maxLag - 1 && m.next < b;
    const bool weak = ! (1.0f - b > unconfident);
    const bool nearTop = dipFound && lag >= maxLag - 1 - nearTopLags;

    // A clear dip may be the octave of a note whose first partial is weak;
    // the note then stands as the first search's (such a dip is neither weak
    // nor near the top, so no lower search runs).
    WeakFundamental::Octave octave;
    if (weakFundamentals && dipFound && ! weak && ! nearTop)
        octave = WeakFundamental::check (x, frameSize, window, lag, fallingEnergyRatio);
    const bool octaveBelow = octave.below && std::isfinite ((float) decimation * octave.lag);
    if (octaveBelow)
        newPeriod = (float) decimation * octave.lag;

    if (searchBelowRange && dipFound)
        lower.noteFirstSearchDip (newPeriod);

    if (searchBelowRange && (beyondRange || weak || ! dipFound || nearTop))
    {
        const LowerPeriodSearch::FirstSearch first { newPeriod, level, (float) decimation * ((float) maxLag - 0.5f),
                                                     beyondRange, weak, dipFound, nearTop };
        LowerPeriodSearch::Report report;
        if (lower.decide (history, historySize, writeIndex, first, fallingEnergyRatio, report))
        {
            if (report.period > 0.0f)
                period = report.period;
            confidence = report.confidence;
            falling = report.falling;
            repeated = report.repeated;
            single = report.single;
            belowRange = report.period > 0.0f;
            if (stopIsFall && belowRange && ! falling)
                falling = stopsWithin ((int) std::lround (report.period / (float) decimation));
            return;
        }
    }
    else
    {
        lower.firstSearchStood (dipFound);
    }

    if (! std::isfinite (newPeriod))
    {
        confidence = 0.0f;
        return;
    }

    period = newPeriod;
    confidence = std::min (1.0f, std::max (0.0f, 1.0f - b));
    falling = octaveBelow ? octave.falling || (stopIsFall && stopsWithin ((int) std::lround (octave.lag)))
                          : fallsOver (x, lag) || (stopIsFall && stopsWithin (lag));
}
