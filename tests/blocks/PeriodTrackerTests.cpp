#include "PeriodTracker.h"
#include "ReadingRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace
{
    constexpr double twoPi = 6.283185307179586;

    // Feeds `samples` input samples of signal(n) and returns the tracker.
    PeriodTracker track (double sampleRate, long samples, const std::function<float (long)>& signal)
    {
        PeriodTracker tracker;
        tracker.prepare (sampleRate);
        for (long n = 0; n < samples; ++n)
            tracker.push (signal (n));
        return tracker;
    }

    std::function<float (long)> sine (double sampleRate, double frequency, double amplitude)
    {
        return [=] (long n) { return (float) (amplitude * std::sin (twoPi * frequency * (double) n / sampleRate)); };
    }
}

TEST (PeriodTracker, DecimationRoundsToEvenAndSetsTheAnalysisCadence)
{
    struct Case { double sampleRate; int decimation; };
    const Case cases[] = {
        { 44100.0, 2 }, { 48000.0, 2 }, { 88200.0, 4 }, { 96000.0, 4 }, { 176400.0, 8 }, { 192000.0, 9 },
        { 22050.0, 1 }, { 32000.0, 1 }, { 11025.0, 1 }, { 33075.0, 2 },
    };

    for (const auto& c : cases)
    {
        PeriodTracker tracker;
        tracker.groupCount = 1;
        tracker.sinceAnalysis = 5;
        tracker.writeIndex = 17;
        tracker.accumulator = 3.0f;
        tracker.history[3] = 1.0f;
        tracker.period = tracker.confidence = tracker.level = 1.0f;

        tracker.prepare (c.sampleRate);
        EXPECT_EQ (tracker.decimation, c.decimation) << c.sampleRate << " Hz";
        EXPECT_EQ (tracker.groupCount + tracker.sinceAnalysis + tracker.writeIndex, 0);
        EXPECT_EQ (tracker.accumulator + tracker.history[3] + tracker.period + tracker.confidence + tracker.level, 0.0f);

        // One analysis per 128 history entries: the first on push 128 * decimation, then every 128 * decimation.
        const int cadence = 128 * c.decimation;
        std::vector<int> analysedAt;
        for (int call = 1; call <= 4 * cadence; ++call)
            if (tracker.push (0.25f))
                analysedAt.push_back (call);
        EXPECT_EQ (analysedAt, (std::vector<int> { cadence, 2 * cadence, 3 * cadence, 4 * cadence })) << c.sampleRate << " Hz";
    }
}

TEST (PeriodTracker, HistoryHoldsTheGroupAverages)
{
    PeriodTracker tracker;
    tracker.prepare (96000.0); // groups of 4
    const float samples[] = { 1.0f, 2.0f, 4.0f, 8.0f, -1.0f, -1.0f, -1.0f, 0.5f };
    for (float s : samples)
        tracker.push (s);
    EXPECT_EQ (tracker.history[0], 15.0f / 4.0f);
    EXPECT_EQ (tracker.history[1], -2.5f / 4.0f);
    EXPECT_EQ (tracker.writeIndex, 2);
    EXPECT_EQ (tracker.groupCount, 0);
}

TEST (PeriodTracker, FindsThePeriodOfSteadySines)
{
    struct Case
    {
        double sampleRate, frequency, seconds;
        float period, periodTolerance, confidence, confidenceTolerance;
    };
    const Case cases[] = {
        { 48000.0, 220.0, 0.2, 218.17f, 0.01f, 1.0f, 1e-4f },
        { 44100.0, 110.0, 0.2, 400.91f, 0.01f, 0.9999f, 1e-4f },
        // Above the lag range: reported an octave (or three periods) down.
        { 48000.0, 1200.0, 0.2, 79.98f, 0.01f, 1.0f, 1e-5f },
        { 48000.0, 2000.0, 0.2, 47.96f, 0.01f, 1.0f, 1e-5f },
        { 48000.0, 2500.0, 0.2, 57.59f, 0.01f, 0.99f, 0.002f },
        // Below the first search's lags (79.4 Hz at lag 279): found by the lower search.
        { 48000.0, 80.0, 0.2, 600.0f, 0.05f, 1.0f, 1e-3f },
    };

    for (const auto& c : cases)
    {
        const auto tracker = track (c.sampleRate, std::lround (c.seconds * c.sampleRate), sine (c.sampleRate, c.frequency, 0.5));
        SCOPED_TRACE (testing::Message() << c.frequency << " Hz at " << c.sampleRate << " Hz");
        EXPECT_NEAR (tracker.period, c.period, c.periodTolerance);
        EXPECT_NEAR (tracker.confidence, c.confidence, c.confidenceTolerance);
        EXPECT_NEAR (tracker.level, 0.3535f, 0.01f); // about the RMS of a 0.5 sine
    }

    EXPECT_NEAR (track (48000.0, 9600, sine (48000.0, 220.0, 0.5)).level, 0.3532f, 1e-4f);
}

TEST (PeriodTracker, SawtoothIsTrackedAtItsFundamental)
{
    const auto saw = [] (long n) {
        const double phase = 220.0 * (double) n / 48000.0;
        return (float) (0.5 * (2.0 * (phase - std::floor (phase)) - 1.0));
    };
    const auto tracker = track (48000.0, 9600, saw);
    EXPECT_NEAR (tracker.period, 218.16f, 0.05f);
    EXPECT_NEAR (tracker.confidence, 0.996f, 0.001f);
}

TEST (PeriodTracker, WithoutTheLowerSearchTheFirstOneEndsAtItsTopLag)
{
    // 80 Hz at 48 kHz is 300 lags, beyond lag 279: the parabola through the
    // still-falling values lands off the note; 60 Hz (400 lags) lands far
    // away, here at a negative period, with no confidence.
    const auto searchOnlyInRange = [] (double frequency, long samples) {
        PeriodTracker tracker;
        tracker.prepare (48000.0);
        tracker.searchBelowRange = false;
        const auto signal = sine (48000.0, frequency, 0.5);
        for (long n = 0; n < samples; ++n)
            tracker.push (signal (n));
        return tracker;
    };

    const auto at80 = searchOnlyInRange (80.0, 9600);
    EXPECT_NEAR (at80.period, 604.25f, 0.01f);
    EXPECT_NEAR (at80.confidence, 0.92f, 0.003f);

    const auto at60 = searchOnlyInRange (60.0, 5760);
    EXPECT_NEAR (at60.period, -827.3f, 1.0f);
    EXPECT_EQ (at60.confidence, 0.0f);
}

TEST (PeriodTracker, NotesDownToE1AreFoundAtEveryRate)
{
    // E1, A1, B1, D2, E2 and a semitone below the first search's lowest note
    // at 44.1 kHz; at 8 and 11.025 kHz the first search reaches them alone.
    const double rates[] = { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    const double notes[] = { 41.20, 55.00, 61.74, 73.42, 75.0, 82.41 };

    for (double rate : rates)
    {
        for (double frequency : notes)
        {
            SCOPED_TRACE (testing::Message() << frequency << " Hz at " << rate << " Hz");
            PeriodTracker tracker;
            tracker.prepare (rate);
            const auto signal = sine (rate, frequency, 0.5);
            int reports = 0;
            for (long n = 0; n < std::lround (0.6 * rate); ++n)
            {
                if (! tracker.push (signal (n)) || n < std::lround (0.1 * rate))
                    continue;
                // From 0.1 s on, every analysis reports the note within 0.05 %.
                EXPECT_GT (tracker.confidence, 0.95f) << "at " << n;
                EXPECT_NEAR (rate / tracker.period, frequency, frequency * 5e-4) << "at " << n;
                ++reports;
            }
            EXPECT_GT (reports, 20);
        }
    }
}

TEST (PeriodTracker, ALowNoteIsReportedOnlyWhenTwoAnalysesAgree)
{
    // 60 Hz at 48 kHz: the first analysis that sees the note below the range
    // reports nothing; the next one, agreeing, reports it.
    PeriodTracker tracker;
    tracker.prepare (48000.0);
    const auto signal = sine (48000.0, 60.0, 0.5);
    std::vector<float> confidences;
    for (long n = 0; n < 4800 && confidences.size() < 12; ++n)
        if (tracker.push (signal (n)) && tracker.level >= 0.002f)
            confidences.push_back (tracker.confidence);

    ASSERT_GE (confidences.size(), 12u);
    const auto firstReport = std::find_if (confidences.begin(), confidences.end(), [] (float c) { return c > 0.0f; });
    ASSERT_NE (firstReport, confidences.end());
    EXPECT_GT (firstReport - confidences.begin(), 0);   // an analysis without a report came first
    EXPECT_NEAR (48000.0f / tracker.period, 60.0f, 0.03f);
    EXPECT_GT (tracker.confidence, 0.99f);

}

TEST (PeriodTracker, TwoNotesRingingTogetherGiveNoNoteAtTheirCommonPeriod)
{
    // An E2 still ringing under a G2, both with their first partial 25 dB
    // below their second (as a steel string's): together they nearly repeat
    // every 5 periods of their second partials (32.7 Hz), a period whose own
    // first four partials are missing or 25 dB down. That is no note: nothing
    // below 60 Hz is reported, alone or in a run of weaker readings. Without
    // the test of the period's own partials, the lower search reports it.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (bool partialsTest : { true, false })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, partials test " << partialsTest);
            PeriodTracker tracker;
            tracker.lower.chordRoots = partialsTest;
            tracker.prepare (rate);
            ReadingRun run;
            int lowReports = 0;
            for (long n = 0; n < std::lround (0.5 * rate); ++n)
            {
                const double t = (double) n / rate;
                double v = 0.0;
                for (int k = 1; k <= 6; ++k)
                    v += (k == 1 ? 0.008 : 0.3 / k) * (std::sin (twoPi * k * 82.41 * t) + std::sin (twoPi * k * 98.0 * t));
                const float x = (float) v;
                if (! tracker.push (x))
                    continue;
                // What the engine takes: a confident report that is no
                // single reading, or a run of weaker readings.
                const bool fits = tracker.level > 0.003f && tracker.period > 40.0f;
                const bool inRun = run.add (tracker.period, ReadingRun::counts (tracker.period, tracker.confidence, (float) rate, fits));
                if (((tracker.confidence > 0.75f && ! tracker.single) || inRun) && rate / tracker.period < 60.0)
                    ++lowReports;
            }
            if (partialsTest)
                EXPECT_EQ (lowReports, 0);
            else
                EXPECT_GT (lowReports, 0);
        }
    }
}

TEST (PeriodTracker, ANewNoteUnderTheHeldOneIsFoundWithTheHeldNoteCancelled)
{
    // An E2 held by the engine rings on at its level while a G2 comes in,
    // both with their first partial 25 dB below the second (as a steel
    // string's), the G2 3.5 dB louder. Told the E2 is held, the tracker
    // finds the G2 (within 1 %) within 0.1 s of its start; without the
    // cancelled search it finds no clear G2 in that time. Nothing is reported
    // confidently that is neither near the G2 (3 %) nor the E2, one of its
    // multiples or one of its fractions.
    constexpr double e2 = 82.41, g2 = 98.0, start = 0.4;
    const auto steel = [] (double f, double t) {
        double v = 0.0;
        for (int k = 1; k <= 6; ++k)
            v += (k == 1 ? 0.008 : 0.3 / k) * std::sin (twoPi * k * f * t);
        return v;
    };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (bool cancels : { true, false })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, cancelled search " << cancels);
            PeriodTracker tracker;
            tracker.cancelsHeldNote = cancels;
            tracker.prepare (rate);
            double found = -1.0;
            int strays = 0;
            for (long n = 0; n < std::lround ((start + 0.1) * rate); ++n)
            {
                const double t = (double) n / rate;
                const double v = steel (e2, t) + (t >= start ? 1.5 * steel (g2, t - start) : 0.0);
                if (! tracker.push ((float) v))
                    continue;
                tracker.holdNote ((float) (rate / e2));
                if (t < start || ! (tracker.confidence > 0.75f) || tracker.single)
                    continue;
                const double hz = rate / tracker.period;
                if (std::abs (hz / g2 - 1.0) <= 0.01 && found < 0.0)
                    found = t - start;
                const double toE2 = hz / e2;
                if (std::abs (hz / g2 - 1.0) > 0.03 && std::abs (toE2 / std::max (1.0, std::round (toE2)) - 1.0) > 0.04
                    && std::abs (1.0 / toE2 / std::max (1.0, std::round (1.0 / toE2)) - 1.0) > 0.04)
                    ++strays;
            }
            if (cancels)
            {
                EXPECT_GE (found, 0.0);
                EXPECT_EQ (strays, 0);
            }
            else
            {
                EXPECT_LT (found, 0.0);
            }
        }
    }
}

TEST (PeriodTracker, InsideTheFirstRangeTheLowerSearchChangesNothing)
{
    // Sines, sawtooths and noisy plucks from the first search's lowest notes
    // up: every confident analysis, and from 50 ms on every analysis, gives
    // the same bits with the lower search or without. (The first analyses see
    // the note's start against silence and find no clear minimum.)
    const double rates[] = { 44100.0, 48000.0, 96000.0, 8000.0, 192000.0 };
    const double notes[] = { 92.5, 110.0, 146.8, 220.0, 440.0, 987.8 };
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-0.02f, 0.02f);

    for (double rate : rates)
    {
        for (double frequency : notes)
        {
            for (int shape = 0; shape < 3; ++shape)
            {
                SCOPED_TRACE (testing::Message() << frequency << " Hz, shape " << shape << ", at " << rate << " Hz");
                PeriodTracker mended, before;
                mended.prepare (rate);
                before.prepare (rate);
                before.searchBelowRange = false;
                for (long n = 0; n < std::lround (0.5 * rate); ++n)
                {
                    const double phase = frequency * (double) n / rate;
                    const double decay = std::exp (-2.0 * (double) n / rate);
                    float x = (float) (0.5 * std::sin (twoPi * phase));
                    if (shape == 1)
                        x = (float) (0.5 * (2.0 * (phase - std::floor (phase)) - 1.0));
                    if (shape == 2)
                        x = (float) (decay * (0.4 * std::sin (twoPi * phase) + 0.3 * std::sin (2.0 * twoPi * phase))) + noise (random);
                    const bool analysed = mended.push (x);
                    ASSERT_EQ (analysed, before.push (x));
                    if (analysed && (before.confidence > 0.75f || n > std::lround (0.05 * rate)))
                    {
                        ASSERT_EQ (mended.period, before.period) << "at " << n;
                        ASSERT_EQ (mended.confidence, before.confidence) << "at " << n;
                        ASSERT_EQ (mended.level, before.level) << "at " << n;
                    }
                }
            }
        }
    }
}

TEST (PeriodTracker, QuietAnalysesClearOnlyTheConfidence)
{
    const auto quiet = track (48000.0, 9600, sine (48000.0, 220.0, 0.001));
    EXPECT_NEAR (quiet.level, 0.000706f, 2e-6f);
    EXPECT_EQ (quiet.confidence, 0.0f);
    EXPECT_EQ (quiet.period, 0.0f);

    // As the note stops, the analyses still see it until the newest 384
    // entries fall silent; from then on each one keeps the period it found.
    PeriodTracker tracker = track (48000.0, 9600, sine (48000.0, 220.0, 0.5));
    ASSERT_GT (tracker.confidence, 0.99f);

    int quietAnalyses = 0;
    for (int n = 0; n < 4800; ++n)
    {
        const float periodBefore = tracker.period;
        if (tracker.push (0.0f) && tracker.level < 0.002f)
        {
            ++quietAnalyses;
            EXPECT_EQ (tracker.confidence, 0.0f);
            EXPECT_EQ (tracker.period, periodBefore);
            EXPECT_NE (tracker.period, 0.0f);
        }
    }
    EXPECT_GE (quietAnalyses, 10);
}

TEST (PeriodTracker, NonFiniteSamplesGiveNoConfidenceAndKeepThePeriod)
{
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };
    const auto signal = sine (48000.0, 220.0, 0.5);
    constexpr long badAt = 9700;
    constexpr long frameSpan = 2 * PeriodTracker::frameSize; // input samples behind one analysis frame

    for (float bad : badValues)
    {
        SCOPED_TRACE (testing::Message() << "bad sample " << bad);
        PeriodTracker tracker = track (48000.0, badAt, signal);
        const float period = tracker.period;
        ASSERT_GT (tracker.confidence, 0.99f);

        int affected = 0;
        bool recovered = false;
        for (long n = badAt; n < badAt + 2 * frameSpan && ! recovered; ++n)
        {
            if (! tracker.push (n == badAt ? bad : signal (n)))
                continue;

            EXPECT_TRUE (std::isfinite (tracker.level));
            if (n - badAt < frameSpan)
            {
                ++affected;
                EXPECT_EQ (tracker.confidence, 0.0f) << "analysis at " << n;
                EXPECT_EQ (tracker.period, period) << "analysis at " << n;
            }
            else
            {
                EXPECT_GT (tracker.confidence, 0.99f);
                EXPECT_NEAR (tracker.period, 218.17f, 0.01f);
                recovered = true;
            }
        }
        EXPECT_EQ (affected, 6); // every analysis whose frame held the bad entry
        EXPECT_TRUE (recovered);
    }
}

TEST (PeriodTracker, HugeFiniteSamplesLeaveFiniteOutputs)
{
    for (float huge : { 1e30f, 3.4e38f, -3.4e38f })
    {
        PeriodTracker tracker;
        tracker.prepare (48000.0);
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        for (int n = 0; n < 6000; ++n)
        {
            const float s = (n % 97 == 0) ? huge : noise (random);
            if (tracker.push (s))
            {
                EXPECT_TRUE (std::isfinite (tracker.period)) << huge;
                EXPECT_TRUE (tracker.confidence >= 0.0f && tracker.confidence <= 1.0f) << huge;
            }
        }
    }
}

TEST (PeriodTracker, FastDifferenceFunctionIsBitIdenticalToThePlainLoop)
{
    std::mt19937 random (20240611);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    std::uniform_real_distribution<float> exponent (-30.0f, 30.0f);

    for (int trial = 0; trial < 40; ++trial)
    {
        float frame[PeriodTracker::frameSize];
        for (float& x : frame)
        {
            // Mixed magnitudes make any change of summation order visible in the low bits.
            x = unit (random);
            if (trial % 2 == 1)
                x *= std::exp2 (exponent (random));
        }

        float plain[PeriodTracker::maxLag], fast[PeriodTracker::maxLag];
        PeriodTracker::differenceFunctionPlain (frame, plain);

        // The path this processor takes, and the baseline one every x86-64 has.
        for (auto* path : { &PeriodTracker::differenceFunctionFast, &PeriodTracker::differenceFunctionSse2 })
        {
            std::memset (fast, 0xff, sizeof (fast));
            path (frame, fast);
            for (int i = 0; i < PeriodTracker::maxLag; ++i)
            {
                std::uint32_t a, b;
                std::memcpy (&a, &plain[i], 4);
                std::memcpy (&b, &fast[i], 4);
                ASSERT_EQ (a, b) << "trial " << trial << " lag " << i + 1
                                 << (path == &PeriodTracker::differenceFunctionSse2 ? " (SSE2)" : " (fast)");
            }
        }
    }

    // The plain loop itself: lag 1 of a ramp, lag 280 reaches the newest entry.
    float ramp[PeriodTracker::frameSize];
    for (int n = 0; n < PeriodTracker::frameSize; ++n)
        ramp[n] = (float) n;
    float d[PeriodTracker::maxLag];
    PeriodTracker::differenceFunctionPlain (ramp, d);
    EXPECT_EQ (d[0], 384.0f);
    EXPECT_EQ (d[279], 384.0f * 280.0f * 280.0f);
}
