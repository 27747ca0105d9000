// Debian's lv2file, a command-line LV2 host, runs the stereo plug-in from the
// built bundle over a WAV file; the result must equal orvandel-render's at the
// same settings and block size, sample for sample.
#include "FloatWav.h"
#include "Lv2TestEnvironment.h"
#include "PluckedPhrase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace
{
    namespace fs = std::filesystem;

    int run (const std::string& command)
    {
        std::cout << "+ " << command << std::endl;
        return std::system (command.c_str());
    }

    std::string shellQuoted (const fs::path& path) { return "'" + path.string() + "'"; }

    TEST (Lv2File, StereoPluginMatchesOrvandelRenderAtTheSameSettings)
    {
        if (Lv2TestEnvironment::renderProgram().empty())
            GTEST_SKIP() << "no --render=<orvandel-render> given";

        ASSERT_EQ (run ("command -v lv2file > /dev/null"), 0) << "lv2file is not installed";

        const auto work = fs::temp_directory_path() / ("orvandel-lv2file-" + std::to_string (::getpid()));
        fs::create_directories (work);

        auto input = PluckedPhrase::render (48000.0);
        for (auto& channel : input)
            channel.resize (3 * 48000);
        ASSERT_TRUE (FloatWav::write ((work / "in.wav").string(), input, 48000));

        // lv2file finds plug-ins on LV2_PATH: only the built bundle's folder.
        const auto bundleFolder = fs::path (Lv2TestEnvironment::bundlePath()).parent_path();
        const int hosted = run ("LV2_PATH=" + shellQuoted (bundleFolder) + " lv2file -b 512 -i " + shellQuoted (work / "in.wav")
                                + " -o " + shellQuoted (work / "lv2file.wav") + " -p mix:1 -p mode:2 urn:kelvarro:orvandel");
        const int rendered = run (shellQuoted (fs::path (Lv2TestEnvironment::renderProgram())) + " " + shellQuoted (work / "in.wav") + " "
                                  + shellQuoted (work / "render.wav") + " --mix 1 --mode gamma --block 512 --format wav32f");

        const auto fromLv2file = FloatWav::read ((work / "lv2file.wav").string());
        const auto fromRender = FloatWav::read ((work / "render.wav").string());
        fs::remove_all (work);

        ASSERT_EQ (hosted, 0);
        ASSERT_EQ (rendered, 0);
        ASSERT_EQ (fromLv2file.size(), 2u) << "lv2file did not write a stereo float WAV";
        ASSERT_EQ (fromRender.size(), 2u);

        for (size_t c = 0; c < 2; ++c)
        {
            ASSERT_EQ (fromLv2file[c].size(), input[c].size());
            ASSERT_EQ (fromRender[c].size(), input[c].size());
            EXPECT_EQ (std::memcmp (fromLv2file[c].data(), fromRender[c].data(), input[c].size() * sizeof (float)), 0)
                << "channel " << c;
            EXPECT_NE (std::memcmp (fromLv2file[c].data(), input[c].data(), input[c].size() * sizeof (float)), 0)
                << "channel " << c << " came out unprocessed";
        }
    }
}
