// A saved state built to hurt the reader: elements nested far deeper than any
// state of ours (which is two levels deep). The XML reader descends one call
// per level, so depth is stack: the restore must refuse such text, or survive
// it, rather than run the host's thread out of stack. Each restore runs in a
// child process, so a crash fails this test alone.

#include "ProcessorRig.h"
#include "SavedStateBlob.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
    juce::MemoryBlock nestedState (int depth)
    {
        std::string text ("<STATE>");
        for (int i = 0; i < depth; ++i)
            text += "<PARAM id=\"mix\" value=\"0.25\">";
        for (int i = 0; i < depth; ++i)
            text += "</PARAM>";
        text += "</STATE>";

        return savedStateBlob (text.data(), text.size());
    }

    void restoreAndExit (const juce::MemoryBlock& state)
    {
        ProcessorRig rig;
        rig.processor->setStateInformation (state.getData(), (int) state.getSize());
        const float mix = rig.rawCell ("mix").load();
        std::exit (mix >= 0.0f && mix <= 1.0f ? 0 : 1);
    }
}

TEST (HostileState, DeeplyNestedElementsDoNotExhaustTheStack)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // 2 000 levels: about 60 kB of text; 100 000 levels: about 3 MB, a size
    // any host stores without complaint.
    for (const int depth : { 2000, 100000 })
        EXPECT_EXIT (restoreAndExit (nestedState (depth)), ::testing::ExitedWithCode (0), "") << depth << " levels";
}
