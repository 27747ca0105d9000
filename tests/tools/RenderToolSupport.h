/*
 * Helpers for tests that run the built renderer as a child process and check its file against the
 * same job done in this process. A test makes a signal, writes it into a scratch folder, runs the
 * tool on it and reads the result back. The reference comes from renderInProcess, which drives the
 * plug-in's processor block by block, and the two buffers are then compared. Failures are recorded
 * through GoogleTest inside the helpers, which still return to the test, so a caller has to cope
 * with an empty or default result.
 */
#pragma once

#include "IdenticalSamples.h"
#include "OrvandelDefinition.h"
#include "PedalPluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The built program runs as a child process, as a user would run it.
struct ToolRun
{
    // Stays -1 if the program cannot be started, so a test that expects 0 fails as well.
    int exitCode = -1;
    juce::String output;   // standard output and standard error together
};

inline ToolRun runRenderTool (const juce::StringArray& arguments)
{
    juce::StringArray command { ORVANDEL_RENDER_PATH };
    command.addArray (arguments);

    juce::ChildProcess child;
    ToolRun run;

    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        ADD_FAILURE() << "cannot start " << ORVANDEL_RENDER_PATH;
        return run;
    }

    // Read before waiting: a child that fills the pipe would block until someone empties it, and
    // the wait would then run out. The two-minute limit starts only once the output has ended.
    run.output = child.readAllProcessOutput();
    EXPECT_TRUE (child.waitForProcessToFinish (120000));
    run.exitCode = (int) child.getExitCode();
    return run;
}

// A fresh folder per test, removed afterwards.
struct ScratchFolder
{
    // Only picks a name that is not taken yet; the constructor then creates the folder.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("orvandel-render-test", {}, false);

    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File operator/ (const char* name) const { return folder.getChildFile (name); }

    // Every file below the folder with its contents: a failed run must leave
    // this exactly as it was (no new, changed or leftover temporary files).
    std::map<juce::String, std::string> snapshot() const
    {
        // Contents as plain byte strings: the framework's MemoryBlock hands
        // memcpy and memcmp a null pointer for an empty block, which the
        // undefined-behaviour checker reports.
        std::map<juce::String, std::string> files;

        // Folders are listed too, with empty contents, so even a new empty folder changes the
        // snapshot.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        {
            std::string contents;
            juce::MemoryBlock data;
            // An empty file and one that cannot be loaded both end up as an empty string.
            if (entry.getFile().existsAsFile() && entry.getFile().loadFileAsData (data) && data.getSize() > 0)
                contents.assign (static_cast<const char*> (data.getData()), data.getSize());
            files.emplace (entry.getFile().getRelativePathFrom (folder), std::move (contents));
        }

        return files;
    }
};

// Two plucked-sounding notes (decaying harmonic series) with a little noise,
// different on each channel: enough for the pedal's tracker to find onsets.
inline juce::AudioBuffer<float> makeTestSignal (int numChannels, double sampleRate, double seconds)
{
    const int length = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> signal (numChannels, length);
    // The fixed seed gives the same noise on each run. One generator serves the channels in turn,
    // so each channel gets a different stretch of it.
    juce::Random random (7);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        for (int n = 0; n < length; ++n)
        {
            const double t = n / sampleRate;
            // The second note starts halfway: for a signal of one second, 110 Hz sounds from 0 s
            // and 164.8 Hz from 0.5 s.
            const double noteStart = t < seconds / 2 ? 0.0 : seconds / 2;
            const double frequency = t < seconds / 2 ? 110.0 : 164.8;
            // Counted from the note's own start, so the decay and the sine both begin afresh with
            // the second note.
            const double age = t - noteStart;
            double value = 0.0;

            // Higher harmonics start weaker and die faster: the first decays at 2.5 per second,
            // the sixth at 7.5 from a sixth of the level. Adding the channel number shifts the
            // phase by one radian per channel.
            for (int harmonic = 1; harmonic <= 6; ++harmonic)
                value += std::exp (-age * (1.5 + harmonic)) / harmonic
                         * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * harmonic * age + channel);

            // The harmonic weights add up to 2.45 at most, so the sample stays below 0.4 * 2.45 +
            // 0.001 = 0.981 and integer formats do not clip it.
            signal.setSample (channel, n, (float) (0.4 * value + 0.002 * (random.nextFloat() - 0.5f)));
        }
    }

    return signal;
}

// Returns void because the ASSERT macros need it. They leave this function only, so the calling
// test goes on after a failure here.
inline void writeAudioFile (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio,
                            double sampleRate, int bitsPerSample)
{
    // FileOutputStream appends to a file that already exists, so an old one has to go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bitsPerSample, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream from here on. Released any earlier, the stream would leak if no
    // writer could be created. The writer's destructor completes the file when the function ends.
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

struct AudioFile
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool isFloat = false;
};

// If the file cannot be read, the test is marked as failed and the result has no samples and a
// rate of 0.
inline AudioFile readAudioFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    AudioFile result;

    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return result;
    }

    result.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    // Integer formats are converted to float here, with full scale at 1.0.
    reader->read (result.audio.getArrayOfWritePointers(), result.audio.getNumChannels(), 0, result.audio.getNumSamples());
    result.sampleRate = reader->sampleRate;
    result.bitsPerSample = (int) reader->bitsPerSample;
    result.isFloat = reader->usesFloatingPointData;
    return result;
}

// Compares only the channels and samples both buffers have: with 100 samples against 80, the last
// 20 are ignored, and an empty buffer gives 0. Callers have to check the lengths separately.
inline float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;

    for (int channel = 0; channel < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++channel)
        for (int n = 0; n < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++n)
            largest = juce::jmax (largest, std::abs (a.getSample (channel, n) - b.getSample (channel, n)));

    return largest;
}

using RawSettings = std::vector<std::pair<juce::String, float>>;

// Takes the value in the parameter's own units, such as 2 for the third choice of a list, and
// converts it to the 0 to 1 scale that the host-side setter expects. An unknown id fails the test
// and changes nothing.
inline void setRawParameter (PedalPluginProcessor& processor, const juce::String& id, float raw)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (raw));
}

// What a host does with the plug-in for the same job: the creation hook's
// processor, host-parameter values, the file's layout and rate, the input plus
// the tail's silence in blocks of blockSize, the last one shorter.
inline juce::AudioBuffer<float> renderInProcess (const juce::AudioBuffer<float>& input, double sampleRate, int blockSize,
                                                 int tailSamples, const RawSettings& settings,
                                                 const juce::MemoryBlock* state = nullptr)
{
    PedalPluginProcessor processor { makeOrvandelDefinition() };

    // The state goes in before the single settings, so a setting given beside it wins.
    if (state != nullptr)
        processor.setStateInformation (state->getData(), (int) state->getSize());

    for (const auto& [id, raw] : settings)
        setRawParameter (processor, id, raw);

    const int numChannels = input.getNumChannels();
    // Anything but one channel is treated as stereo, so the input must have one or two channels.
    const auto layout = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    EXPECT_TRUE (processor.setBusesLayout (buses));
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    // The layout, rate and block size have to be in place before this call, since the processor
    // prepares itself for them.
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> output (numChannels, input.getNumSamples() + tailSamples);
    // A new buffer holds undefined samples; clearing it makes the tail true silence.
    output.clear();
    for (int channel = 0; channel < numChannels; ++channel)
        output.copyFrom (channel, 0, input, channel, 0, input.getNumSamples());

    juce::MidiBuffer midi;
    // The buffer is processed in place: each block is copied out, run through the pedal and copied
    // back over its input, while later blocks are still dry. For example, 1000 samples in blocks
    // of 300 give 300, 300, 300 and 100.
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const int length = juce::jmin (blockSize, output.getNumSamples() - start);
        juce::AudioBuffer<float> block (numChannels, length);
        for (int channel = 0; channel < numChannels; ++channel)
            block.copyFrom (channel, 0, output, channel, start, length);

        processor.processBlock (block, midi);

        for (int channel = 0; channel < numChannels; ++channel)
            output.copyFrom (channel, start, block, channel, 0, length);
    }

    return output;
}
