// A host's three threads at once, for a few seconds: blocks processed on an
// audio thread; state saved and restored and parameters changed from another
// thread; and the message thread running the editor's timers and painting it.
// Built with ThreadSanitizer in CI (scripts/test.sh), where any data race
// fails the run; in the plain build it checks that the output stays finite
// and bounded and that the processor ends in a consistent state.

#include "MessagePump.h"
#include "PluckedString.h"
#include "ProcessorRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr double runMilliseconds = 2500.0;

    // Saved states that differ from each other, made before the threads start.
    std::vector<juce::MemoryBlock> makeStates (ProcessorRig& rig)
    {
        std::vector<juce::MemoryBlock> states;
        juce::Random random (17);

        for (int n = 0; n < 6; ++n)
        {
            for (const auto& id : orvandelParameterIds())
                rig.setNormalised (id, random.nextFloat());
            rig.setNormalised ("active", n == 5 ? 0.0f : 1.0f);

            juce::MemoryBlock state;
            rig.processor->getStateInformation (state);
            states.push_back (state);
        }
        return states;
    }

    struct ConcurrentHost : ::testing::TestWithParam<bool> {};
}

TEST_P (ConcurrentHost, StateAndParametersChangeWhileBlocksAreProcessed)
{
    const bool withEditor = GetParam();

    ProcessorRig rig;
    ASSERT_TRUE (rig.setChannels (2));
    const auto states = makeStates (rig);
    rig.prepare (sampleRate, blockSize);

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    if (withEditor)
    {
        editor.reset (rig.processor->createEditorIfNeeded());
        if (editor == nullptr)
            GTEST_SKIP() << "the processor has no editor";
    }

    const std::vector<std::vector<float>> phrase { renderPluck (sampleRate, 98.0, 0.8f, 0.6, 0.8, 5),
                                                   renderPluck (sampleRate, 98.3, 0.7f, 0.6, 0.8, 6) };

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, engineBlocks { 0 }, badSamples { 0 }, stateOperations { 0 }, parameterChanges { 0 };

    // The host's audio thread.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> in (2, blockSize), out (2, blockSize);
        int position = 0;

        while (! stop.load())
        {
            fillBlock (in, phrase, position);
            position = (position + blockSize) % (int) phrase[0].size();
            out.makeCopyOf (in, true);
            if (rig.rawCell ("active").load() >= 0.5f)
                ++engineBlocks;
            rig.process (out);

            if (! firstBadSample (in, out, true, "").empty())
                ++badSamples;
            ++blocks;
        }
    });

    // A host (or a control surface) saving, restoring and automating from a
    // thread of its own.
    std::thread control ([&]
    {
        juce::Random random (23);
        const auto& ids = orvandelParameterIds();
        juce::MemoryBlock saved;

        while (! stop.load())
        {
            switch (random.nextInt (5))
            {
                case 0:
                case 1:
                {
                    // The foot switch mostly on, so the engine mostly runs.
                    const auto& id = ids[random.nextInt (ids.size())];
                    rig.setNormalised (id, id == "active" ? (random.nextInt (8) == 0 ? 0.0f : 1.0f) : random.nextFloat());
                    ++parameterChanges;
                    break;
                }

                case 2:
                    rig.processor->getStateInformation (saved);
                    ++stateOperations;
                    break;

                case 3:
                {
                    const auto& state = states[(size_t) random.nextInt ((int) states.size())];
                    rig.processor->setStateInformation (state.getData(), (int) state.getSize());
                    ++stateOperations;
                    break;
                }

                default:
                {
                    // A damaged copy of the last saved state: cut short or with a byte changed.
                    if (saved.getSize() == 0)
                        break;

                    juce::MemoryBlock damaged (saved);
                    if (random.nextBool())
                        damaged.setSize ((size_t) random.nextInt ((int) damaged.getSize()));
                    else
                        damaged[(size_t) random.nextInt ((int) damaged.getSize())] = (char) random.nextInt (256);

                    rig.processor->setStateInformation (damaged.getData(), (int) damaged.getSize());
                    ++stateOperations;
                    break;
                }
            }

            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // This thread is the message thread: the editor's timers run and it is painted.
    // A few seconds, and at least five paints of the editor (slow under
    // ThreadSanitizer), within a minute at most.
    int paints = 0;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (;;)
    {
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        if ((elapsed >= runMilliseconds && (editor == nullptr || paints >= 5)) || elapsed >= 60000.0)
            break;

        pumpMessages (20);
        if (editor != nullptr)
        {
            const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
            paints += image.isNull() ? 0 : 1;
        }
    }

    stop = true;
    audio.join();
    control.join();

    if (editor != nullptr)
    {
        rig.processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    EXPECT_EQ (badSamples.load(), 0);
    EXPECT_GT (engineBlocks.load(), 50);
    EXPECT_GT (stateOperations.load(), 50);
    EXPECT_GT (parameterChanges.load(), 50);
    if (withEditor)
    {
        EXPECT_GE (paints, 5);
    }

    std::printf ("%d blocks (%d with the engine on), %d state saves and restores, %d parameter changes, %d paints\n",
                 blocks.load(), engineBlocks.load(), stateOperations.load(), parameterChanges.load(), paints);

    // Whatever the interleaving, the processor ends consistent: its saved
    // state carries exactly its current values into a fresh instance.
    juce::MemoryBlock finalState;
    rig.processor->getStateInformation (finalState);
    ProcessorRig fresh;
    fresh.processor->setStateInformation (finalState.getData(), (int) finalState.getSize());

    for (const auto& id : orvandelParameterIds())
        EXPECT_EQ (fresh.rawCell (id).load(), rig.rawCell (id).load()) << id;
}

INSTANTIATE_TEST_SUITE_P (Editor, ConcurrentHost, ::testing::Values (false, true),
                          [] (const ::testing::TestParamInfo<bool>& p) { return p.param ? "open" : "closed"; });
