#include "OctaveShifter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    constexpr double twoPi = 6.283185307179586;

    // A shifter on a 1024-slot ring with 256-sample grains holding ring[i] = i + offset.
    OctaveShifter rampShifter (int writeIndex, float offset)
    {
        OctaveShifter shifter;
        shifter.size = 1024;
        shifter.windowLength = 256;
        shifter.writeIndex = writeIndex;
        shifter.ring.resize (1024);
        for (int i = 0; i < 1024; ++i)
            shifter.ring[(size_t) i] = (float) i + offset;
        return shifter;
    }

    // Energy of y in the DFT bins lo..hi (bin spacing 1 / y.size()), positive
    // and negative frequencies together, on the scale of the sum of squares.
    double binEnergy (const std::vector<float>& y, int lo, int hi)
    {
        const double n = (double) y.size();
        double energy = 0.0;
        for (int k = lo; k <= hi; ++k)
        {
            double re = 0.0, im = 0.0;
            for (size_t i = 0; i < y.size(); ++i)
            {
                const double angle = twoPi * k * (double) i / n;
                re += y[i] * std::cos (angle);
                im -= y[i] * std::sin (angle);
            }
            energy += 2.0 * (re * re + im * im) / n;
        }
        return energy;
    }
}

TEST (OctaveShifter, PrepareSizesTheGrainsFromTheSampleRate)
{
    struct Case { double sampleRate; int windowLength; };
    const Case cases[] = {
        { 8000.0, 368 }, { 22050.0, 1014 }, { 44100.0, 2028 }, { 48000.0, 2208 },
        { 96000.0, 4416 }, { 192000.0, 8832 }, { 5587.0, 257 }, { 4000.0, 256 },
    };

    for (const auto& c : cases)
    {
        OctaveShifter shifter;
        shifter.writeIndex = 5;
        shifter.phase = 0.5f;
        shifter.smoothed = 2.0f;
        shifter.ring.assign (10, 1.0f);

        shifter.prepare (c.sampleRate);
        EXPECT_EQ (shifter.windowLength, c.windowLength) << c.sampleRate;
        EXPECT_EQ (shifter.size, 4 * c.windowLength) << c.sampleRate;
        EXPECT_EQ (shifter.ring, std::vector<float> ((size_t) shifter.size, 0.0f)) << c.sampleRate;
        EXPECT_EQ (shifter.writeIndex, 0);
        EXPECT_EQ (shifter.phase, 0.0f);
        EXPECT_EQ (shifter.smoothed, 0.0f);
    }
}

TEST (OctaveShifter, ReadGrainTapsTheRampThroughItsWindow)
{
    const auto shifter = rampShifter (10, 0.0f);
    struct Case { float x, expected; };
    // x = 0.25 trails slot 10 by 193 samples: position 841, window 0.5.
    const Case cases[] = { { 0.0f, 0.0f }, { 0.25f, 420.5f }, { 0.5f, 905.0f }, { 0.75f, 484.5f } };
    for (const auto& c : cases)
        EXPECT_EQ (shifter.readGrain (c.x), c.expected) << "x " << c.x;

    // Between slots the tap interpolates linearly: x half a step before 0.5 reads position 904.5.
    const float x = 0.5f - 0.5f / 256.0f;
    EXPECT_FLOAT_EQ (shifter.readGrain (x) / (0.5f - 0.5f * std::cos (x * 6.2831855f)), 904.5f);
}

TEST (OctaveShifter, PositionRoundedOntoTheRingEndReadsSlotZero)
{
    // Here windowLength * (1 - x) + 1 is one float step above writeIndex = 200, so the
    // position is a hair below 0 and lands exactly on 1024 after the wrap.
    const auto shifter = rampShifter (200, 1.0f);
    const float x = 0.222656205f;
    const float window = 0.5f - 0.5f * std::cos (x * 6.2831855f);
    EXPECT_EQ (shifter.readGrain (x), window * 1.0f); // slot 0 holds 1
}

TEST (OctaveShifter, FirstProcessReturnsZeroWhateverTheSample)
{
    for (float sample : { 1.0f, -0.75f, 1000.0f })
    {
        OctaveShifter shifter;
        shifter.prepare (48000.0);
        EXPECT_EQ (shifter.process (sample), 0.0f);
        EXPECT_EQ (shifter.phase, 1.0f / 2208.0f);
        EXPECT_EQ (shifter.writeIndex, 1);
        EXPECT_EQ (shifter.ring[0], sample);
    }
}

TEST (OctaveShifter, ConstantInputFadesInThenPassesAtUnityGain)
{
    OctaveShifter shifter;
    shifter.prepare (48000.0);

    std::vector<float> out (1, 0.0f); // out[call], calls counted from 1
    for (int call = 1; call <= 4 * 2208 + 100; ++call)
        out.push_back (shifter.process (1.0f));

    // Neither tap reaches a written slot before call 553: the phase accumulates
    // 1/2208 in float and runs slightly ahead, so the second tap gets there one
    // call earlier than exact arithmetic would.
    for (int call = 1; call <= 552; ++call)
        ASSERT_EQ (out[(size_t) call], 0.0f) << "call " << call;
    EXPECT_GT (out[553], 0.0f);

    // Around call 1657 only one tap reads written samples, at the window's midpoint.
    float dip = 1.0f;
    int dipAt = 0;
    for (int call = 1400; call <= 1900; ++call)
        if (out[(size_t) call] < dip)
            dip = out[(size_t) call], dipAt = call;
    EXPECT_NEAR (dip, 0.5f, 0.01f);
    EXPECT_NEAR (dipAt, 1657, 3);

    // From call 2209 both taps read written samples and the windows sum to 1.
    for (size_t call = 2209; call < out.size(); ++call)
        ASSERT_NEAR (out[call], 1.0f, 1e-6f) << "call " << call;
}

TEST (OctaveShifter, SineComesOutAnOctaveHigher)
{
    constexpr double sampleRate = 48000.0;
    OctaveShifter shifter;
    shifter.prepare (sampleRate);

    std::vector<float> out;
    for (int n = 0; n < 9600 + 48000; ++n)
    {
        const float y = shifter.process ((float) (0.5 * std::sin (twoPi * 200.0 * n / sampleRate)));
        if (n >= 9600)
            out.push_back (y); // one second after the start-up: 1 Hz bins
    }

    double total = 0.0;
    for (float y : out)
        total += (double) y * y;
    ASSERT_GT (total, 1000.0); // about the energy of the 0.5 input sine

    // The grain seams split the octave into lines about 21.7 Hz apart around 400 Hz.
    EXPECT_GT (binEnergy (out, 350, 450) / total, 0.95);
    EXPECT_LT (binEnergy (out, 150, 250) / total, 0.01);
}
