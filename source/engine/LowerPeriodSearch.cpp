#include "LowerPeriodSearch.h"

#include "PartialPower.h"

#include "ProcessorFeatures.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define ORVANDEL_LOWER_SEARCH_SSE2 1
#else
 #define ORVANDEL_LOWER_SEARCH_SSE2 0
#endif

#if ORVANDEL_HAS_AVX2_PATHS
 #include <immintrin.h>
#endif

void LowerPeriodSearch::prepare (double sampleRate, int newDecimation, double lowest)
{
    decimation = newDecimation;

    // The lags reach one past the period of the lowest note after pairing,
    // and exist only where the first search stops short of it.
    const double pairRate = sampleRate / (double) decimation / 2.0;
    const int lastLag = std::min ((int) std::ceil (pairRate / lowest) + 1, maxLagLimit);
    lagEnd = lastLag > firstLag + 1 ? lastLag + 1 : 0;
    heldNote = 0.0f;
    forget();
}

void LowerPeriodSearch::differenceFunctionPlain (const float* pairs, int lag0, int lags, float* d)
{
    for (int j = 0; j < lags; ++j)
    {
        float sum = 0.0f;
        for (int m = 0; m < window; ++m)
        {
            const float diff = pairs[m] - pairs[m + lag0 + j];
            sum += diff * diff;
        }
        d[j] = sum;
    }
}

#if ORVANDEL_HAS_AVX2_PATHS
namespace
{
    // Lane per lag, 32 lags to a pass, each lag's terms added in order: the
    // plain loop's bits.
    __attribute__ ((target ("avx2")))
    void differenceFunctionAvx2 (const float* pairs, int lag0, int lags, float* d)
    {
        constexpr int groups = 4, lagsPerPass = 8 * groups;
        for (int j0 = 0; j0 < lags; j0 += lagsPerPass)
        {
            __m256 acc[groups];
            for (int g = 0; g < groups; ++g)
                acc[g] = _mm256_setzero_ps();

            const float* lagged = pairs + lag0 + j0;
            for (int m = 0; m < LowerPeriodSearch::window; ++m)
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

void LowerPeriodSearch::differenceFunctionFast (const float* pairs, int lag0, int lags, float* d)
{
#if ORVANDEL_HAS_AVX2_PATHS
    if (ProcessorFeatures::hasAvx2)
    {
        differenceFunctionAvx2 (pairs, lag0, lags, d);
        return;
    }
#endif

#if ORVANDEL_LOWER_SEARCH_SSE2
    constexpr int groups = 8, lagsPerPass = 4 * groups;
    for (int j0 = 0; j0 < lags; j0 += lagsPerPass)
    {
        __m128 acc[groups];
        for (int g = 0; g < groups; ++g)
            acc[g] = _mm_setzero_ps();

        const float* lagged = pairs + lag0 + j0;
        for (int m = 0; m < window; ++m)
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
    differenceFunctionPlain (pairs, lag0, lags, d);
#endif
}

bool LowerPeriodSearch::overrides (const FirstSearch& first, float lowPeriod) const
{
    // Never a multiple of what the first search finds now, nor of the note
    // it tracked, while no louder note has come since.
    if (first.dipFound && isMultipleOf (first.period, lowPeriod))
        return false;
    if ((isMultipleOf (firstSearchNote, lowPeriod) || isMultipleOf (heldNote, lowPeriod)) && sinceAttack >= attackHold)
        return false;

    // A weak minimum in the range, or none, gives way. A confident minimum
    // in the range gives way only to the low note being held, and only when
    // it is not at one of that note's harmonics; a minimum just below the top
    // lag, to a period beyond the range (the minimum is then a ripple on the
    // slope toward it) less than an octave below it.
    if (first.beyondRange || first.weak)
        return true;
    if (first.nearTop)
        return lowPeriod > first.topPeriod && lowPeriod < first.period * 1.5f;
    return agreesWith (lowPeriod, heldLowPeriod) && ! isWholeFraction (first.period, lowPeriod);
}

bool LowerPeriodSearch::decide (const float* history, int historySize, int writeIndex, const FirstSearch& first,
                                float fallingEnergyRatio, Report& report)
{
    // While a low note holds, the search runs on every other analysis; the
    // one between repeats its last report.
    if (repeatNext)
    {
        repeatNext = false;
        if (overrides (first, heldLowPeriod))
        {
            report = { heldLowPeriod, heldLowConfidence, heldLowFalling, true };
            return true;
        }
    }

    Found found = lagEnd > 0 ? search (history, historySize, writeIndex, fallingEnergyRatio) : Found {};
    // A minimum below the threshold is reported when one of the last two
    // searches' candidates (or the held low note) agrees with it; one below
    // the run threshold, when both of the last two agree. One below the
    // candidate threshold is enough for the next two searches to agree with.
    const float candidatePeriod = found.period;
    const bool candidate = found.confidence > 1.0f - (weakCandidates ? candidateThreshold : threshold);
    const bool clear = found.confidence > 1.0f - threshold;
    // (earlierLowPeriod stays 0 with candidateRuns off.)
    const bool inRun = found.confidence > 1.0f - runThreshold
                       && agreesWith (candidatePeriod, previousLowPeriod) && agreesWith (candidatePeriod, earlierLowPeriod);
    const bool agreesOnce = agreesWith (candidatePeriod, previousLowPeriod) || agreesWith (candidatePeriod, heldLowPeriod)
                            || agreesWith (candidatePeriod, earlierLowPeriod);
    const bool agrees = (clear && agreesOnce) || inRun;
    if (! agrees)
        found.period = 0.0f;
    earlierLowPeriod = candidateRuns ? previousLowPeriod : 0.0f;
    previousLowPeriod = candidate ? candidatePeriod : 0.0f;

    if (agrees && overrides (first, found.period))
    {
        heldLowPeriod = found.period;
        heldLowConfidence = found.confidence;
        heldLowFalling = found.falling;
        repeatNext = true;
        firstSearchNote = 0.0f;
        report = { found.period, found.confidence, found.falling, false };
        return true;
    }

    // A weaker minimum no search agrees with goes out alone, for the engine's
    // run of readings to judge, where the first search has nothing in its
    // range that it could be a multiple of.
    if (singleReadings && ! agrees && found.confidence > 1.0f - singleThreshold && ! first.dipFound
        && (first.beyondRange || ! isWholeFraction (first.period, candidatePeriod)) && overrides (first, candidatePeriod))
    {
        report = { candidatePeriod, found.confidence, found.falling, false, true };
        return true;
    }

    // Nor does a minimum that never went below the threshold stand while a
    // low note holds, unless it is at one of its harmonics, or this search's
    // own candidate repeats at it (the same period, or up to largestMultiple
    // of it): the new note then shows in both.
    bool seenHere = false;
    for (int multiple = 1; multiple <= largestMultiple && seenBelow && candidate; ++multiple)
        seenHere = seenHere || agreesWith (candidatePeriod, (float) multiple * first.period);
    if (first.beyondRange || (! first.dipFound && heldLowPeriod > 0.0f && ! isWholeFraction (first.period, heldLowPeriod) && ! seenHere))
    {
        report = {};
        return true;
    }

    return false;
}

void LowerPeriodSearch::firstSearchStood (bool dipFound)
{
    previousLowPeriod = earlierLowPeriod = 0.0f;
    repeatNext = false;
    if (dipFound)
        heldLowPeriod = 0.0f;
}

void LowerPeriodSearch::observeLevel (float level)
{
    constexpr int kept = attackOverlap + attackCompared;
    float highest = 0.0f;
    for (int i = 0; i < attackCompared; ++i)
        highest = std::max (highest, recentLevels[(nextLevel + i) % kept]);
    if (level > highest * newNoteRise)
        sinceAttack = 0;
    else if (sinceAttack < attackHold)
        ++sinceAttack;

    recentLevels[nextLevel] = level;
    nextLevel = (nextLevel + 1) % kept;
}

void LowerPeriodSearch::noteFirstSearchDip (float period)
{
    if (std::isfinite (period) && period > 0.0f)
        firstSearchNote = period;
}

void LowerPeriodSearch::forget()
{
    previousLowPeriod = earlierLowPeriod = heldLowPeriod = heldLowConfidence = 0.0f;
    heldLowFalling = false;
    repeatNext = false;
    firstSearchNote = 0.0f;
    std::fill (recentLevels, recentLevels + attackOverlap + attackCompared, 0.0f);
    nextLevel = 0;
    sinceAttack = attackHold;
}

bool LowerPeriodSearch::agreesWith (float period, float earlier)
{
    return period > 0.0f && earlier > 0.0f && std::fabs (period / earlier - 1.0f) <= agreement;
}

bool LowerPeriodSearch::isWholeFraction (float shorter, float longer)
{
    if (! (shorter > 0.0f))
        return false;

    const float ratio = longer / shorter;
    const float whole = std::max (1.0f, std::nearbyint (ratio));
    return std::fabs (ratio / whole - 1.0f) <= agreement;
}

bool LowerPeriodSearch::isMultipleOf (float shorter, float longer)
{
    if (! (shorter > 0.0f && longer > 0.0f))
        return false;

    const float ratio = longer / shorter;
    const float whole = std::nearbyint (ratio);
    return whole >= 2.0f && whole <= (float) largestGuardedMultiple && std::fabs (ratio / whole - 1.0f) <= agreement;
}

namespace
{
    using Search = LowerPeriodSearch;

    // Averages pairs of history entries, newest first: y[0] is the newest
    // pair. The tail beyond the pairs in use stays zero for the vector passes.
    void pairHistory (const float* history, int historySize, int writeIndex, int pairs, float* y)
    {
        const auto stepBack = [historySize] (int index) { return index > 0 ? index - 1 : historySize - 1; };
        int newer = stepBack (writeIndex);
        for (int m = 0; m < pairs; ++m)
        {
            const int older = stepBack (newer);
            y[m] = (history[newer] + history[older]) * 0.5f;
            newer = stepBack (older);
        }
        std::fill (y + pairs, y + Search::frameSize + Search::lagPadding, 0.0f);
    }

    // Running sums of the squared pairs in double: the energy of pairs a to
    // b - 1 is energies[b] - energies[a].
    void accumulateEnergies (const float* y, int pairs, double* energies)
    {
        energies[0] = 0.0;
        for (int m = 0; m < pairs; ++m)
            energies[m + 1] = energies[m] + (double) y[m] * (double) y[m];
    }

    // The energy of the window `tau` pairs older than the newest.
    double olderEnergy (const double* energies, int tau)
    {
        return energies[tau + Search::window] - energies[tau];
    }

    // The differences normalised by the two windows' energies: 0 for a
    // repeating shape, about 1 for unrelated windows, 2 for opposite ones.
    void normalise (const float* d, const double* energies, int lag0, int lags, float* c)
    {
        const double newestEnergy = energies[Search::window];
        for (int j = 0; j < lags; ++j)
        {
            const int tau = lag0 + j;
            const double energy = newestEnergy + olderEnergy (energies, tau);
            c[j] = energy > 1e-12 ? (float) ((double) d[j] / energy) : 1.0f;
        }
    }

    bool isMinimum (const float* c, int j)
    {
        return c[j] <= c[j - 1] && c[j] <= c[j + 1];
    }

    // The lag as in the first search: the first value below the threshold,
    // descended to its minimum, else the smallest value (-1: no lag to choose).
    int chooseLag (const float* c, int firstChoice, int endChoice)
    {
        for (int j = firstChoice; j < endChoice; ++j)
        {
            if (c[j] < Search::threshold)
            {
                int chosen = j;
                while (chosen + 1 < endChoice && c[chosen] > c[chosen + 1])
                    ++chosen;
                return chosen;
            }
        }

        int chosen = -1;
        float smallest = 1e9f;
        for (int j = firstChoice; j < endChoice; ++j)
        {
            if (c[j] < smallest)
            {
                smallest = c[j];
                chosen = j;
            }
        }
        return chosen;
    }

    // A minimum nearly as deep at a quarter, a third or a half of the lag is
    // the note; the chosen lag was one of its multiples. The fractions are
    // tried in that order and the first that qualifies wins; near each, the
    // deepest true minimum is its candidate.
    int preferSubMultiple (const float* c, int lag0, int chosen, int firstChoice, int endChoice)
    {
        for (int multiple = Search::largestMultiple; multiple >= 2; --multiple)
        {
            const float fraction = (float) (lag0 + chosen) / (float) multiple;
            const int reach = std::max (1, (int) std::ceil (fraction * Search::agreement));
            const int centre = (int) std::lround (fraction) - lag0;
            int best = -1;
            for (int j = std::max (firstChoice, centre - reach); j <= std::min (endChoice - 1, centre + reach); ++j)
                if (isMinimum (c, j) && (best < 0 || c[j] < c[best]))
                    best = j;

            if (best >= 0 && c[best] <= c[chosen] + Search::subMultipleMargin)
                return best;
        }
        return chosen;
    }

    // The share of the energy of the newest whole periods (at least one) of
    // the pairs that lies in the period's first lowPartials partials: over
    // whole periods each partial is orthogonal to the others, and 2 |X_k|^2
    // / N of a bin is that partial's share of N entries' energy.
    double lowPartialShare (const float* y, int pairs, float periodInPairs)
    {
        int periods = 0;
        const int count = PartialPower::wholePeriods (pairs, periodInPairs, periods);
        return PartialPower::firstPartialsShare (y, count, periods, Search::lowPartials);
    }

    // The minimum's offset from the chosen lag, from a parabola through it
    // and its neighbours.
    float parabolicOffset (const float* c, int chosen)
    {
        const float a = c[chosen - 1], b = c[chosen], e = c[chosen + 1];
        const float den = (a - 2.0f * b) + e;
        return den > 1e-9f ? 0.5f * (a - e) / den : 0.0f;
    }
}

LowerPeriodSearch::Found LowerPeriodSearch::search (const float* history, int historySize, int writeIndex,
                                                    float fallingEnergyRatio) const
{
    const int lastLag = lagEnd - 1;
    const int pairs = window + lastLag;
    float y[frameSize + lagPadding];
    pairHistory (history, historySize, writeIndex, pairs, y);

    double runningEnergy[frameSize + 1];
    accumulateEnergies (y, pairs, runningEnergy);

    // The newest window against the window `tau` pairs older, for every lag
    // from firstLag - 1 to lastLag.
    const int lag0 = firstLag - 1;
    const int lags = lastLag - lag0 + 1;
    float d[maxLagLimit + lagPadding];
    differenceFunctionFast (y, lag0, lags, d);

    float c[maxLagLimit + 1];
    normalise (d, runningEnergy, lag0, lags, c);

    // Only a true minimum inside the lags is a period; one still falling at
    // either end lies outside them.
    const int firstChoice = 1, endChoice = lags - 1;   // each choice keeps a neighbour on both sides
    int chosen = chooseLag (c, firstChoice, endChoice);
    if (chosen < 0 || ! isMinimum (c, chosen))
        return {};

    chosen = preferSubMultiple (c, lag0, chosen, firstChoice, endChoice);
    const float lowPeriod = (float) (2 * decimation) * ((float) (lag0 + chosen) + parabolicOffset (c, chosen));

    if (! std::isfinite (lowPeriod) || lowPeriod <= 0.0f)
        return {};

    Found found;
    found.period = lowPeriod;
    found.confidence = std::min (1.0f, std::max (0.0f, 1.0f - c[chosen]));

    // A period whose own first partials are (nearly) missing is the common
    // period of two or more notes (a chord, or a note still ringing under
    // the next), not a note. Asked only of a minimum that may be passed on
    // (a candidate, or a single reading): a weaker one is never used.
    if (chordRoots && found.confidence > 1.0f - (singleReadings ? singleThreshold : candidateThreshold)
        && ! (lowPartialShare (y, pairs, lowPeriod / (float) (2 * decimation)) >= lowPartialFloor))
        return {};

    found.falling = runningEnergy[window] < (double) fallingEnergyRatio * olderEnergy (runningEnergy, lag0 + chosen);
    return found;
}
