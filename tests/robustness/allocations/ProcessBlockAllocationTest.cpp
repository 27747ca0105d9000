// The audio thread allocates nothing: every heap call made while processBlock
// runs is counted (see AllocationCounter.h), for the whole processor with
// the real engine, at every lever position, under automation, after
// re-preparing, on bad input and with the editor open.

#include "AllocationCounter.h"
#include "MessagePump.h"
#include "PluckedString.h"
#include "ProcessorRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <thread>

namespace
{
    std::string describe (const AllocationCounter::Counts& c)
    {
        return std::to_string (c.allocations) + " allocations, " + std::to_string (c.deallocations)
             + " deallocations, " + std::to_string (c.reallocations) + " reallocations (first of "
             + std::to_string (c.firstSize) + " bytes)";
    }

    struct AudioThreadAllocations : ::testing::Test
    {
        ProcessorRig rig;
        AllocationCounter::Counts seen;
        std::vector<std::vector<float>> phrase;
        int phrasePosition = 0;

        void SetUp() override
        {
            ASSERT_TRUE (rig.setChannels (2));
            prepare (48000.0, 512);
        }

        void prepare (double sampleRate, int blockSize)
        {
            rig.prepare (sampleRate, blockSize);
            phrase = { renderPluck (sampleRate, 110.0, 0.7f, 0.5, 1.0, 3),
                       renderPluck (sampleRate, 110.5, 0.6f, 0.5, 1.0, 4) };
            phrasePosition = 0;
        }

        // One block of the phrase through processBlock, the counter armed for
        // exactly the duration of the call.
        void processCounted (juce::AudioBuffer<float>& buffer)
        {
            fillBlock (buffer, phrase, phrasePosition);
            phrasePosition = (phrasePosition + buffer.getNumSamples()) % (int) phrase[0].size();

            const AllocationCounter::Scope scope (seen);
            rig.process (buffer);
        }

        void processBlocks (int channels, int blockSize, int count)
        {
            juce::AudioBuffer<float> buffer (channels, blockSize);
            for (int i = 0; i < count; ++i)
                processCounted (buffer);
        }
    };
}

// The counter itself: each form of allocation is seen while armed, none while
// disarmed, and none made by another thread.
TEST (AllocationCounterTest, SeesEveryFormOfAllocationOnTheArmedThreadOnly)
{
    struct alignas (64) Wide { char bytes[64]; };
    void* volatile sink = nullptr;

    AllocationCounter::Counts counts;
    {
        const AllocationCounter::Scope scope (counts);
        delete static_cast<int*> (sink = new int (1));
        delete[] static_cast<int*> (sink = new int[3]);
        delete static_cast<Wide*> (sink = new Wide());
        delete[] static_cast<Wide*> (sink = new Wide[2]);
        delete static_cast<int*> (sink = new (std::nothrow) int (2));
        std::free (sink = std::malloc (10));
        std::free (sink = std::calloc (2, 8));
        std::free (sink = std::aligned_alloc (64, 128));
        void* aligned = nullptr;
        ASSERT_EQ (posix_memalign (&aligned, 32, 40), 0);
        sink = std::realloc (aligned, 400);
        std::free (sink);
    }

    // Five through operator new, four through the C functions (and one realloc),
    // which a sanitizer's build does not count.
    const bool countsC = AllocationCounter::countsCAllocations();
    EXPECT_EQ (counts.allocations, countsC ? 9 : 5);
    EXPECT_EQ (counts.deallocations, countsC ? 9 : 5);
    EXPECT_EQ (counts.reallocations, countsC ? 1 : 0);
    EXPECT_EQ (counts.firstSize, sizeof (int));

    AllocationCounter::Counts containers;
    {
        const AllocationCounter::Scope scope (containers);
        std::vector<float> v (100);
        const juce::String text ("a string long enough to need the heap");
        sink = v.data();
        sink = const_cast<char*> (text.toRawUTF8());
    }
    EXPECT_GE (containers.allocations, 2);

    // Another thread allocating while this one is armed is not counted here.
    std::atomic<int> step { 0 };
    std::thread other ([&]
    {
        while (step.load() != 1) std::this_thread::yield();
        for (int i = 0; i < 5; ++i)
            delete static_cast<int*> (sink = new int (i));
        step = 2;
    });

    AllocationCounter::Counts elsewhere;
    {
        const AllocationCounter::Scope scope (elsewhere);
        step = 1;
        while (step.load() != 2) std::this_thread::yield();
    }
    other.join();
    EXPECT_EQ (elsewhere.total(), 0);
}

TEST_F (AudioThreadAllocations, NoneAtAnyLeverPositionOrKnobExtreme)
{
    const float knobValues[] = { 0.0f, 0.5f, 1.0f };

    for (int mode = 0; mode < 3; ++mode)
    {
        for (const float knob : knobValues)
        {
            rig.setRaw ("mode", (float) mode);
            for (const auto* id : { "isotope", "halflife", "glow", "intensity", "mix" })
                rig.setRaw (id, knob);

            processBlocks (2, 512, 12);
            EXPECT_EQ (seen.total(), 0) << "mode " << mode << ", knobs at " << knob << ": " << describe (seen);
        }
    }

    // The endless sustain just past the last finite half-life, and the foot switch off.
    rig.setRaw ("halflife", 0.98f);
    processBlocks (2, 512, 12);
    rig.setRaw ("active", 0.0f);
    processBlocks (2, 512, 4);
    rig.setRaw ("active", 1.0f);
    processBlocks (2, 512, 4);
    EXPECT_EQ (seen.total(), 0) << describe (seen);
}

TEST_F (AudioThreadAllocations, NoneUnderAutomationBetweenAndWithinBlocks)
{
    juce::Random random (99);
    const auto& ids = orvandelParameterIds();
    juce::AudioBuffer<float> buffer (2, 512);

    for (int block = 0; block < 200; ++block)
    {
        // Between blocks, from the host's side.
        for (int n = 0; n < 3; ++n)
            rig.setNormalised (ids[random.nextInt (ids.size())], random.nextFloat());

        // Within the block: the host splits it at an automation point.
        fillBlock (buffer, phrase, phrasePosition);
        phrasePosition = (phrasePosition + 512) % (int) phrase[0].size();
        const int split = random.nextInt (513);
        juce::AudioBuffer<float> head (buffer.getArrayOfWritePointers(), 2, 0, split);
        juce::AudioBuffer<float> tail (buffer.getArrayOfWritePointers(), 2, split, 512 - split);

        {
            const AllocationCounter::Scope scope (seen);
            rig.process (head);
        }
        rig.setNormalised (ids[random.nextInt (ids.size())], random.nextFloat());
        {
            const AllocationCounter::Scope scope (seen);
            rig.process (tail);
        }
    }

    EXPECT_EQ (seen.total(), 0) << describe (seen);
}

TEST_F (AudioThreadAllocations, NoneAfterRePreparingAtOtherRatesLayoutsAndSizes)
{
    struct Setting { double rate; int prepared, channels, processed; };
    const Setting settings[] = {
        { 96000.0, 1024, 2, 1024 },
        { 44100.0, 64, 2, 2048 },   // blocks far longer than announced
        { 8000.0, 1, 2, 1 },
        { 192000.0, 4096, 1, 4096 },
        { 22050.0, 480, 1, 0 },     // empty blocks
        { 48000.0, 512, 2, 333 },
    };

    for (const auto& s : settings)
    {
        ASSERT_TRUE (rig.setChannels (s.channels));
        prepare (s.rate, s.prepared);
        processBlocks (s.channels, s.processed, 8);
        EXPECT_EQ (seen.total(), 0) << s.rate << " Hz, " << s.channels << " channels, blocks of "
                                    << s.processed << ": " << describe (seen);
    }
}

TEST_F (AudioThreadAllocations, NoneOnNonFiniteInputOrParameterCells)
{
    juce::AudioBuffer<float> buffer (2, 512);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    for (const float value : bad)
    {
        fillBlock (buffer, phrase, 0);
        for (int i = 100; i < 300; ++i)
            buffer.setSample (i % 2, i, value);

        {
            const AllocationCounter::Scope scope (seen);
            rig.process (buffer);
        }

        for (const auto& id : orvandelParameterIds())
        {
            const float saved = rig.rawCell (id).load();
            rig.rawCell (id).store (value);
            processBlocks (2, 512, 2);
            rig.rawCell (id).store (saved);
        }
    }

    EXPECT_EQ (seen.total(), 0) << describe (seen);
}

// A host processes on its audio thread while the editor lives on the message
// thread: the editor's timers, repaints and attachments may allocate there,
// the audio thread still may not.
TEST_F (AudioThreadAllocations, NoneWhileTheEditorIsOpen)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (rig.processor->createEditorIfNeeded());
    if (editor == nullptr)
        GTEST_SKIP() << "the processor has no editor";

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    AllocationCounter::Counts audioThreadSeen;

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        int position = 0;
        while (! stop.load())
        {
            fillBlock (buffer, phrase, position);
            position = (position + 256) % (int) phrase[0].size();
            {
                const AllocationCounter::Scope scope (audioThreadSeen);
                rig.process (buffer);
            }
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    juce::Random random (5);
    const auto& ids = orvandelParameterIds();

    for (int round = 0; round < 20; ++round)
    {
        // Parameter changes the editor follows, then its timers run and it
        // paints, all on this (message) thread.
        rig.setNormalised (ids[random.nextInt (ids.size())], random.nextFloat());
        pumpMessages (30);
        const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
        EXPECT_FALSE (snapshot.isNull());
    }

    stop = true;
    audio.join();

    rig.processor->editorBeingDeleted (editor.get());
    editor.reset();

    EXPECT_GT (blocks.load(), 20);
    EXPECT_EQ (audioThreadSeen.total(), 0) << describe (audioThreadSeen);
}
