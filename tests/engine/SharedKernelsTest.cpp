// The engine's side-by-side kernels against the building blocks they stand
// in for: four cubic reads at once, and two lockstep octave shifters.

#include "EngineTestSupport.h"
#include "OctaveShifterPair.h"
#include "ResonatorQuadRead.h"

#include <gtest/gtest.h>

#include <random>

using namespace enginetest;

#if ORVANDEL_RESONATOR_QUAD_SSE2
TEST (ResonatorQuadRead, MatchesFourSingleReadsBitForBit)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);

    ResonatorRing rings[4];
    for (auto& r : rings)
    {
        r.prepare (44100.0);
        for (auto& v : r.ring)
            v = sample (random);
    }

    // Write positions all round the ring (reads wrapping at both ends), and
    // delays from the floor of 4 up to beyond the ring (the far wrap).
    const float delays[] = { 4.0f, 4.25f, 5.999f, 17.3f, 99.799f, 176.4f, 1000.5f, 1826.9f, 1827.99f, 1828.0f, 2500.25f, 9000.0f };
    std::uniform_int_distribution<int> pick (0, 11);

    for (int writeIndex : { 0, 1, 2, 3, 4, 5, 100, 1000, 1823, 1824, 1825, 1826, 1827 })
    {
        for (int trial = 0; trial < 200; ++trial)
        {
            alignas (16) float d[4], got[4];
            for (int k = 0; k < 4; ++k)
            {
                rings[k].writeIndex = trial % 2 == 0 ? writeIndex : (writeIndex + 37 * k) % rings[k].size;
                d[k] = delays[pick (random)];
            }

            _mm_store_ps (got, readCubicFour (rings, _mm_load_ps (d)));
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ (bitsOf (got[k]), bitsOf (rings[k].readCubic (d[k])))
                    << "write index " << rings[k].writeIndex << " delay " << d[k];
        }
    }
}
#endif

TEST (OctaveShifterPair, MatchesTwoSeparateShiftersBitForBit)
{
    std::mt19937 random (5);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);

    OctaveShifter pairLeft, pairRight, soloLeft, soloRight;
    for (auto* s : { &pairLeft, &pairRight, &soloLeft, &soloRight })
        s->prepare (8000.0);

    // Several grains in lockstep, then one channel alone for a while (as in
    // mono blocks), then both again out of step.
    for (int n = 0; n < 6000; ++n)
    {
        const float l = sample (random), r = sample (random);
        float outLeft, outRight;

        if (n >= 3000 && n < 3500)
        {
            outLeft = pairLeft.process (l);
            ASSERT_EQ (bitsOf (outLeft), bitsOf (soloLeft.process (l))) << "frame " << n;
            continue;
        }

        processShifterPair (pairLeft, pairRight, l, r, outLeft, outRight);
        ASSERT_EQ (bitsOf (outLeft), bitsOf (soloLeft.process (l))) << "frame " << n;
        ASSERT_EQ (bitsOf (outRight), bitsOf (soloRight.process (r))) << "frame " << n;
    }

    EXPECT_EQ (pairLeft.ring, soloLeft.ring);
    EXPECT_EQ (pairRight.ring, soloRight.ring);
    EXPECT_EQ (bitsOf (pairRight.phase), bitsOf (soloRight.phase));
}
