// A resonator loop that changes between its plain and its centred form does
// so without a seam: held low notes, with the glow fixed or swept, show no
// click that the bank without the centred form does not show too, and each
// loop changes form at most once a second. A loop the glow takes into its
// ringing band goes centred at once, and plain again a second (and a glide)
// after the glow takes it out.
//
// The click detector: the output through a fourth-order difference (a steep
// high-pass), its energy in frames of 64 samples, and each frame against the
// loudest of the frames within 0.1 s on either side, leaving out its own
// three neighbours on each side. A frame more than 8 dB above that stands
// out. (Against the loudest rather than the median: a low note's waveform
// puts its high-frequency energy in one place per period, so within a period
// the frames differ by more than 8 dB; the same place in the periods around
// is as loud, a click is louder than all of them.) A frame of the engine that
// stands out must have one within two frames that stands out on the plain
// bank too, wherever a loop changed form in the 0.1 s before it. Elsewhere
// the two banks differ only where the plain one rings by itself; a frame
// standing out there alone may exceed the threshold by a hair at most.

#include "EngineTestSupport.h"
#include "ReferenceEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

using namespace enginetest;

namespace
{
    constexpr double pi = 3.141592653589793;
    constexpr int clickFrame = 64;
    constexpr double neighbourhoodSeconds = 0.1;
    constexpr double standOutDecibels = 8.0;
    constexpr int matchFrames = 2;
    constexpr int ownNeighbours = 3;
    constexpr double seamSeconds = 0.1;
    // The most a frame away from any change of form stands out alone: 10.7 dB
    // at 96 kHz, Gamma, glow swept, B1, 0.4 s in (0.3 s after the loop went
    // centred), where the plain bank rings by itself all the while; the loops'
    // loss cap, which keeps their feedback nearer 1 there, lifted it from 8.1 dB.
    constexpr double elsewhereDecibels = 12.0;

    // Frames that stand out, by index, with how far above their neighbourhood (dB).
    std::vector<std::pair<int, double>> standingOut (const std::vector<float>& x, double rate, int fromFrame, int toFrame)
    {
        const int frames = (int) x.size() / clickFrame;
        std::vector<double> energy ((size_t) frames, 0.0);
        for (int f = 0; f < frames; ++f)
            for (int i = std::max (4, f * clickFrame); i < (f + 1) * clickFrame; ++i)
            {
                const double d = x[(size_t) i] - 4.0 * x[(size_t) i - 1] + 6.0 * x[(size_t) i - 2] - 4.0 * x[(size_t) i - 3] + x[(size_t) i - 4];
                energy[(size_t) f] += d * d;
            }

        const int reach = (int) (neighbourhoodSeconds * rate / clickFrame);
        std::vector<std::pair<int, double>> out;
        for (int f = std::max (fromFrame, reach); f < std::min (toFrame, frames - reach); ++f)
        {
            double loudest = 0.0;
            for (int g = f - reach; g <= f + reach; ++g)
                if (std::abs (g - f) > ownNeighbours)
                    loudest = std::max (loudest, energy[(size_t) g]);
            const double excess = 10.0 * std::log10 ((energy[(size_t) f] + 1e-30) / (loudest + 1e-30));
            if (excess > standOutDecibels)
                out.push_back ({ f, excess });
        }
        return out;
    }

    struct SeamCase
    {
        double rate, frequency;
        int lever;
        float glow;                  // below 0: swept from 0 to 1 over the held tone, a step per block
    };

    void PrintTo (const SeamCase& c, std::ostream* os)
    {
        *os << c.frequency << " Hz at " << c.rate << ", lever " << c.lever << ", glow " << (c.glow < 0.0f ? std::string ("swept") : std::to_string (c.glow));
    }

    std::vector<SeamCase> seamCases()
    {
        std::vector<SeamCase> cases;
        for (double rate : { 48000.0, 96000.0 })
            for (double frequency : { 55.0, 61.74, 82.41, 110.0 })
                for (int lever : { 2, 0 })
                    for (float glow : { 0.5f, 0.7f, 0.9f, -1.0f })
                        cases.push_back ({ rate, frequency, lever, glow });
        return cases;
    }

    class LoopFormSeams : public ::testing::TestWithParam<SeamCase> {};

    constexpr double toneSeconds = 6.0, tailSeconds = 1.0;
    constexpr int blockSize = 256;

    // A held tone of harmonics 1 to 10 at 1/k, slowly fading, then silence.
    std::vector<float> heldTone (double rate, double frequency)
    {
        std::vector<float> x ((size_t) ((toneSeconds + tailSeconds) * rate), 0.0f);
        for (size_t n = 0; n < (size_t) (toneSeconds * rate); ++n)
        {
            const double t = (double) n / rate;
            double v = 0.0;
            for (int k = 1; k <= 10; ++k)
                v += std::sin (2.0 * pi * k * frequency * t) / k;
            x[n] = (float) (0.2 * v * std::exp (-t / 4.0) * std::min (1.0, (toneSeconds - t) / 0.02));
        }
        return x;
    }

    // Gamma or Alpha, intensity 0.15, half-life 0.8, mix 1; the glow fixed or swept.
    void render (ReferenceEngine& engine, std::vector<float>& x, double rate, const SeamCase& c)
    {
        engine.prepare (rate);
        const int length = (int) x.size();
        const int sweepBlocks = (int) (toneSeconds * rate) / blockSize;
        for (int start = 0, block = 0; start < length; start += blockSize, ++block)
        {
            const float glow = c.glow >= 0.0f ? c.glow : (float) std::min (1.0, (double) block / sweepBlocks);
            setSlots (engine, 0.5f, 0.8f, glow, 0.15f, 1.0f, (float) c.lever);
            float* channel = x.data() + start;
            engine.process (&channel, 1, std::min (blockSize, length - start));
        }
    }
}

TEST_P (LoopFormSeams, NoClickThatThePlainBankDoesNotHave)
{
    const SeamCase c = GetParam();
    juce::ScopedNoDenormals noDenormals;

    // The engine's arithmetic (bit for bit, as the reference comparison shows)
    // and the bank without the centred form.
    const auto input = heldTone (c.rate, c.frequency);
    auto mended = input, plain = input;
    ReferenceEngine engine, plainBank;
    plainBank.centredLoops = false;
    render (engine, mended, c.rate, c);
    render (plainBank, plain, c.rate, c);

    // From after the attack to the end of the tail.
    const int from = (int) (0.3 * c.rate / clickFrame), to = (int) mended.size() / clickFrame;
    const auto clicks = standingOut (mended, c.rate, from, to);
    const auto plainClicks = standingOut (plain, c.rate, from, to);

    // The engine's frame counter starts at 0 with the render (one prepare).
    const auto afterChangeOfForm = [&] (int frame) {
        return std::any_of (engine.formChangeFrames.begin(), engine.formChangeFrames.end(), [&] (std::uint32_t change) {
            const double since = ((double) frame * clickFrame - (double) change) / c.rate;
            return since >= -(double) clickFrame / c.rate && since <= seamSeconds;
        });
    };

    double worst = 0.0, worstElsewhere = 0.0;
    int unmatched = 0;
    for (const auto& [frame, excess] : clicks)
    {
        const bool shared = std::any_of (plainClicks.begin(), plainClicks.end(),
                                         [frame = frame] (const auto& p) { return std::abs (p.first - frame) <= matchFrames; });
        if (shared)
            continue;
        if (afterChangeOfForm (frame))
        {
            ++unmatched;
            worst = std::max (worst, excess);
        }
        else
        {
            worstElsewhere = std::max (worstElsewhere, excess);
        }
    }

    std::cout << c.frequency << " Hz, " << c.rate << " Hz, lever " << c.lever << ", glow " << c.glow << ": " << engine.formChanges
              << " changes of form, " << engine.ringingLoopFrames << " loop frames would have rung; " << clicks.size() << " frames stand out ("
              << plainClicks.size() << " on the plain bank), alone elsewhere up to " << worstElsewhere << " dB\n";
    EXPECT_EQ (unmatched, 0) << "worst " << worst << " dB";
    EXPECT_LE (worstElsewhere, elsewhereDecibels);

    // At most one change of form per loop per second of the held note.
    for (int k = 0; k < 4; ++k)
        EXPECT_LE (engine.formChangesOf[k], (long long) (toneSeconds + tailSeconds)) << "loop " << k + 1;
}

INSTANTIATE_TEST_SUITE_P (HeldNotes, LoopFormSeams, ::testing::ValuesIn (seamCases()),
                          [] (const ::testing::TestParamInfo<SeamCase>& info) {
                              const auto& c = info.param;
                              return std::to_string ((int) c.rate) + "Hz_" + std::to_string ((int) std::round (c.frequency * 100.0)) + "cHz_lever"
                                   + std::to_string (c.lever) + (c.glow < 0.0f ? std::string ("_glowSwept") : "_glow" + std::to_string ((int) std::round (c.glow * 100.0f)));
                          });

namespace
{
    // The glow's schedule for the return test: clear of the ringing band,
    // inside it, clear again.
    constexpr double returnRate = 48000.0, returnFrequency = 220.0;
    constexpr double bandEntrySeconds = 1.5, bandExitSeconds = 3.0;
    constexpr float clearGlow = 0.5f, ringingGlow = 0.0f;
    // The engine's glow smoothing, the loops' hold and glide.
    constexpr double glowRampSeconds = 0.05, holdSeconds = 1.0, glideSeconds = 0.03;
    constexpr int returnBlock = 64;
}

TEST (LoopFormReturn, ALoopTurnsPlainASecondAfterTheGlowLeavesItsRingingBand)
{
    // A3 held at Alpha: at glow 0 its third and fourth loops ring by
    // themselves (their plain form's gain exceeds 1 near a fifth of their
    // harmonic), at glow 0.5 they are clear by the margin. Through the engine
    // (bit for bit what the reference does, whose forms the test reads) and
    // against the plain bank for clicks.
    juce::ScopedNoDenormals noDenormals;
    const double rate = returnRate;
    const auto input = heldTone (rate, returnFrequency);
    auto viaEngine = input, viaReference = input, viaPlain = input;

    OrvandelDSP engine;
    ReferenceEngine reference, plainBank;
    plainBank.centredLoops = false;
    engine.prepare (rate, returnBlock);
    reference.prepare (rate);
    plainBank.prepare (rate);

    const int length = (int) input.size();
    const auto frameAt = [rate] (double seconds) { return (int) (seconds * rate); };
    const int toneEnd = frameAt (toneSeconds);
    constexpr int loops[] = { 2, 3 };   // the third and fourth
    int centredAt[4] = { -1, -1, -1, -1 }, clearFrom[4] = { -1, -1, -1, -1 }, plainAt[4] = { -1, -1, -1, -1 };
    int changesAfterReturn[4] = {};

    for (int start = 0; start < length; start += returnBlock)
    {
        const int n = std::min (returnBlock, length - start);
        const double t = start / rate;
        const float glow = t >= bandEntrySeconds && t < bandExitSeconds ? ringingGlow : clearGlow;
        setSlots (engine, 0.5f, 0.8f, glow, 0.15f, 1.0f, 0.0f);
        setSlots (reference, 0.5f, 0.8f, glow, 0.15f, 1.0f, 0.0f);
        setSlots (plainBank, 0.5f, 0.8f, glow, 0.15f, 1.0f, 0.0f);

        float* e = viaEngine.data() + start;
        juce::AudioBuffer<float> buffer (&e, 1, n);
        engine.process (buffer);
        float* r = viaReference.data() + start;
        reference.process (&r, 1, n);
        float* q = viaPlain.data() + start;
        plainBank.process (&q, 1, n);
        for (int i = start; i < start + n; ++i)
            ASSERT_EQ (bitsOf (viaEngine[(size_t) i]), bitsOf (viaReference[(size_t) i])) << "frame " << i;

        // The forms at the end of the block; the reference's frame counter
        // counts from this prepare.
        const int end = (int) reference.counter;
        for (int k : loops)
        {
            if (t >= bandEntrySeconds && centredAt[k] < 0 && reference.centred[k])
                centredAt[k] = end;
            if (centredAt[k] >= 0 && plainAt[k] < 0)
            {
                if (reference.clearFrames[k] > 0)
                    clearFrom[k] = end - reference.clearFrames[k];
                if (reference.blend[k] == 0)
                    plainAt[k] = end;
            }
            else if (plainAt[k] >= 0 && reference.blend[k] != 0)
                ++changesAfterReturn[k];
        }
    }

    const int glide = (int) (glideSeconds * rate);
    for (int k : loops)
    {
        SCOPED_TRACE ("loop " + std::to_string (k + 1));
        // Centred while the glow glides into the band.
        ASSERT_GE (centredAt[k], 0);
        EXPECT_LE (centredAt[k], frameAt (bandEntrySeconds + glowRampSeconds) + returnBlock);

        // Clear from a frame while the glow glides out of the band, plain a
        // second and a glide after that (to within a block), and plain for
        // the rest of the note.
        ASSERT_GE (plainAt[k], 0);
        EXPECT_GE (clearFrom[k], frameAt (bandExitSeconds));
        EXPECT_LE (clearFrom[k], frameAt (bandExitSeconds + glowRampSeconds));
        const int returnFrames = plainAt[k] - clearFrom[k];
        EXPECT_GE (returnFrames, frameAt (holdSeconds) + glide - 1);
        EXPECT_LT (returnFrames, frameAt (holdSeconds) + glide - 1 + returnBlock);
        EXPECT_LT (plainAt[k], toneEnd);
        EXPECT_EQ (changesAfterReturn[k], 0);

        // No click where it glides back that the plain bank does not have.
        const int changeFrame = plainAt[k] - glide;
        const int from = changeFrame / clickFrame - 1, to = (changeFrame + frameAt (seamSeconds)) / clickFrame + 1;
        const auto clicks = standingOut (viaEngine, rate, from, to), plainClicks = standingOut (viaPlain, rate, from, to);
        double worst = 0.0;
        for (const auto& [frame, excess] : clicks)
            if (std::none_of (plainClicks.begin(), plainClicks.end(), [frame = frame] (const auto& p) { return std::abs (p.first - frame) <= matchFrames; }))
                worst = std::max (worst, excess);
        std::cout << "loop " << k + 1 << ": centred at " << centredAt[k] / rate << " s, clear from " << clearFrom[k] / rate
                  << " s, plain at " << plainAt[k] / rate << " s (" << returnFrames / rate << " s later); " << clicks.size()
                  << " frames stand out within " << seamSeconds << " s of the return (" << plainClicks.size() << " on the plain bank)\n";
        EXPECT_EQ (worst, 0.0) << "a click of " << worst << " dB at the return";
    }
}
