// The emission pool on its own: the generator, births, the full pool, the
// rendering and freeing of pings.
#include "EmissionPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
    // Steps the generator n times from state r.
    std::uint32_t advance (std::uint32_t r, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            r ^= r << 13;
            r ^= r >> 17;
            r ^= r << 5;
        }
        return r;
    }

    const float equalWeights[4] = { 0.25f, 0.25f, 0.25f, 0.25f };

    // Conditions at 44.1 kHz and a 250 Hz period; an activity of 1e6 gives a
    // birth on every frame, 1e-9 none.
    EmissionPool::Conditions conditions (double activity)
    {
        EmissionPool::Conditions c;
        c.sampleRate = 44100.0f;
        c.invSampleRate = (float) (1.0 / 44100.0);
        c.activity = activity;
        c.activityRatio = 1.0;
        c.harmonicWeights = equalWeights;
        c.period = 176.4f;
        c.level = 0.2f;
        return c;
    }

    constexpr double certainBirths = 1e6, noBirths = 1e-9;
}

TEST (EmissionPool, FirstDrawsFromTheConstructionState)
{
    EmissionPool pool;
    const std::uint32_t states[] = { 723471715u, 2497366906u, 2064144800u };
    const float draws[] = { 0.168446f, 0.581464f, 0.480596f };

    for (int i = 0; i < 3; ++i)
    {
        const float u = pool.drawUniform();
        EXPECT_EQ (pool.generatorState(), states[i]);
        EXPECT_NEAR (u, draws[i], 1e-6);
        EXPECT_EQ (u, (float) (states[i] >> 8) * 5.9604645e-8f);
    }
}

TEST (EmissionPool, AFullPoolDropsTheBirthAfterOneDraw)
{
    EmissionPool pool;
    for (auto& e : pool)
    {
        e.inUse = true;
        e.amplitude = 1.0f;
        e.decay = 1.0f;
        e.phaseIncrement = 0.01f;
    }

    float left, right;
    const std::uint32_t before = pool.generatorState();
    pool.render (conditions (certainBirths), left, right);
    EXPECT_EQ (pool.generatorState(), advance (before, 1));
    for (const auto& e : pool)
        EXPECT_EQ (e.phaseIncrement, 0.01f);

    // One free slot: the birth takes it, with four more draws (harmonic,
    // amplitude, decay, pan).
    pool.slot (9).inUse = false;
    const std::uint32_t next = pool.generatorState();
    pool.render (conditions (certainBirths), left, right);
    EXPECT_EQ (pool.generatorState(), advance (next, 5));
    EXPECT_TRUE (pool.slot (9).inUse);
    EXPECT_NE (pool.slot (9).phaseIncrement, 0.01f);
}

TEST (EmissionPool, BirthsSoundTheEvenHarmonicsWithinTheirRanges)
{
    EmissionPool pool;
    float left, right;
    for (int i = 0; i < EmissionPool::size; ++i)
        pool.render (conditions (certainBirths), left, right);

    std::set<int> heard;
    const float s = 44100.0f;
    for (const auto& e : pool)
    {
        ASSERT_TRUE (e.inUse);
        const float frequency = e.phaseIncrement * s / 6.2831855f;
        const int harmonic = (int) std::lround (frequency / 250.0f);
        EXPECT_NEAR (frequency, 250.0f * (float) harmonic, 0.05f);
        EXPECT_TRUE (harmonic == 2 || harmonic == 4 || harmonic == 6 || harmonic == 8) << frequency;
        heard.insert (harmonic);

        // A 10 to 35 ms time constant, a quarter-circle pan, an amplitude
        // between 0.5 and 1.5 times the level (before its decay).
        EXPECT_GE (e.decay, std::exp (-1.0f / (0.01f * s)) - 1e-7f);
        EXPECT_LE (e.decay, std::exp (-1.0f / (0.035f * s)) + 1e-7f);
        EXPECT_NEAR (e.gainLeft * e.gainLeft + e.gainRight * e.gainRight, 1.0f, 1e-6f);
        EXPECT_LE (e.amplitude, 1.5f * 0.2f);
    }
    EXPECT_GE (heard.size(), 3u);
}

TEST (EmissionPool, PingsStayBelowTheHighestPitch)
{
    EmissionPool pool;
    auto c = conditions (certainBirths);
    c.period = 4.0f;   // harmonic 2 alone would be at 22 kHz
    float left, right;
    pool.render (c, left, right);
    EXPECT_FLOAT_EQ (pool.slot (0).phaseIncrement, 0.45f * 6.2831855f);
}

TEST (EmissionPool, ANewbornPingStartsAtZeroAndIsRenderedAtOnce)
{
    EmissionPool pool;
    float left, right;
    pool.render (conditions (certainBirths), left, right);
    const Emission& e = pool.slot (0);
    ASSERT_TRUE (e.inUse);
    EXPECT_EQ (e.phase, e.phaseIncrement);   // rendered once, from phase 0
    EXPECT_EQ (left, 0.0f);
    EXPECT_EQ (right, 0.0f);

    pool.render (conditions (noBirths), left, right);
    EXPECT_NE (left, 0.0f);
}

TEST (EmissionPool, AFadedPingFreesItsSlotAfterSoundingOnce)
{
    EmissionPool pool;
    auto& e = pool.slot (3);
    e.inUse = true;
    e.amplitude = 0.00011f;
    e.decay = 0.9f;
    e.phase = 1.0f;
    e.phaseIncrement = 0.1f;
    e.gainLeft = 0.6f;
    e.gainRight = 0.8f;

    float left, right;
    pool.render (conditions (noBirths), left, right);
    EXPECT_FALSE (e.inUse);   // amplitude fell below 0.0001 ...
    const float v = std::sin (1.0f) * 0.00011f;
    EXPECT_EQ (left, 0.6f * v);   // ... but its last value still sounds
    EXPECT_EQ (right, 0.8f * v);

    pool.render (conditions (noBirths), left, right);
    EXPECT_EQ (left, 0.0f);
}
