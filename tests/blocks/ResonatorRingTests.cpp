#include "ResonatorQuadRead.h"
#include "ResonatorRing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace
{
    ResonatorRing ringOf (int size, int writeIndex, const std::function<float (int)>& content)
    {
        ResonatorRing ring;
        ring.size = size;
        ring.writeIndex = writeIndex;
        ring.ring.resize ((size_t) size);
        for (int i = 0; i < size; ++i)
            ring.ring[(size_t) i] = content (i);
        return ring;
    }

    // The interpolating read as plainly described, with its wrap loop: the
    // reference for every delay that lies inside the ring.
    float referenceRead (const ResonatorRing& r, float delay)
    {
        float position = (float) r.writeIndex - delay;
        while (position < 0.0f)
            position += (float) r.size;
        const int i = (int) position;
        const float t = position - (float) i;
        auto at = [&r] (int k) {
            if (k >= r.size) k -= r.size;
            if (k < 0) k += r.size;
            return r.ring[(size_t) k];
        };
        const float ym1 = at (i - 1), y0 = at (i), y1 = at (i + 1), y2 = at (i + 2);
        const float c1 = 0.5f * (y1 - ym1);
        const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
        const float c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
        return ((c3 * t + c2) * t + c1) * t + y0;
    }
}

TEST (ResonatorRing, PrepareSizesTheRingFromTheSampleRate)
{
    struct Case { double sampleRate; int size; };
    const Case cases[] = { { 8000.0, 384 }, { 22050.0, 946 }, { 44100.0, 1828 }, { 48000.0, 1984 }, { 96000.0, 3904 }, { 192000.0, 7744 } };
    for (const auto& c : cases)
    {
        ResonatorRing ring;
        ring.ring.assign (3, 1.0f);
        ring.writeIndex = 2;
        ring.prepare (c.sampleRate);
        EXPECT_EQ (ring.size, c.size) << c.sampleRate;
        EXPECT_EQ (ring.ring, std::vector<float> ((size_t) c.size, 0.0f)) << c.sampleRate;
        EXPECT_EQ (ring.writeIndex, 0);
    }
}

TEST (ResonatorRing, CubicReadOfAnImpulseAndOfAStraightLine)
{
    const auto impulse = ringOf (1984, 100, [] (int i) { return i == 50 ? 1.0f : 0.0f; });
    struct Case { float delay, expected; };
    const Case cases[] = { { 50.0f, 1.0f }, { 49.5f, 0.5625f }, { 50.5f, 0.5625f }, { 48.5f, -0.0625f },
                           { 51.5f, -0.0625f }, { 50.25f, 0.8671875f }, { 47.0f, 0.0f }, { 53.0f, 0.0f } };
    for (const auto& c : cases)
        EXPECT_EQ (impulse.readCubic (c.delay), c.expected) << "delay " << c.delay;

    const auto line = ringOf (1984, 100, [] (int i) { return (float) i; });
    EXPECT_EQ (line.readCubic (10.25f), 89.75f);
}

TEST (ResonatorRing, TapsWrapAroundBothEndsOfTheRing)
{
    // writeIndex 0, delay 4: position size - 4, taps size - 5 .. size - 2.
    const auto line = ringOf (384, 0, [] (int i) { return (float) i; });
    EXPECT_EQ (line.readCubic (4.0f), 380.0f);

    // An impulse in slot 0 seen from just before the end: the last tap wraps to slot 0.
    const auto impulse = ringOf (384, 1, [] (int i) { return i == 0 ? 1.0f : 0.0f; });
    EXPECT_EQ (impulse.readCubic (2.5f), -0.0625f); // position 382.5, taps 381..384 -> 0
    EXPECT_EQ (impulse.readCubic (1.5f), 0.5625f);  // position 383.5
    // From writeIndex 1 with delay 0.5 the first tap wraps below 0 to the last slot.
    const auto last = ringOf (384, 1, [] (int i) { return i == 383 ? 1.0f : 0.0f; });
    EXPECT_EQ (last.readCubic (0.5f), -0.0625f);
}

TEST (ResonatorRing, WrapIsBitIdenticalInsideTheRingAndConstantTimeBeyond)
{
    std::mt19937 random (99);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    const auto noise = ringOf (1984, 0, [&] (int) { return value (random); });

    for (int writeIndex : { 0, 1, 3, 700, 1983 })
    {
        auto r = noise;
        r.writeIndex = writeIndex;
        std::uniform_real_distribution<float> delay (4.0f, (float) r.size);
        for (int k = 0; k < 2000; ++k)
        {
            const float d = delay (random);
            const float a = r.readCubic (d), b = referenceRead (r, d);
            ASSERT_EQ (std::memcmp (&a, &b, sizeof (float)), 0) << "writeIndex " << writeIndex << " delay " << d;
        }
        for (float d : { 4.0f, (float) r.size - 1.0f, (float) r.size, (float) (r.size + writeIndex) })
        {
            const float a = r.readCubic (d), b = referenceRead (r, d);
            EXPECT_EQ (std::memcmp (&a, &b, sizeof (float)), 0) << "writeIndex " << writeIndex << " delay " << d;
        }
    }

    // Whole turns of the ring change nothing, even a thousand of them.
    const auto line = ringOf (1984, 100, [] (int i) { return (float) i; });
    EXPECT_EQ (line.readCubic (1984.0f * 1000.0f + 10.25f), 89.75f);
    EXPECT_EQ (line.readCubic (1984.0f * 3.0f + 10.25f), 89.75f);

    // Absurd delays return at once with a value from the ring; a wrap loop
    // would spin for 1e35 turns on the first one.
    for (float d : { 1e30f, 3.4e38f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), -5.0f, -1e30f })
    {
        const float y = noise.readCubic (d);
        EXPECT_TRUE (std::isfinite (y)) << "delay " << d;
        EXPECT_LE (std::fabs (y), 3.0f) << "delay " << d;
    }
}

TEST (ResonatorRing, WriteAdvancesAndReadsLookBackFromTheNewestSample)
{
    ResonatorRing ring;
    ring.prepare (8000.0);
    const int writes = ring.size + 10; // wrap once
    for (int k = 1; k <= writes; ++k)
        ring.write ((float) k);

    EXPECT_EQ (ring.writeIndex, 10);
    EXPECT_EQ (ring.readCubic (1.0f), (float) writes);       // the newest sample
    EXPECT_EQ (ring.readCubic (5.0f), (float) (writes - 4));
    EXPECT_EQ (ring.readCubic (12.5f), (float) writes - 11.5f); // straight across the slot-0 seam
}

// The engine moves a ring on (advance) before the samples for those slots
// are known, reads the ring again, and only then stores the samples. Wherever
// readsSpareSlotsBehind holds, neither read path may touch a waiting slot:
// with NaN waiting in them, every read must stay finite. Just outside the
// range a waiting slot is read, so the bounds are not idle.
TEST (ResonatorRing, ReadsThatSpareTheWaitingSlotsNeverReachThem)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();

    for (const int size : { 16, 23 })
        for (int waiting = 1; waiting <= 3; ++waiting)
            for (int first = 0; first < size; ++first)
            {
                ResonatorRing ring = ringOf (size, first, [] (int i) { return (float) (i % 5) - 2.0f; });
                for (int n = 0; n < waiting; ++n)
                {
                    const int slot = ring.advance();
                    EXPECT_EQ (slot, (first + n) % size);
                    ring.store (slot, nan);
                }
                EXPECT_EQ (ring.writeIndex, (first + waiting) % size);

                const float lowest = (float) (waiting + 3), highest = (float) (size - 4);
                std::vector<float> delays = { std::nextafter (lowest, 0.0f), std::nextafter (highest, 100.0f) };
                for (int step = 0; step <= (size + 2) * 16; ++step)
                    delays.push_back ((float) step / 16.0f);

                const auto where = [&] (float d) {
                    return "size " + std::to_string (size) + ", " + std::to_string (waiting) + " waiting from "
                         + std::to_string (first) + ", delay " + std::to_string (d);
                };

                for (const float d : delays)
                {
                    if (! ring.readsSpareSlotsBehind (d, waiting))
                        continue;
                    EXPECT_FALSE (std::isnan (ring.readCubic (d))) << where (d);

#if ORVANDEL_RESONATOR_QUAD_SSE2
                    const ResonatorRing four[4] = { ring, ring, ring, ring };
                    alignas (16) float v[4];
                    _mm_store_ps (v, readCubicFour (four, _mm_setr_ps (d, lowest, highest, 0.5f * (d + highest))));
                    for (const float value : v)
                        EXPECT_FALSE (std::isnan (value)) << "four lanes: " << where (d);
#endif
                }

                // One slot nearer at either end reaches a waiting slot.
                EXPECT_TRUE (std::isnan (ring.readCubic (lowest - 1.0f))) << where (lowest - 1.0f);
                EXPECT_TRUE (std::isnan (ring.readCubic ((float) size))) << where ((float) size);
            }

    ResonatorRing ring;
    ring.prepare (48000.0);
    const float inf = std::numeric_limits<float>::infinity();
    for (const float d : { 4.99f, (float) (ring.size - 3), inf, -inf, nan })
        EXPECT_FALSE (ring.readsSpareSlotsBehind (d, 2)) << d;
    EXPECT_TRUE (ring.readsSpareSlotsBehind (5.0f, 2));
    EXPECT_TRUE (ring.readsSpareSlotsBehind ((float) (ring.size - 4), 2));
}
