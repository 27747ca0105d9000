#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every framework test gets a message manager (the editor, timers and the
// parameter machinery expect one); no display is needed for any of them.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
