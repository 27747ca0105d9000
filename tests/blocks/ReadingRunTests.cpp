/*
 * Feeds short sequences of readings through ReadingRun and checks, after each one, whether it
 * stands. Each reading is first judged alone by the static counts, then add takes that verdict
 * with the period and carries the run from one reading to the next.
 */
#include "ReadingRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A sequence of readings at 48 kHz, each a period in samples and a
// confidence (0: a quiet or empty analysis), and which of them stand.
TEST (ReadingRun, FourAgreeingWeakReadingsOfALowNoteStand)
{
    constexpr float rate = 48000.0f;
    // Periods in samples: e2 is about 582 and d2 about 654, some 12 % apart, so the two can't pass
    // as one note.
    const float e2 = rate / 82.41f, d2 = rate / 73.42f, e1 = rate / 41.2f;
    struct Reading
    {
        float period, confidence;
    };
    struct Case
    {
        const char* name;
        std::vector<Reading> readings;
        std::string stands;   // one character per reading: 1 stands
    };
    // The drift case ends 9 % from its first period yet stands, because each step is only about 3
    // %; a single 5 % step does not join the run.
    const Case cases[] = {
        { "four in a row, and the run goes on", { { e2, 0.6f }, { e2 * 1.01f, 0.55f }, { e2 * 0.99f, 0.7f }, { e2, 0.6f }, { e2, 0.58f } }, "00011" },
        { "three are not enough", { { e2, 0.6f }, { e2, 0.6f }, { e2, 0.6f } }, "000" },
        { "at 0.5 a reading does not count", { { e2, 0.6f }, { e2, 0.5f }, { e2, 0.6f }, { e2, 0.6f }, { e2, 0.6f } }, "00001" },
        { "two readings between may not count", { { e2, 0.6f }, { e2, 0.6f }, { 0.0f, 0.0f }, { e2, 0.3f }, { e2, 0.6f }, { e2, 0.6f } }, "000001" },
        { "three end the run", { { e2, 0.6f }, { e2, 0.6f }, { e2, 0.6f }, { e2, 0.1f }, { e2, 0.1f }, { e2, 0.1f }, { e2, 0.6f } }, "0000000" },
        { "another period starts a new run", { { e2, 0.6f }, { e2, 0.6f }, { e2, 0.6f }, { d2, 0.6f }, { e2, 0.6f }, { e2, 0.6f } }, "000000" },
        { "5 % away is another period", { { e2, 0.6f }, { e2, 0.6f }, { e2, 0.6f }, { e2 * 1.05f, 0.6f } }, "0000" },
        { "a slow drift stays one run", { { e2, 0.6f }, { e2 * 1.03f, 0.6f }, { e2 * 1.06f, 0.6f }, { e2 * 1.09f, 0.6f } }, "0001" },
        { "a confident reading counts too", { { e1, 0.9f }, { e1, 0.6f }, { e1, 0.6f }, { e1, 0.6f } }, "0001" },
        { "above 90 Hz nothing counts", { { rate / 110.0f, 0.7f }, { rate / 110.0f, 0.7f }, { rate / 110.0f, 0.7f }, { rate / 110.0f, 0.7f } }, "0000" },
    };
    for (const auto& c : cases)
    {
        // A fresh run for each case, so no count carries over from the previous sequence.
        ReadingRun run;
        std::string stands;
        // Readings that don't count are added too, since the run must see gaps to end after three.
        for (const auto& r : c.readings)
            stands += run.add (r.period, ReadingRun::counts (r.period, r.confidence, rate, r.period > 0.0f)) ? '1' : '0';
        EXPECT_EQ (stands, c.stands) << c.name;
    }
}
