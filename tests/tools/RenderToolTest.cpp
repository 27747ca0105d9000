/*
 * End-to-end tests of the command-line renderer. Each test writes a generated signal to a scratch
 * folder, starts the tool with real arguments and compares the file it wrote with the source, with
 * another run or with an in-process rendering. Exact comparisons ask for 32-bit float output,
 * where no rounding hides a difference; the run without options is compared within a 24-bit
 * tolerance. The exit code is asserted before an output file is read, so a failed run shows the
 * tool's own message instead of a missing file.
 */
#include "RenderToolSupport.h"

namespace
{
    // One row of the table below. The options go to the tool and the settings to the in-process
    // processor, so both must describe the same values or the comparison fails.
    struct LayoutCase
    {
        const char* name;
        // Makes a new format object for each use, so the table need not own one.
        std::function<std::unique_ptr<juce::AudioFormat>()> format;
        const char* extension;
        int bitsPerSample;
        int numChannels;
        double sampleRate;
        int blockSize;              // what the tool is told; 0 = its default
        double tailSeconds;
        juce::StringArray options;  // the settings as typed
        RawSettings settings;       // the same settings as raw parameter values
    };

    // The rows vary file type, bit depth, channel count, rate, block size and tail together.
    // Between them they also cover both spellings of an option, "--isotope=0.2" and "--glow 0.8".
    const LayoutCase layoutCases[] = {
        { "mono float WAV, default block, options written with '='",
          [] { return std::make_unique<juce::WavAudioFormat>(); }, ".wav", 32, 1, 48000.0, 0, 0.25,
          { "--mode", "gamma", "--isotope=0.2", "--glow", "0.8" },
          { { "mode", 2.0f }, { "isotope", 0.2f }, { "glow", 0.8f } } },
        { "stereo 16-bit AIFF, odd block size",
          [] { return std::make_unique<juce::AiffAudioFormat>(); }, ".aiff", 16, 2, 44100.0, 300, 0.0,
          { "--mix", "0.75", "--halflife", "0.9", "--intensity", "1" },
          { { "mix", 0.75f }, { "halflife", 0.9f }, { "intensity", 1.0f } } },
        { "stereo 24-bit FLAC at 96 kHz, small blocks",
          [] { return std::make_unique<juce::FlacAudioFormat>(); }, ".flac", 24, 2, 96000.0, 64, 0.1,
          { "--mode", "alpha", "--active", "on" },
          { { "mode", 0.0f }, { "active", 1.0f } } },
    };

    // A part of a sample counts as a whole one: 0.0001 s at 44100 Hz is 4.41 samples and gives 5,
    // while 0.25 s at 48000 Hz gives exactly 12000. The tests compare lengths, so the tool has to
    // round the same way.
    int tailSamples (double seconds, double sampleRate)
    {
        return (int) std::ceil (seconds * sampleRate);
    }
}

// The first failed run ends the whole test, as ASSERT_EQ returns from it, while a failed EXPECT
// lets the remaining rows run.
TEST (RenderTool, RendersSampleForSampleWhatTheProcessorDoesInProcessInTheFilesOwnLayout)
{
    for (const auto& test : layoutCases)
    {
        // Adds the row's name to each failure message raised in this pass of the loop.
        SCOPED_TRACE (test.name);
        ScratchFolder scratch;
        const auto input = scratch.folder.getChildFile (juce::String ("in") + test.extension);
        const auto output = scratch / "out.wav";

        auto format = test.format();
        writeAudioFile (*format, input, makeTestSignal (test.numChannels, test.sampleRate, 1.0), test.sampleRate, test.bitsPerSample);
        // The reference starts from the file read back, not from the generated signal: 16-bit or
        // 24-bit storage has already rounded the samples, and the tool sees only the rounded ones.
        const auto source = readAudioFile (input);

        juce::StringArray arguments { input.getFullPathName(), output.getFullPathName(), "--format", "wav32f",
                                      "--tail", juce::String (test.tailSeconds) };
        // A block size of 0 leaves the option out, and the reference below then uses 512, which
        // pins the tool's default.
        if (test.blockSize > 0)
            arguments.addArray (juce::StringArray { "--block", juce::String (test.blockSize) });
        arguments.addArray (test.options);

        const auto run = runRenderTool (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("peak") && run.output.contains ("x real time")) << run.output;
        EXPECT_FALSE (run.output.containsChar ('\r')) << "a progress bar was drawn into a pipe";

        const auto rendered = readAudioFile (output);
        EXPECT_EQ (rendered.audio.getNumChannels(), test.numChannels);
        EXPECT_EQ (rendered.sampleRate, test.sampleRate);
        EXPECT_TRUE (rendered.isFloat);

        // For the first row this is 48000 samples of input plus 12000 of tail, so 117 blocks of
        // 512 and a last one of 96.
        const auto expected = renderInProcess (source.audio, test.sampleRate, test.blockSize > 0 ? test.blockSize : 512,
                                               tailSamples (test.tailSeconds, test.sampleRate), test.settings);
        // largestDifference looks only at the part both buffers share, so the message prints the
        // lengths as well.
        EXPECT_TRUE (identicalSamples (rendered.audio, expected))
            << "largest difference " << largestDifference (rendered.audio, expected)
            << ", lengths " << rendered.audio.getNumSamples() << " and " << expected.getNumSamples();
    }
}

// Pins the defaults: 24-bit integer output, blocks of 512, no tail and untouched parameters.
TEST (RenderTool, WithoutOptionsWritesA24BitWavOfThePedalAtItsDefaults)
{
    ScratchFolder scratch;
    juce::WavAudioFormat wav;
    writeAudioFile (wav, scratch / "in.wav", makeTestSignal (2, 44100.0, 1.0), 44100.0, 24);

    const auto run = runRenderTool ({ (scratch / "in.wav").getFullPathName(), (scratch / "out.wav").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto rendered = readAudioFile (scratch / "out.wav");
    EXPECT_EQ (rendered.bitsPerSample, 24);
    EXPECT_FALSE (rendered.isFloat);

    const auto expected = renderInProcess (readAudioFile (scratch / "in.wav").audio, 44100.0, 512, 0, {});
    // Must come before the difference, which would not notice a shorter or longer file.
    ASSERT_EQ (rendered.audio.getNumSamples(), expected.getNumSamples());
    // The limit is about 2.4e-7, two steps of a 24-bit sample, as one step is 1 / 2^23.
    EXPECT_LE (largestDifference (rendered.audio, expected), 1.0f / (1 << 22)) << "more than the 24-bit rounding";
    // Without this check, a tool and a processor that both passed the input straight through would
    // also agree.
    EXPECT_GT (largestDifference (rendered.audio, readAudioFile (scratch / "in.wav").audio), 0.01f) << "the pedal did nothing";
}

// The mix is set fully to the effect, so only the foot switch can be what keeps the input
// unchanged.
TEST (RenderTool, FootSwitchOffReturnsTheInputUnchangedAndTheTailSilent)
{
    ScratchFolder scratch;
    juce::WavAudioFormat wav;
    // 24-bit samples fit a 32-bit float exactly, so the output can be compared with the source
    // without a tolerance.
    writeAudioFile (wav, scratch / "in.wav", makeTestSignal (2, 44100.0, 0.5), 44100.0, 24);

    const auto run = runRenderTool ({ (scratch / "in.wav").getFullPathName(), (scratch / "out.wav").getFullPathName(),
                                      "--active", "off", "--mix", "1", "--format", "wav32f", "--tail", "0.05" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto source = readAudioFile (scratch / "in.wav").audio;
    const auto rendered = readAudioFile (scratch / "out.wav").audio;
    // Half a second gives 22050 samples and the tail 2205, so 24255 are expected.
    ASSERT_EQ (rendered.getNumSamples(), source.getNumSamples() + tailSamples (0.05, 44100.0));

    // Holds the output without its tail, to match the source in length.
    juce::AudioBuffer<float> head (2, source.getNumSamples());
    for (int channel = 0; channel < 2; ++channel)
    {
        head.copyFrom (channel, 0, rendered, channel, 0, source.getNumSamples());
        // The highest absolute value in the tail has to be exactly zero, not merely quiet.
        EXPECT_EQ (rendered.getMagnitude (channel, source.getNumSamples(), rendered.getNumSamples() - source.getNumSamples()), 0.0f);
    }

    EXPECT_TRUE (identicalSamples (head, source));
}

// Takes the state both ways: from the tool into the plug-in and back into the tool, then from the
// plug-in into the tool with one option on top.
TEST (RenderTool, SavedStateRestoresTheSameParametersInTheToolAndInThePlugIn)
{
    ScratchFolder scratch;
    juce::WavAudioFormat wav;
    writeAudioFile (wav, scratch / "in.wav", makeTestSignal (1, 48000.0, 1.0), 48000.0, 32);
    const auto in = (scratch / "in.wav").getFullPathName();

    // The values expected after loading. All but "active" are also typed in the command below;
    // that one relies on the foot switch being on by default.
    const RawSettings settings { { "isotope", 0.123f }, { "halflife", 0.7f }, { "glow", 0.05f }, { "intensity", 0.9f },
                                 { "mix", 0.6f }, { "mode", 0.0f }, { "active", 1.0f } };

    auto saved = runRenderTool ({ in, (scratch / "a.wav").getFullPathName(), "--format", "wav32f",
                                  "--isotope", "0.123", "--halflife", "0.7", "--glow", "0.05", "--intensity", "0.9",
                                  "--mix", "0.6", "--mode", "alpha", "--save-state", (scratch / "pedal.state").getFullPathName() });
    ASSERT_EQ (saved.exitCode, 0) << saved.output;

    // The plug-in reads the file as its own saved state.
    juce::MemoryBlock state;
    ASSERT_TRUE ((scratch / "pedal.state").loadFileAsData (state));
    PedalPluginProcessor plugIn { makeOrvandelDefinition() };
    // Moves two parameters away from the saved values first, so the checks below pass only if
    // loading the state really writes them.
    setRawParameter (plugIn, "mix", 0.0f);
    setRawParameter (plugIn, "mode", 2.0f);
    plugIn.setStateInformation (state.getData(), (int) state.getSize());
    // Compared with a small float tolerance, as a value may pass through the 0 to 1 scale and
    // back.
    for (const auto& [id, raw] : settings)
        EXPECT_FLOAT_EQ (plugIn.getValueTreeState().getRawParameterValue (id)->load(), raw) << id;

    // The tool restores it to the same sound.
    auto restored = runRenderTool ({ in, (scratch / "b.wav").getFullPathName(), "--format", "wav32f",
                                     "--state", (scratch / "pedal.state").getFullPathName() });
    ASSERT_EQ (restored.exitCode, 0) << restored.output;
    // No setting was typed in the second run, so equal samples mean the state file alone carried
    // them all.
    EXPECT_TRUE (identicalSamples (readAudioFile (scratch / "a.wav").audio, readAudioFile (scratch / "b.wav").audio));

    // A state saved by the plug-in, with an option given beside it taking precedence.
    juce::MemoryBlock plugInState;
    plugIn.getStateInformation (plugInState);
    ASSERT_TRUE ((scratch / "plugin.state").replaceWithData (plugInState.getData(), plugInState.getSize()));

    auto overridden = runRenderTool ({ in, (scratch / "c.wav").getFullPathName(), "--format", "wav32f",
                                       "--state", (scratch / "plugin.state").getFullPathName(), "--mode", "gamma" });
    ASSERT_EQ (overridden.exitCode, 0) << overridden.output;

    // renderInProcess loads the state first and then sets the mode to 2, the same precedence the
    // tool has to show.
    const auto expected = renderInProcess (readAudioFile (scratch / "in.wav").audio, 48000.0, 512, 0,
                                           { { "mode", 2.0f } }, &plugInState);
    EXPECT_TRUE (identicalSamples (readAudioFile (scratch / "c.wav").audio, expected));
    // The runs differ only in mode, 0 in the restored file and 2 in this one, so an ignored option
    // would leave no difference.
    EXPECT_GT (largestDifference (readAudioFile (scratch / "c.wav").audio, readAudioFile (scratch / "b.wav").audio), 1.0e-3f)
        << "--mode beside --state had no effect";
}
