// The optimised engine (shared per-frame filter quantities, reuse while the
// period and the damping pole are unchanged, channels processed stage by
// stage) against the plain arithmetic of ReferenceEngine, sample for sample,
// on plucked phrases with every knob automated.
//
// Each run is then compared with two earlier references. The bank as it was
// before loops that would ring by themselves were rebuilt: the same bits
// wherever no loop would have rung. And the tracker as it was before notes
// below its first lag range were searched and octave flips of a held note
// were ignored: a phrase whose notes all lie inside that range comes out bit
// for bit the same, except where the tracker had locked an octave below a
// note and later finds the note itself without a new attack (before: an onset
// at once; now the tuning holds for eight analyses, then follows without an
// onset). A phrase with lower notes changes.

#include "EngineTestSupport.h"
#include "PluckedPhrase.h"
#include "ReferenceEngine.h"

#include <gtest/gtest.h>

#include <cstring>

#include <functional>
#include <iostream>
#include <limits>

using namespace enginetest;

namespace
{
    // Knob positions over the phrase: glow glides (the damping pole moves every
    // frame while the period holds), the lever and halflife jump (including the
    // endless-sustain side of 0.97), intensity runs the emission pool full.
    void automation (double t, float* slots)
    {
        slots[slotIndex (OrvandelSlot::isotope)] = t < 3.5 ? 0.33f : (t < 5.0 ? 0.8f : 1.0f);
        slots[slotIndex (OrvandelSlot::halflife)] = t < 2.0 ? 0.6f : (t < 4.0 ? 0.98f : (t < 6.0 ? 0.0f : 0.97f));
        slots[slotIndex (OrvandelSlot::glow)] = t < 2.0 ? 0.5f : (t < 3.0 ? (float) std::round ((0.2 + 0.7 * (t - 2.0)) * 1000.0) / 1000.0f : 0.9f);
        slots[slotIndex (OrvandelSlot::intensity)] = t < 1.0 ? 0.6f : (t < 3.0 ? 1.0f : (t < 7.0 ? 0.45f : 0.0f));
        slots[slotIndex (OrvandelSlot::mix)] = t < 4.0 ? 0.5f : (t < 6.0 ? 1.0f : (t < 6.5 ? 0.0f : 0.7f));
        slots[slotIndex (OrvandelSlot::mode)] = t < 1.5 ? 1.0f : (t < 3.0 ? 0.4f : (t < 6.0 ? 1.6f : 1.5f));   // 1.5 rounds to 2
        slots[slotIndex (OrvandelSlot::active)] = 1.0f;
    }

    // Runs the engine (unless null) on `actual` and the reference on
    // `expected`, in irregular block lengths with one re-prepare at 5.5 s, the
    // knobs set by `knobs` (time in seconds, seven slots) before every block.
    void runBoth (OrvandelDSP* engine, ReferenceEngine& reference, Channels& expected, Channels* actual,
                  double sampleRate, const std::function<void (double, float*)>& knobs)
    {
        const int channels = (int) expected.size();
        const int length = (int) expected[0].size();
        const int sizes[] = { 512, 1, 64, 777, 7, 256, 100, 33 };
        const int reprepareAt = (int) (5.5 * sampleRate);
        bool prepared = false, reprepared = false;
        int blockIndex = 0;

        for (int start = 0; start < length;)
        {
            if (! prepared || (! reprepared && start >= reprepareAt))
            {
                if (engine != nullptr)
                    engine->prepare (sampleRate, 512);
                reference.prepare (sampleRate);
                reprepared = prepared;
                prepared = true;
            }

            const int n = std::min (sizes[blockIndex++ % 8], length - start);
            float slots[numOrvandelSlots];
            knobs (start / sampleRate, slots);
            for (int s = 0; s < numOrvandelSlots; ++s)
            {
                if (engine != nullptr)
                    engine->setParameter (s, slots[s]);
                reference.setParameter (s, slots[s]);
            }

            float* e[2] = { expected[0].data() + start, channels > 1 ? expected[1].data() + start : nullptr };
            reference.process (e, channels, n);
            if (engine != nullptr)
            {
                float* a[2] = { (*actual)[0].data() + start, channels > 1 ? (*actual)[1].data() + start : nullptr };
                juce::AudioBuffer<float> buffer (a, channels, n);
                engine->process (buffer);
            }
            start += n;
        }
    }

    // The reference alone on `output`, as runBoth runs it.
    void runReference (ReferenceEngine& reference, Channels& output, double sampleRate,
                       const std::function<void (double, float*)>& knobs)
    {
        runBoth (nullptr, reference, output, nullptr, sampleRate, knobs);
    }

    bool sameBits (const Channels& x, const Channels& y)
    {
        for (size_t ch = 0; ch < x.size(); ++ch)
            for (size_t i = 0; i < x[ch].size(); ++i)
                if (bitsOf (x[ch][i]) != bitsOf (y[ch][i]))
                    return false;
        return true;
    }

    enum class Notes { original, inRange, low, lowest, ringing };

    std::vector<PluckedNote> notesOf (Notes notes)
    {
        switch (notes)
        {
            case Notes::inRange: return PluckedPhrase::inRangeNotes();
            case Notes::low: return PluckedPhrase::lowNotes();
            case Notes::lowest: return PluckedPhrase::lowestNotes();
            case Notes::ringing: return PluckedPhrase::ringingNotes();
            case Notes::original: break;
        }
        return PluckedPhrase::notes();
    }

    struct Case
    {
        int channels;
        double sampleRate;
        const char* name;
        bool changedByCentredLoops;   // against the plain bank
        Notes notes = Notes::original;
        bool sameAsBeforeLowSearch = true;   // bit for bit the output of the tracker before the lower search
        bool changedByReachToB0 = false;     // against the lower search that stopped at 40 Hz
        bool changedByFormsReturn = false;   // against the loops that stayed centred once centred
        // The tracker's rules for legato lines, weak first partials and tones
        // stopped dead whose taking back changes the output: s (a stop is a
        // fall), c (weaker lower-search candidates), a (late attacks), w (weak
        // first partials), r (the same attack's later readings retune without
        // an onset), n (the lower search's runs of candidates), e (a minimum
        // in range that both searches see stands beside a held low note), k
        // (a period without its own first partials is no period), f (a
        // falling detection confirms the new note awaiting confirmation), u
        // (a run of weaker readings stands), h (a new note found with the
        // held note cancelled).
        const char* changedByTrackerRules = "";
    };

    // The notes with six partials, the first 25 dB below the second (as a
    // steel string's), each rising over 5 ms, decaying with a time constant
    // of 2 s and fading over the last 20 ms of its duration; two channels
    // as PluckedPhrase lays them out.
    Channels steelPhrase (double rate, const std::vector<PluckedNote>& notes)
    {
        const int length = (int) (PluckedPhrase::lengthSeconds() * rate);
        std::vector<double> mix ((size_t) length, 0.0);
        for (const auto& note : notes)
        {
            const int first = (int) (note.start * rate), count = std::min ((int) (note.duration * rate), length - first);
            for (int n = 0; n < count; ++n)
            {
                const double t = n / rate;
                const double gain = std::min ({ 1.0, t / 0.005, (note.duration - t) / 0.02 }) * std::exp (-t / 2.0);
                double v = 0.0;
                for (int k = 1; k <= 6; ++k)
                    v += (k == 1 ? 0.028 : 0.5 / k) * std::sin (6.283185307179586 * k * note.frequency * t);
                mix[(size_t) (first + n)] += note.amplitude * gain * v;
            }
        }
        Channels channels (2, std::vector<float> ((size_t) length));
        for (int n = 0; n < length; ++n)
        {
            channels[0][(size_t) n] = (float) mix[(size_t) n];
            channels[1][(size_t) n] = (float) (0.8 * mix[(size_t) n] + 0.2 * (n >= 7 ? mix[(size_t) (n - 7)] : 0.0));
        }
        return channels;
    }

    // The frame at which two outputs first differ, -1 if never.
    int firstDifference (const Channels& x, const Channels& y)
    {
        for (size_t i = 0; i < x[0].size(); ++i)
            for (size_t ch = 0; ch < x.size(); ++ch)
                if (bitsOf (x[ch][i]) != bitsOf (y[ch][i]))
                    return (int) i;
        return -1;
    }

    void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

    class ReferenceComparison : public ::testing::TestWithParam<Case> {};
}

TEST_P (ReferenceComparison, PluckedPhraseWithAutomationIsBitIdentical)
{
    const Case c = GetParam();
    juce::ScopedNoDenormals noDenormals;

    auto input = c.notes == Notes::ringing ? steelPhrase (c.sampleRate, notesOf (c.notes))
                                           : PluckedPhrase::render (c.sampleRate, notesOf (c.notes));
    input.resize ((size_t) c.channels);
    const int length = (int) input[0].size();

    // A NaN, an infinity and a huge finite spike inside the phrase.
    input[0][(size_t) (length / 3)] = std::numeric_limits<float>::quiet_NaN();
    input[(size_t) c.channels - 1][(size_t) (length / 3 + 1000)] = std::numeric_limits<float>::infinity();
    input[0][(size_t) (length / 2)] = 1.0e6f;

    auto expected = input;
    auto actual = input;

    OrvandelDSP engine;
    ReferenceEngine reference;
    runBoth (&engine, reference, expected, &actual, c.sampleRate, automation);

    for (int ch = 0; ch < c.channels; ++ch)
    {
        for (int i = 0; i < length; ++i)
        {
            const float x = expected[(size_t) ch][(size_t) i], y = actual[(size_t) ch][(size_t) i];
            ASSERT_EQ (bitsOf (x), bitsOf (y)) << "channel " << ch << " frame " << i << ": expected " << x << ", got " << y;
        }
    }

    // The runs really exercised the engine: onsets were found, the period moved
    // away from its prepared value, the emission pool was used.
    EXPECT_TRUE (engine.control().isLocked());
    EXPECT_NE (engine.emissions().generatorState(), 2463534242u);
    EXPECT_EQ (engine.emissions().generatorState(), reference.noise);
    EXPECT_EQ (engine.chain().onsetClock(), reference.onsetTime);
    EXPECT_EQ (bitsOf (engine.control().period()), bitsOf (reference.smoothedPeriod));
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ (bitsOf (engine.chain().weights()[j]), bitsOf (reference.smoothShare[j]));

    // The plain bank: the same bits exactly when no loop would have rung (the
    // engine's output is `expected`, as shown above).
    auto plainOutput = input;
    ReferenceEngine plain;
    plain.centredLoops = false;
    runReference (plain, plainOutput, c.sampleRate, automation);
    const bool changed = ! sameBits (plainOutput, expected);
    std::cout << c.name << ": " << plain.ringingLoopFrames << " loop frames would have rung ("
              << reference.ringingLoopFrames << " with the engine's tracking, " << reference.formChanges << " changes of form); "
              << (changed ? "changed" : "bit-identical") << " against the plain bank\n";
    // A loop that would ring changes the output unless its weight is zero all
    // the while (as the fundamental's is at the top of the isotope knob).
    if (changed)
        EXPECT_GT (plain.ringingLoopFrames, 0);
    EXPECT_EQ (changed, c.changedByCentredLoops);

    // The tracker before the lower search and the octave rule.
    auto beforeOutput = input;
    ReferenceEngine before;
    before.mended = false;
    runReference (before, beforeOutput, c.sampleRate, automation);
    const int firstChange = firstDifference (beforeOutput, expected);
    EXPECT_EQ (firstChange < 0, c.sameAsBeforeLowSearch)
        << (c.sameAsBeforeLowSearch ? "changed from " : "unchanged") << firstChange / c.sampleRate << " s";

    // Each rule for the whole neck alone taken back: where the output changes.
    // Nothing held before the first note and the loops' loss cap change every
    // phrase (from its first frames, and from its first loop above 55 Hz);
    // the reach below 40 Hz only the phrases with such notes; the centred
    // loops' return to plain only the phrases where a centred loop's plain
    // form stayed clear for a second, with a weight above 0, before the
    // re-prepare or the end.
    long long formChangesWithout = 0;
    const auto changeWithout = [&] (bool ReferenceEngine::*rule) {
        auto output = input;
        ReferenceEngine without;
        without.*rule = false;
        runReference (without, output, c.sampleRate, automation);
        formChangesWithout = without.formChanges;
        return firstDifference (output, expected);
    };
    const int reach = changeWithout (&ReferenceEngine::reachB0), quiet = changeWithout (&ReferenceEngine::quietUntilNote),
              cap = changeWithout (&ReferenceEngine::lossCap), forms = changeWithout (&ReferenceEngine::formsReturn);
    const auto when = [&c] (int frame) { return frame < 0 ? std::string ("unchanged") : "from " + std::to_string (frame / c.sampleRate) + " s"; };
    std::cout << c.name << " without the reach to B0: " << when (reach) << "; without the quiet before the first note: "
              << when (quiet) << "; without the loops' loss cap: " << when (cap) << "; without the loops' return to plain: "
              << when (forms) << " (" << formChangesWithout << " changes of form, " << reference.formChanges << " with it)\n";
    EXPECT_EQ (reach >= 0, c.changedByReachToB0);
    EXPECT_GE (quiet, 0);
    EXPECT_GE (cap, 0);
    EXPECT_EQ (forms >= 0, c.changedByFormsReturn);
    // Without the return a loop changes form only towards centred; with it
    // only a return comes on top.
    if (forms >= 0)
        EXPECT_GT (reference.formChanges, formChangesWithout);

    const struct
    {
        char letter;
        bool ReferenceEngine::*rule;
        const char* name;
    } trackerRules[] = { { 's', &ReferenceEngine::stopIsFall, "a stop as a fall" },
                         { 'c', &ReferenceEngine::weakCandidates, "the weaker lower-search candidates" },
                         { 'a', &ReferenceEngine::lateAttacks, "the late attacks" },
                         { 'w', &ReferenceEngine::weakFundamentals, "the weak first partials" },
                         { 'r', &ReferenceEngine::attackRetunes, "the retunes of the same attack" },
                         { 'n', &ReferenceEngine::candidateRuns, "the lower search's runs of candidates" },
                         { 'e', &ReferenceEngine::seenBelow, "a minimum in range seen by both searches" },
                         { 'k', &ReferenceEngine::chordRoots, "the common periods of chords refused" },
                         { 'f', &ReferenceEngine::fallingConfirms, "the confirmations by falling detections" },
                         { 'u', &ReferenceEngine::weakRuns, "the runs of weaker readings" },
                         { 'h', &ReferenceEngine::cancelHeld, "the search with the held note cancelled" } };
    for (const auto& r : trackerRules)
    {
        const int change = changeWithout (r.rule);
        std::cout << c.name << " without " << r.name << ": " << when (change) << "\n";
        EXPECT_EQ (change >= 0, std::strchr (c.changedByTrackerRules, r.letter) != nullptr) << "without " << r.name;
    }
}

namespace
{
    struct SteadyCase
    {
        int lever;
        float glow;
        bool changedByCentredLoops;
    };

    void PrintTo (const SteadyCase& c, std::ostream* os) { *os << "lever " << c.lever << " glow " << c.glow; }

    class PlainBankComparison : public ::testing::TestWithParam<SteadyCase> {};
}

// The plucked phrase (E2 to E4) at steady knobs, stereo at 44.1 kHz, against
// the plain bank: the settings where a loop would have rung change, all others
// keep their bits.
TEST_P (PlainBankComparison, ChangesOnlyWhereALoopWouldHaveRung)
{
    const SteadyCase c = GetParam();
    juce::ScopedNoDenormals noDenormals;
    const double rate = 44100.0;

    auto plainOutput = PluckedPhrase::render (rate);
    auto engineOutput = plainOutput;
    OrvandelDSP engine;
    ReferenceEngine plain;
    plain.centredLoops = false;
    runBoth (&engine, plain, plainOutput, &engineOutput, rate, [&c] (double, float* slots) {
        std::fill (slots, slots + numOrvandelSlots, 0.5f);
        slots[slotIndex (OrvandelSlot::glow)] = c.glow;
        slots[slotIndex (OrvandelSlot::mode)] = (float) c.lever;
        slots[slotIndex (OrvandelSlot::active)] = 1.0f;
    });

    const bool changed = ! sameBits (plainOutput, engineOutput);
    std::cout << "lever " << c.lever << " glow " << c.glow << ": " << plain.ringingLoopFrames << " loop frames would have rung; "
              << (changed ? "changed" : "bit-identical") << " against the plain bank\n";
    EXPECT_EQ (changed, plain.ringingLoopFrames > 0);
    EXPECT_EQ (changed, c.changedByCentredLoops);
}

INSTANTIATE_TEST_SUITE_P (Settings, PlainBankComparison,
                          ::testing::Values (SteadyCase { 0, 0.0f, true }, SteadyCase { 0, 0.5f, true }, SteadyCase { 0, 1.0f, false },
                                             SteadyCase { 1, 0.0f, false }, SteadyCase { 1, 0.5f, false }, SteadyCase { 1, 1.0f, false },
                                             SteadyCase { 2, 0.0f, false }, SteadyCase { 2, 0.5f, false }, SteadyCase { 2, 1.0f, true }),
                          [] (const ::testing::TestParamInfo<SteadyCase>& caseInfo) {
                              return std::string ("Lever") + std::to_string (caseInfo.param.lever) + "Glow" + std::to_string ((int) (caseInfo.param.glow * 100.0f));
                          });

INSTANTIATE_TEST_SUITE_P (Rates, ReferenceComparison,
                          // Every phrase whose notes end in their 20 ms fade inside the
                          // tracker's range changes from the tracker before: the
                          // detections of the fade read sharp and no longer retune.
                          // With the loops' loss capped per second, the loops above
                          // 55 Hz run at a feedback closer to 1, and in every phrase
                          // some plain loop would ring: all change against the plain bank.
                          // The centred loops' return to plain changes the phrases at 96
                          // and 192 kHz from 2 to 3.2 s (the glow rising while the lever is
                          // at Alpha), the low phrases at 44.1 and 48 kHz from 5.2 s, the
                          // lowest mono phrase from 7 s, the ringing phrases from 3.2 and 3.3 s;
                          // elsewhere no loop returns, or only
                          // one whose weight is 0. The stop test changes every phrase (their
                          // notes end in a 20 ms fade, which ends dead within a period); the
                          // other tracker rules only the phrases where their case comes up.
                          ::testing::Values (Case { 2, 44100.0, "Stereo44k", true, Notes::original, false, false, false, "sr" },
                                             // The low E at 82.4 Hz lies below the first lag range (86 Hz) here.
                                             Case { 1, 48000.0, "Mono48k", true, Notes::original, false, false, false, "scwr" },
                                             Case { 2, 96000.0, "Stereo96k", true, Notes::original, false, false, true, "scrne" },
                                             // The G2 under the D#3 is first found at 48.8 Hz; the D#3
                                             // ends at 7.07 s and the G2 itself comes through.
                                             Case { 2, 8000.0, "Stereo8k", true, Notes::original, false, false, false, "s" },
                                             Case { 1, 48000.0, "InRangeMono48k", true, Notes::inRange, false, true, false, "scwrn" },
                                             Case { 2, 96000.0, "InRangeStereo96k", true, Notes::inRange, false, false, true, "scwr" },
                                             // B3 first found at 123.4 Hz, itself from 4.35 s.
                                             Case { 2, 192000.0, "InRangeStereo192k", true, Notes::inRange, false, false, true, "s" },
                                             Case { 2, 44100.0, "LowNotesStereo44k", true, Notes::low, false, true, true, "scnu" },
                                             Case { 1, 48000.0, "LowNotesMono48k", true, Notes::low, false, true, true, "scrnu" },
                                             Case { 2, 96000.0, "LowNotesStereo96k", true, Notes::low, false, true, true, "scnku" },
                                             Case { 2, 8000.0, "LowNotesStereo8k", true, Notes::low, false, false, false, "sru" },
                                             Case { 2, 48000.0, "LowestNotesStereo48k", true, Notes::lowest, false, true, false, "scnu" },
                                             Case { 1, 44100.0, "LowestNotesMono44k", true, Notes::lowest, false, true, false, "scnku" },
                                             // Notes with a weak first partial over the last one still
                                             // ringing: at 48 kHz the G2 over the E2 is found with the
                                             // E2 cancelled (35 ms after its start).
                                             Case { 1, 48000.0, "RingingMono48k", true, Notes::ringing, false, true, true, "scwrekh" },
                                             Case { 2, 44100.0, "RingingStereo44k", true, Notes::ringing, false, true, true, "scrnk" }),
                          [] (const ::testing::TestParamInfo<Case>& caseInfo) { return std::string (caseInfo.param.name); });
