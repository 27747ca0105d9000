#include "RenderToolSupport.h"

namespace
{
    const char* const demoFiles[] = { "dry.wav", "alpha.wav", "beta.wav", "gamma.wav", "demo.png" };
}

TEST (RenderToolDemo, WritesFiveFilesWhoseWetRendersDifferFromTheDryAndFromEachOther)
{
    ScratchFolder scratch;
    const auto folder = scratch / "new folder";   // created by the program

    const auto run = runRenderTool ({ "--demo", folder.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    for (const auto* name : demoFiles)
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 5) << "something else was left in the folder";

    juce::PNGImageFormat png;
    juce::FileInputStream pngStream (folder.getChildFile ("demo.png"));
    const auto picture = png.decodeImage (pngStream);
    ASSERT_TRUE (picture.isValid());
    EXPECT_GE (picture.getWidth(), 800);
    EXPECT_GE (picture.getHeight(), 600);

    const auto dry = readAudioFile (folder.getChildFile ("dry.wav"));
    EXPECT_GE (dry.audio.getNumSamples(), (int) dry.sampleRate) << "shorter than a second";
    EXPECT_LE (dry.audio.getNumSamples(), (int) (15 * dry.sampleRate)) << "not a short demo";
    EXPECT_GT (dry.audio.getMagnitude (0, dry.audio.getNumSamples()), 0.1f);

    std::vector<AudioFile> wet;
    for (const auto* name : { "alpha.wav", "beta.wav", "gamma.wav" })
    {
        wet.push_back (readAudioFile (folder.getChildFile (name)));
        EXPECT_EQ (wet.back().audio.getNumSamples(), dry.audio.getNumSamples()) << name;
        EXPECT_EQ (wet.back().audio.getNumChannels(), dry.audio.getNumChannels()) << name;
        EXPECT_EQ (wet.back().sampleRate, dry.sampleRate) << name;
        EXPECT_GT (largestDifference (wet.back().audio, dry.audio), 0.01f) << name << " is the dry phrase";
    }

    EXPECT_GT (largestDifference (wet[0].audio, wet[1].audio), 0.01f) << "alpha and beta sound alike";
    EXPECT_GT (largestDifference (wet[1].audio, wet[2].audio), 0.01f) << "beta and gamma sound alike";
    EXPECT_GT (largestDifference (wet[0].audio, wet[2].audio), 0.01f) << "alpha and gamma sound alike";
}

TEST (RenderToolDemo, IsTheSameOnEveryRunAndReplacesItsOwnFiles)
{
    ScratchFolder scratch;
    ASSERT_EQ (runRenderTool ({ "--demo", (scratch / "demo").getFullPathName() }).exitCode, 0);
    const auto first = scratch.snapshot();

    const auto again = runRenderTool ({ "--demo=" + (scratch / "demo").getFullPathName() });
    ASSERT_EQ (again.exitCode, 0) << again.output;
    EXPECT_TRUE (scratch.snapshot() == first) << "a second run wrote different files";
}
