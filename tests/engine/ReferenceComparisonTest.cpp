// The optimised engine (shared per-frame filter quantities, reuse while the
// period and the damping pole are unchanged, channels processed stage by
// stage) against the plain arithmetic of ReferenceEngine, sample for sample,
// on plucked phrases with every knob automated.
//
// Each run is also compared with the reference as it was before notes below
// the tracker's first lag range were searched and octave flips of a held note
// were ignored: a phrase whose notes all lie inside that range comes out bit
// for bit the same, except where the tracker had locked an octave below a
// note and later finds the note itself without a new attack (before: an onset
// at once; now the tuning holds for eight analyses, then follows without an
// onset). A phrase with lower notes changes.

#include "EngineTestSupport.h"
#include "PluckedPhrase.h"
#include "ReferenceEngine.h"

#include <gtest/gtest.h>

#include <limits>

using namespace enginetest;

namespace
{
    // Knob positions over the phrase: glow glides (the damping pole moves every
    // frame while the period holds), the lever and halflife jump (including the
    // endless-sustain side of 0.97), intensity runs the emission pool full.
    void automation (double t, float* slots)
    {
        slots[0] = t < 3.5 ? 0.33f : (t < 5.0 ? 0.8f : 1.0f);                        // isotope
        slots[1] = t < 2.0 ? 0.6f : (t < 4.0 ? 0.98f : (t < 6.0 ? 0.0f : 0.97f));     // halflife
        slots[2] = t < 2.0 ? 0.5f : (t < 3.0 ? (float) std::round ((0.2 + 0.7 * (t - 2.0)) * 1000.0) / 1000.0f : 0.9f); // glow
        slots[3] = t < 1.0 ? 0.6f : (t < 3.0 ? 1.0f : (t < 7.0 ? 0.45f : 0.0f));     // intensity
        slots[4] = t < 4.0 ? 0.5f : (t < 6.0 ? 1.0f : (t < 6.5 ? 0.0f : 0.7f));      // mix
        slots[5] = t < 1.5 ? 1.0f : (t < 3.0 ? 0.4f : (t < 6.0 ? 1.6f : 1.5f));      // mode (1.5 rounds to 2)
        slots[6] = 1.0f;
    }

    enum class Notes { original, inRange, low };

    struct Case
    {
        int channels;
        double sampleRate;
        const char* name;
        Notes notes = Notes::original;
        bool sameAsBefore = true;     // bit for bit the output from before the lower search
    };

    std::vector<PluckedPhrase::Note> notesOf (Notes notes)
    {
        switch (notes)
        {
            case Notes::inRange: return PluckedPhrase::inRangeNotes();
            case Notes::low: return PluckedPhrase::lowNotes();
            case Notes::original: break;
        }
        return PluckedPhrase::notes();
    }

    void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

    class ReferenceComparison : public ::testing::TestWithParam<Case> {};
}

TEST_P (ReferenceComparison, PluckedPhraseWithAutomationIsBitIdentical)
{
    const Case c = GetParam();
    juce::ScopedNoDenormals noDenormals;

    auto input = PluckedPhrase::render (c.sampleRate, notesOf (c.notes));
    input.resize ((size_t) c.channels);
    const int length = (int) input[0].size();

    // A NaN, an infinity and a huge finite spike inside the phrase.
    input[0][(size_t) (length / 3)] = std::numeric_limits<float>::quiet_NaN();
    input[(size_t) c.channels - 1][(size_t) (length / 3 + 1000)] = std::numeric_limits<float>::infinity();
    input[0][(size_t) (length / 2)] = 1.0e6f;

    auto expected = input;
    auto actual = input;
    auto unmended = input;

    OrvandelDSP engine;
    ReferenceEngine reference, before;
    before.mended = false;
    engine.prepare (c.sampleRate, 512);
    reference.prepare (c.sampleRate);
    before.prepare (c.sampleRate);

    // Irregular block lengths, one re-prepare at 5.5 s.
    const int sizes[] = { 512, 1, 64, 777, 7, 256, 100, 33 };
    const int reprepareAt = (int) (5.5 * c.sampleRate);
    bool reprepared = false;
    int blockIndex = 0;

    for (int start = 0; start < length;)
    {
        if (! reprepared && start >= reprepareAt)
        {
            engine.prepare (c.sampleRate, 512);
            reference.prepare (c.sampleRate);
            before.prepare (c.sampleRate);
            reprepared = true;
        }

        const int n = std::min (sizes[blockIndex++ % 8], length - start);
        float slots[7];
        automation (start / c.sampleRate, slots);
        for (int s = 0; s < 7; ++s)
        {
            engine.setParameter (s, slots[s]);
            reference.setParameter (s, slots[s]);
            before.setParameter (s, slots[s]);
        }

        float* e[2] = { expected[0].data() + start, c.channels > 1 ? expected[1].data() + start : nullptr };
        float* a[2] = { actual[0].data() + start, c.channels > 1 ? actual[1].data() + start : nullptr };
        float* u[2] = { unmended[0].data() + start, c.channels > 1 ? unmended[1].data() + start : nullptr };
        reference.process (e, c.channels, n);
        before.process (u, c.channels, n);
        juce::AudioBuffer<float> buffer (a, c.channels, n);
        engine.process (buffer);
        start += n;
    }

    for (int ch = 0; ch < c.channels; ++ch)
    {
        for (int i = 0; i < length; ++i)
        {
            const float x = expected[(size_t) ch][(size_t) i], y = actual[(size_t) ch][(size_t) i];
            ASSERT_EQ (bitsOf (x), bitsOf (y)) << "channel " << ch << " frame " << i << ": expected " << x << ", got " << y;
        }
    }

    int firstChange = -1;
    for (int i = 0; i < length && firstChange < 0; ++i)
        for (int ch = 0; ch < c.channels; ++ch)
            if (bitsOf (unmended[(size_t) ch][(size_t) i]) != bitsOf (expected[(size_t) ch][(size_t) i]))
                firstChange = i;
    EXPECT_EQ (firstChange < 0, c.sameAsBefore)
        << (c.sameAsBefore ? "changed from " : "unchanged") << firstChange / c.sampleRate << " s";

    // The runs really exercised the engine: onsets were found, the period moved
    // away from its prepared value, the emission pool was used.
    EXPECT_TRUE (engine.locked);
    EXPECT_NE (engine.noiseState, 2463534242u);
    EXPECT_EQ (engine.noiseState, reference.noise);
    EXPECT_EQ (engine.onsetTime, reference.onsetTime);
    EXPECT_EQ (bitsOf (engine.smoothedPeriod), bitsOf (reference.smoothedPeriod));
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ (bitsOf (engine.smoothedShare[j]), bitsOf (reference.smoothShare[j]));
}

INSTANTIATE_TEST_SUITE_P (Rates, ReferenceComparison,
                          ::testing::Values (Case { 2, 44100.0, "Stereo44k" },
                                             // The low E at 82.4 Hz lies below the first lag range (86 Hz) here.
                                             Case { 1, 48000.0, "Mono48k", Notes::original, false },
                                             Case { 2, 96000.0, "Stereo96k", Notes::original, false },
                                             // The G2 under the D#3 is first found at 48.8 Hz; the D#3
                                             // ends at 7.07 s and the G2 itself comes through.
                                             Case { 2, 8000.0, "Stereo8k", Notes::original, false },
                                             Case { 1, 48000.0, "InRangeMono48k", Notes::inRange },
                                             Case { 2, 96000.0, "InRangeStereo96k", Notes::inRange },
                                             // B3 first found at 123.4 Hz, itself from 4.35 s.
                                             Case { 2, 192000.0, "InRangeStereo192k", Notes::inRange, false },
                                             Case { 2, 44100.0, "LowNotesStereo44k", Notes::low, false },
                                             Case { 1, 48000.0, "LowNotesMono48k", Notes::low, false },
                                             Case { 2, 96000.0, "LowNotesStereo96k", Notes::low, false },
                                             Case { 2, 8000.0, "LowNotesStereo8k", Notes::low, true }),
                          [] (const ::testing::TestParamInfo<Case>& caseInfo) { return std::string (caseInfo.param.name); });
