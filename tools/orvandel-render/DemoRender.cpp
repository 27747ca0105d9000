/*
 * Fills a folder with listening examples and spectrograms of the pedal. Both entry points first
 * write the plucked phrase as dry.wav, then render that file once per variant and read each result
 * back for its picture. renderDemo goes through the positions of the pedal's first lever and puts
 * them all into one picture, while renderPresetDemo makes a WAV and a picture for each factory
 * preset. Errors go to failWith with the bad-output exit code, and the code after such a call
 * relies on it not returning.
 */
#include "DemoRender.h"

#include "DemoPhrase.h"
#include "ExitCodes.h"
#include "FileRenderer.h"
#include "OrvandelDefinition.h"
#include "PedalDefinition.h"
#include "PedalPreset.h"
#include "PendingOutputFile.h"
#include "SpectrogramPicture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
    // Shared by the phrase, the header of dry.wav and the pictures' frequency scale, which have to
    // agree. The phrase of 10 s is 480000 samples long.
    constexpr double demoSampleRate = 48000.0;

    // Writes 24-bit samples through a pending file, which is committed only after everything has
    // been written.
    void writeWav (const juce::AudioBuffer<float>& audio, const juce::File& file)
    {
        PendingOutputFile pending (file, true, "demo file");
        auto stream = pending.createOutputStream();

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), demoSampleRate, (unsigned int) audio.getNumChannels(), 24, {}, 0));

        if (writer == nullptr)
            failWith (ExitCodes::badOutput, "cannot write " + file.getFullPathName());

        // The writer has taken over the stream. Until it exists, the stream stays with this
        // function, so a failed creation does not leak it.
        stream.release();

        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            failWith (ExitCodes::badOutput, "writing " + file.getFullPathName() + " failed (is the disk full?)");

        // Destroying the writer completes the WAV header and closes the stream, so it has to
        // happen before the commit.
        writer.reset();
        pending.commit();
    }

    juce::AudioBuffer<float> readWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

        if (reader == nullptr)
            failWith (ExitCodes::badOutput, "cannot read back " + file.getFullPathName());

        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        // Fills the buffer from the first sample on, converting the file's samples to float.
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    void writePng (const juce::Image& image, const juce::File& file)
    {
        PendingOutputFile pending (file, true, "demo file");
        auto stream = pending.createOutputStream();

        juce::PNGImageFormat png;
        // The comma makes the flush run before the status is read; otherwise an error in the bytes
        // still buffered would go unnoticed.
        if (! png.writeImageToStream (image, *stream) || (stream->flush(), stream->getStatus().failed()))
            failWith (ExitCodes::badOutput, "writing " + file.getFullPathName() + " failed");

        // Closes the stream before the file is committed.
        stream.reset();
        pending.commit();
    }

    // Finds the parameter that the first lever controls. The result refers into the pedal passed
    // in, so that object has to outlive it. If no id matches, debug builds assert and the first
    // parameter is returned.
    const ParameterDescription& leverParameter (const PedalDefinition& pedal)
    {
        jassert (! pedal.levers.empty());
        for (const auto& param : pedal.parameters)
            if (param.id == pedal.levers.front().parameterId)
                return param;

        jassertfalse;
        return pedal.parameters.front();
    }

    // A folder that already exists is used as it is. The option's name only goes into the error
    // messages, so users see which argument was wrong.
    void makeFolder (const juce::File& folder, const juce::String& option)
    {
        if (folder.existsAsFile())
            failWith (ExitCodes::badOutput, option + ": " + folder.getFullPathName() + " is a file, not a folder");

        if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
            failWith (ExitCodes::badOutput, option + ": cannot create the folder " + folder.getFullPathName());
    }

    // Returns the file because the renderer takes its input from disk. It has to be written before
    // the first rendering.
    juce::File writeDryPhrase (const juce::File& folder)
    {
        const auto dryFile = folder.getChildFile ("dry.wav");
        writeWav (DemoPhrase::render (demoSampleRate), dryFile);
        std::cout << "dry.wav: " << juce::String (DemoPhrase::lengthSeconds(), 2) << " s mono "
                  << (int) demoSampleRate << " Hz, the plucked phrase" << std::endl;
        return dryFile;
    }
}

void renderDemo (const juce::File& folder)
{
    makeFolder (folder, "--demo");

    const auto pedal = makeOrvandelDefinition();
    // Refers into the definition held just above, which therefore stays alive for the whole
    // function.
    const auto& lever = leverParameter (pedal);
    const auto dryFile = writeDryPhrase (folder);

    SpectrogramPicture picture;
    picture.heading = pedal.name + " demo: one plucked phrase, dry and at the three lever positions";
    picture.subheading = "Every knob at 0.5 and the foot switch on, as the pedal starts. Log frequency; level in dB "
                         "relative to a full-scale sine (4096-point Hann windows).";
    picture.sampleRate = demoSampleRate;
    // The dry signal is the first panel, and is read back from the file so that the picture shows
    // what the renderer gets.
    picture.panels.push_back ({ "Dry", "dry.wav: the phrase as it goes into the pedal", readWav (dryFile) });

    // Marks the start of each note, from D2 at 0 s to A4 at 4.6 s.
    for (const auto& note : DemoPhrase::notes())
        picture.markers.push_back ({ note.start, note.name });

    // Matched to the lever's choices by index, so the order must be the same. StringArray gives an
    // empty string past its end, so a fourth choice would get a caption without a position.
    const juce::StringArray leverPositions { "lever up", "lever centred", "lever down" };

    for (int position = 0; position < lever.choices.size(); ++position)
    {
        const auto name = lever.choices[position];
        const auto fileName = name.toLowerCase() + ".wav";

        // New in each pass, so only the lever differs between the renderings; everything else
        // keeps its default.
        RenderOptions options;
        options.input = dryFile;
        options.output = folder.getChildFile (fileName);
        // A choice parameter's raw value is its index, so the third choice is set as 2.0.
        options.pedal.set (lever.id, (float) position);
        options.force = true;

        // Has to finish before the panel below is added, as that reads the file written here.
        std::cout << renderFile (options).describe() << std::endl;

        // The default value is an index too: a default of 1.0 marks the second position.
        picture.panels.push_back ({ name, fileName + ": " + leverPositions[position] + (position == (int) lever.defaultValue ? ", the default" : ""),
                                    readWav (options.output) });
    }

    // Drawn only after the loop, when the dry panel and one panel per position are in place.
    const auto image = picture.draw();
    writePng (image, folder.getChildFile ("demo.png"));
    std::cout << "demo.png: " << image.getWidth() << " x " << image.getHeight() << " spectrograms" << std::endl;
    std::cout << "Listen to the WAV files in " << folder.getFullPathName() << " and look at demo.png." << std::endl;
}

// Differs from renderDemo in setting a preset's whole list of values instead of one lever, and in
// drawing a picture per preset.
void renderPresetDemo (const juce::File& folder)
{
    makeFolder (folder, "--demo-presets");

    const auto pedal = makeOrvandelDefinition();
    const auto dryFile = writeDryPhrase (folder);

    for (const auto& preset : PedalPresetList::factoryPresets (pedal))
    {
        RenderOptions options;
        options.input = dryFile;
        // The preset's name becomes the file name, so names must be unique and must not be "dry",
        // which is the input file's name.
        options.output = folder.getChildFile (preset.name + ".wav");
        // The options are created anew for each preset, so no value carries over from the one
        // before.
        options.pedal.presetValues = preset.values;
        options.force = true;

        std::cout << renderFile (options).describe() << std::endl;

        // A strip without heading: one spectrogram, titled with the preset.
        SpectrogramPicture picture;
        picture.sampleRate = demoSampleRate;
        picture.panels.push_back ({ preset.displayName, preset.description, readWav (options.output) });

        // Each picture is a new object, so the note markers have to be added again.
        for (const auto& note : DemoPhrase::notes())
            picture.markers.push_back ({ note.start, note.name });

        writePng (picture.draw(), folder.getChildFile (preset.name + ".png"));
        std::cout << preset.name << ".png: its spectrogram" << std::endl;
    }
}
