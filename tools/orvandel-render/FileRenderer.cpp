#include "FileRenderer.h"

#include "ExitCodes.h"
#include "Interruption.h"
#include "OrvandelDefinition.h"
#include "PedalPluginProcessor.h"
#include "PendingOutputFile.h"
#include "ProgressBar.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
    [[noreturn]] void badInput (const juce::File& input, const juce::String& problem)
    {
        failWith (ExitCodes::badInput, "INPUT " + input.getFullPathName() + " " + problem);
    }

    void checkInputFile (const juce::File& input)
    {
        if (input.isDirectory())
            badInput (input, "is a folder");

        if (! input.existsAsFile())
            badInput (input, "does not exist");

        juce::FileInputStream stream (input);

        if (stream.failedToOpen())
            badInput (input, "cannot be read (" + stream.getStatus().getErrorMessage() + ")");
    }

    std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& input, juce::AudioFormatManager& formats)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (input));

        if (reader == nullptr)
            badInput (input, "is not an audio file this program can read (WAV, AIFF or FLAC)");

        if (reader->numChannels < 1 || reader->numChannels > 2)
            badInput (input, "has " + juce::String (reader->numChannels)
                                 + " channels; the pedal processes mono or stereo files only");

        if (! (reader->sampleRate >= 1000.0 && reader->sampleRate <= 1.0e6) || reader->lengthInSamples < 0)
            badInput (input, "has a sample rate of " + juce::String (reader->sampleRate) + " Hz, which the pedal cannot run at");

        return reader;
    }

    void setChannelLayout (PedalPluginProcessor& processor, int numChannels, const juce::File& input)
    {
        const auto channels = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (channels);
        layout.outputBuses.add (channels);

        if (! processor.setBusesLayout (layout))
            badInput (input, "has a channel layout the pedal does not accept");
    }

    std::unique_ptr<juce::AudioFormatWriter> createWriter (const PendingOutputFile& file, const RenderOptions& options,
                                                           double sampleRate, int numChannels)
    {
        auto stream = file.createOutputStream();
        const int bits = options.format == RenderOptions::Format::wav32f ? 32 : 24;   // 32 bits are float in WAV

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bits, {}, 0));

        if (writer == nullptr)
            failWith (ExitCodes::badOutput, "cannot write a WAV file with these properties to OUTPUT "
                                                + file.getTarget().getFullPathName());

        stream.release();   // the writer owns it now
        return writer;
    }

    void writeStateFile (PedalPluginProcessor& processor, const PendingOutputFile& file)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);

        auto stream = file.createOutputStream();

        if (! stream->write (state.getData(), state.getSize()) || (stream->flush(), stream->getStatus().failed()))
            failWith (ExitCodes::badOutput, "cannot write the state file " + file.getTarget().getFullPathName());
    }

    juce::int64 bytesPerFrame (const RenderOptions& options, int numChannels)
    {
        return (options.format == RenderOptions::Format::wav32f ? 4 : 3) * (juce::int64) numChannels;
    }
}

juce::String RenderSummary::describe() const
{
    const double seconds = sampleRate > 0.0 ? (double) lengthInSamples / sampleRate : 0.0;
    juce::String text;
    text << output.getFileName() << ": " << juce::String (seconds, 2) << " s "
         << (numChannels == 1 ? "mono" : "stereo") << " " << juce::String (juce::roundToInt (sampleRate)) << " Hz, "
         << (format == RenderOptions::Format::wav32f ? "32-bit float WAV" : "24-bit WAV") << ", ";

    if (peak > 0.0f)
        text << "peak " << juce::String (20.0 * std::log10 ((double) peak), 1) << " dBFS";
    else
        text << "silent";

    if (seconds > 0.0 && processingSeconds > 0.0)
        text << ", " << juce::String (seconds / processingSeconds, 1) << "x real time";

    if (peak > 1.0f && format == RenderOptions::Format::wav24)
        text << " (clipped at 0 dBFS; --format wav32f keeps the overs)";

    return text;
}

RenderSummary renderFile (const RenderOptions& options)
{
    // The paths first: nothing is read or created when they cannot work out.
    checkInputFile (options.input);

    if (isSameFile (options.input, options.output))
        failWith (ExitCodes::badOutput, "OUTPUT " + options.output.getFullPathName()
                                            + " is the same file as INPUT; choose another OUTPUT");

    if (options.saveState != juce::File()
        && (isSameFile (options.saveState, options.input) || isSameFile (options.saveState, options.output)))
        failWith (ExitCodes::badOutput, "the --save-state file " + options.saveState.getFullPathName()
                                            + " is the same file as INPUT or OUTPUT");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto reader = openInput (options.input, formats);
    const int numChannels = (int) reader->numChannels;
    const double sampleRate = reader->sampleRate;

    // The pedal, made as the plug-in's creation hook makes it, set up as a
    // host would set it up. A bad state file is reported here, before any
    // output file exists.
    PedalPluginProcessor processor { makeOrvandelDefinition() };
    applyPedalSettings (processor, options.pedal);
    setChannelLayout (processor, numChannels, options.input);
    processor.setRateAndBufferSizeDetails (sampleRate, options.blockSize);
    processor.prepareToPlay (sampleRate, options.blockSize);

    PendingOutputFile output (options.output, options.force, "OUTPUT");
    std::unique_ptr<PendingOutputFile> stateOutput;

    if (options.saveState != juce::File())
        stateOutput = std::make_unique<PendingOutputFile> (options.saveState, options.force, "state file");

    auto writer = createWriter (output, options, sampleRate, numChannels);

    const auto inputLength = reader->lengthInSamples;
    const auto tailLength = (juce::int64) std::ceil (options.tailSeconds * sampleRate);
    const auto totalLength = inputLength + tailLength;

    RenderSummary summary;
    summary.output = options.output;
    summary.lengthInSamples = totalLength;
    summary.sampleRate = sampleRate;
    summary.numChannels = numChannels;
    summary.format = options.format;

    juce::AudioBuffer<float> block (numChannels, options.blockSize);
    juce::MidiBuffer midi;
    const auto startTime = juce::Time::getMillisecondCounterHiRes();

    {
        ProgressBar progress (options.output.getFileName(), totalLength);

        for (juce::int64 position = 0; position < totalLength; position += options.blockSize)
        {
            if (interruptionRequested())
                failWith (ExitCodes::interrupted, "interrupted; nothing was written");

            const int length = (int) juce::jmin ((juce::int64) options.blockSize, totalLength - position);
            const int fromFile = (int) juce::jlimit ((juce::int64) 0, (juce::int64) length, inputLength - position);

            // Zeroed through the raw pointers: the buffer's own clear() would
            // skip the work once it believes the buffer is already silent.
            for (int channel = 0; channel < numChannels; ++channel)
                juce::FloatVectorOperations::clear (block.getWritePointer (channel), options.blockSize);

            if (fromFile > 0 && ! reader->read (block.getArrayOfWritePointers(), numChannels, position, fromFile))
                badInput (options.input, "could not be read to its end");

            // A host hands over exactly the samples of the block: a view of
            // the first length samples, without copying.
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), numChannels, length);
            processor.processBlock (view, midi);

            for (int channel = 0; channel < numChannels; ++channel)
                summary.peak = juce::jmax (summary.peak, view.getMagnitude (channel, 0, length));

            if (! writer->writeFromAudioSampleBuffer (view, 0, length))
                failWith (ExitCodes::badOutput, "writing OUTPUT " + options.output.getFullPathName()
                                                    + " failed (is the disk full?)");

            progress.update (position + length);
        }
    }

    processor.releaseResources();
    writer.reset();   // completes the WAV header and closes the file

    // A full disk can also strike while the header is written on closing.
    if (output.getTemporaryFile().getSize() < totalLength * bytesPerFrame (options, numChannels))
        failWith (ExitCodes::badOutput, "writing OUTPUT " + options.output.getFullPathName()
                                            + " failed (is the disk full?)");

    summary.processingSeconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;

    if (stateOutput != nullptr)
    {
        writeStateFile (processor, *stateOutput);
        stateOutput->commit();
    }

    output.commit();
    return summary;
}
