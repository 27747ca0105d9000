#include "RenderToolSupport.h"
#include "SavedStateBlob.h"
#include "VstPresetFile.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
    struct ErrorCase
    {
        const char* name;
        juce::StringArray arguments;   // {in}, {out} and {dir} stand for files of the scratch folder
        int exitCode;
        const char* message;           // a part of what the program must say
        bool withoutOutput = true;     // run with OUTPUT absent: nothing may appear
        bool withExistingOutput = true;   // run with OUTPUT present: it must stay as it was
        bool addForce = true;          // with OUTPUT present, also pass --force so the case's own problem shows
    };

    const ErrorCase errorCases[] = {
        { "missing INPUT", { "{dir}/nothing.wav", "{out}" }, 2, "nothing.wav does not exist" },
        { "INPUT is a folder", { "{dir}/sub", "{out}" }, 2, "sub is a folder" },
        { "INPUT is not audio", { "{dir}/text.wav", "{out}" }, 2, "is not an audio file this program can read" },
        { "INPUT is empty", { "{dir}/empty.wav", "{out}" }, 2, "is not an audio file this program can read" },
        { "INPUT has three channels", { "{dir}/three.wav", "{out}" }, 2, "has 3 channels; the pedal processes mono or stereo" },
        { "knob above 1", { "{in}", "{out}", "--mix", "1.5" }, 1, "--mix: 1.5 is outside the range 0 to 1" },
        { "knob below 0", { "{in}", "{out}", "--isotope=-0.1" }, 1, "--isotope: -0.1 is outside the range 0 to 1" },
        { "knob not a number", { "{in}", "{out}", "--glow", "loud" }, 1, "--glow: 'loud' is not a number" },
        { "knob without a value", { "{in}", "{out}", "--halflife" }, 1, "--halflife needs a value" },
        { "unknown mode", { "{in}", "{out}", "--mode", "delta" }, 1, "unknown mode 'delta' (choose one of alpha, beta, gamma)" },
        { "foot switch neither on nor off", { "{in}", "{out}", "--active", "maybe" }, 1, "'maybe' is neither on nor off" },
        { "unknown option", { "{in}", "{out}", "--volume", "3" }, 1, "unknown option '--volume'" },
        { "option given twice", { "{in}", "{out}", "--mix", "0.1", "--mix", "0.2" }, 1, "--mix is given twice" },
        { "block size 0", { "{in}", "{out}", "--block", "0" }, 1, "--block: '0' is not a whole number from 1 to 65536" },
        { "negative tail", { "{in}", "{out}", "--tail", "-1" }, 1, "--tail: -1 is outside the range" },
        { "unknown format", { "{in}", "{out}", "--format", "mp3" }, 1, "unknown format 'mp3' (choose wav24 or wav32f)" },
        { "no OUTPUT", { "{in}" }, 1, "missing OUTPUT" },
        { "OUTPUT named for another format", { "{in}", "{dir}/out.flac" }, 1, "writes WAV files only" },
        { "a third file", { "{in}", "{out}", "{dir}/extra.wav" }, 1, "unexpected argument" },
        { "OUTPUT folder missing", { "{in}", "{dir}/no/such/out.wav" }, 3, "such does not exist" },
        { "OUTPUT folder is a file", { "{in}", "{in}/out.wav" }, 3, "in.wav is not a folder" },
        { "OUTPUT is a folder", { "{in}", "{dir}/sub" }, 3, "sub is a folder" },
        { "OUTPUT is INPUT", { "{in}", "{in}" }, 3, "is the same file as INPUT" },
        { "OUTPUT is a link to INPUT", { "{in}", "{dir}/link.wav" }, 3, "is the same file as INPUT" },
        { "OUTPUT is a hard link to INPUT", { "{in}", "{dir}/hard.wav" }, 3, "is the same file as INPUT" },
        { "OUTPUT exists", { "{in}", "{out}" }, 3, "out.wav already exists (use --force to replace it)", false, true, false },
        { "state file missing", { "{in}", "{out}", "--state", "{dir}/nothing.state" }, 4, "nothing.state does not exist" },
        { "state file of random bytes", { "{in}", "{out}", "--state", "{dir}/random.state" }, 4, "is not a saved Orvandel state" },
        { "state file with another root", { "{in}", "{out}", "--state", "{dir}/other.state" }, 4, "its root element is <OTHER>" },
        { "state file of another pedal", { "{in}", "{out}", "--state", "{dir}/foreign.state" }, 4, "holds none of the pedal's parameters" },
        { "state file to save exists", { "{in}", "{out}", "--save-state", "{dir}/existing.state" }, 3, "existing.state already exists", true, false },
        { "unknown preset", { "{in}", "{out}", "--preset", "nope" }, 1, "--preset: unknown preset 'nope' (choose one of " },
        { "state and preset together", { "{in}", "{out}", "--state", "{dir}/random.state", "--preset", "endless-freeze" }, 1,
          "--state and --preset each set the whole pedal" },
        { "preset file missing", { "{in}", "{out}", "--preset", "{dir}/nothing.vstpreset" }, 4, "nothing.vstpreset does not exist" },
        { "preset file truncated", { "{in}", "{out}", "--preset", "{dir}/truncated.vstpreset" }, 4, "is not a VST3 preset of Orvandel" },
        { "preset file of another plug-in", { "{in}", "{out}", "--preset", "{dir}/foreign.vstpreset" }, 4, "is not a VST3 preset of Orvandel" },
        { "preset file with a damaged state", { "{in}", "{out}", "--preset", "{dir}/damaged.vstpreset" }, 4, "is not a saved Orvandel preset" },
        { "--list-presets with other arguments", { "--list-presets", "{in}" }, 1, "--list-presets takes no other arguments", true, false },
        { "--demo-presets onto a file", { "--demo-presets", "{in}" }, 3, "is a file, not a folder", true, false },
        { "--demo onto a file", { "--demo", "{in}" }, 3, "is a file, not a folder", true, false },
        { "--demo with other arguments", { "--demo", "{dir}/demo", "--mix", "1" }, 1, "--demo takes a folder and no other arguments", true, false },
    };

    struct RenderToolErrors : ::testing::Test
    {
        ScratchFolder scratch;
        juce::File output = scratch / "out.wav";

        void SetUp() override
        {
            juce::WavAudioFormat wav;
            writeAudioFile (wav, scratch / "in.wav", makeTestSignal (1, 44100.0, 0.2), 44100.0, 16);
            writeAudioFile (wav, scratch / "three.wav", makeTestSignal (3, 44100.0, 0.2), 44100.0, 16);
            (scratch / "text.wav").replaceWithText ("this is not audio\n");
            (scratch / "empty.wav").create();
            (scratch / "sub").createDirectory();
            ASSERT_TRUE ((scratch / "in.wav").createSymbolicLink (scratch / "link.wav", true));
            ASSERT_EQ (link ((scratch / "in.wav").getFullPathName().toRawUTF8(), (scratch / "hard.wav").getFullPathName().toRawUTF8()), 0);

            juce::MemoryBlock noise (200);
            juce::Random (3).fillBitsRandomly (noise.getData(), noise.getSize());
            (scratch / "random.state").replaceWithData (noise.getData(), noise.getSize());
            const auto other = savedStateBlob (R"(<?xml version="1.0" encoding="UTF-8"?> <OTHER><PARAM id="mix" value="1"/></OTHER>)");
            (scratch / "other.state").replaceWithData (other.getData(), other.getSize());
            const auto foreign = savedStateBlob (R"(<?xml version="1.0" encoding="UTF-8"?> <STATE><PARAM id="volume" value="1"/></STATE>)");
            (scratch / "foreign.state").replaceWithData (foreign.getData(), foreign.getSize());
            (scratch / "existing.state").replaceWithText ("keep me");

            // A good preset file, cut short by one byte; with a class ID not
            // ours; with its state's bytes scrambled.
            PedalPluginProcessor processor { makeOrvandelDefinition() };
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            const auto ours = VstPresetFile::componentClassId (JucePlugin_ManufacturerCode, JucePlugin_PluginCode);
            const auto good = VstPresetFile::write (ours, state);
            (scratch / "truncated.vstpreset").replaceWithData (good.getData(), good.getSize() - 1);
            const auto foreignPreset = VstPresetFile::write (VstPresetFile::componentClassId (0x41626364, 0x45666768), state);
            (scratch / "foreign.vstpreset").replaceWithData (foreignPreset.getData(), foreignPreset.getSize());
            juce::Random (5).fillBitsRandomly (state.getData(), state.getSize());
            const auto damaged = VstPresetFile::write (ours, state);
            (scratch / "damaged.vstpreset").replaceWithData (damaged.getData(), damaged.getSize());
        }

        juce::StringArray resolve (const juce::StringArray& arguments) const
        {
            juce::StringArray resolved;
            for (auto argument : arguments)
                resolved.add (argument.replace ("{in}", (scratch / "in.wav").getFullPathName())
                                      .replace ("{out}", output.getFullPathName())
                                      .replace ("{dir}", scratch.folder.getFullPathName()));
            return resolved;
        }

        void expectRefusal (const ErrorCase& test, juce::StringArray arguments)
        {
            const auto before = scratch.snapshot();
            const auto run = runRenderTool (resolve (arguments));

            EXPECT_EQ (run.exitCode, test.exitCode) << run.output;
            EXPECT_TRUE (run.output.contains (test.message)) << "said: " << run.output;
            EXPECT_TRUE (run.output.startsWith ("orvandel-render: ")) << run.output;
            EXPECT_TRUE (scratch.snapshot() == before) << "the folder changed";
        }
    };
}

TEST_F (RenderToolErrors, EachBadInputIsNamedGetsItsExitCodeAndWritesNothing)
{
    for (const auto& test : errorCases)
    {
        SCOPED_TRACE (test.name);

        if (test.withoutOutput)
        {
            SCOPED_TRACE ("OUTPUT absent");
            output.deleteFile();
            expectRefusal (test, test.arguments);
        }

        if (test.withExistingOutput)
        {
            SCOPED_TRACE ("OUTPUT present");
            output.replaceWithText ("an earlier render");
            auto arguments = test.arguments;
            if (test.addForce)
                arguments.insert (0, "--force");
            expectRefusal (test, arguments);
        }
    }
}

TEST_F (RenderToolErrors, AnInterruptedRenderLeavesNothingBehind)
{
    // An hour of tail: long enough to be interrupted midway.
    output.replaceWithText ("an earlier render");
    const auto before = scratch.snapshot();

    const auto arguments = resolve ({ ORVANDEL_RENDER_PATH, "{in}", "{out}", "--force", "--tail", "3600" });
    std::vector<std::string> strings;
    for (const auto& argument : arguments)
        strings.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    pid_t child = 0;
    ASSERT_EQ (posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy (&actions);

    // Wait until the render is under way (its temporary file exists), then interrupt it.
    bool started = false;
    for (int attempt = 0; attempt < 500 && ! started; ++attempt)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        started = scratch.folder.findChildFiles (juce::File::findFiles, false, ".out.wav.part-*").size() > 0;
    }
    EXPECT_TRUE (started);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    kill (child, SIGINT);

    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status)) << "killed by a signal instead of stopping in order";
    EXPECT_EQ (WEXITSTATUS (status), 130);
    EXPECT_TRUE (scratch.snapshot() == before) << "a partial file or a touched OUTPUT was left";
}
