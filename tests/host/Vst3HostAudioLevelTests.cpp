// The Windows plug-in, loaded from its bundle, against the Linux build's
// in-process rendering of the same phrase (the reference file). The two C
// runtimes' single-precision functions differ in their last bits, and the
// engine's feedback paths carry such differences on, so the renderings are
// compared the way a listener would: every sample finite, the overall level,
// the level of every 10 ms stretch, and where the notes start.
#include "HostedRenderFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace
{
    constexpr size_t windowLength = (size_t) (RenderScenario::sampleRate / 100.0);   // 10 ms
    constexpr double silenceDb = -120.0;

    // RMS level in dB of each whole 10 ms window.
    std::vector<double> windowLevels (const std::vector<float>& signal)
    {
        std::vector<double> levels;

        for (size_t start = 0; start + windowLength <= signal.size(); start += windowLength)
        {
            double energy = 0.0;
            for (size_t i = start; i < start + windowLength; ++i)
                energy += (double) signal[i] * (double) signal[i];

            const auto rms = std::sqrt (energy / (double) windowLength);
            levels.push_back (rms > 0.0 ? std::max (silenceDb, 20.0 * std::log10 (rms)) : silenceDb);
        }

        return levels;
    }

    // Where notes start: 5 ms windows whose high-frequency energy (of the
    // first difference) rises more than 10 dB above the median of the 100 ms
    // before, at most one onset per 50 ms. A pluck's noise burst stands about
    // 30 dB above the ringing; the result is in windows.
    std::vector<size_t> onsets (const std::vector<float>& signal)
    {
        constexpr size_t onsetWindow = windowLength / 2, history = 20, refractory = 10;
        std::vector<double> levels;

        for (size_t start = 0; start + onsetWindow <= signal.size(); start += onsetWindow)
        {
            double energy = 0.0;
            for (size_t i = std::max<size_t> (start, 1); i < start + onsetWindow; ++i)
                energy += ((double) signal[i] - (double) signal[i - 1]) * ((double) signal[i] - (double) signal[i - 1]);

            energy /= (double) onsetWindow;
            levels.push_back (energy > 0.0 ? std::max (silenceDb, 10.0 * std::log10 (energy)) : silenceDb);
        }

        std::vector<size_t> found;

        for (size_t w = 1; w < levels.size(); ++w)
        {
            std::vector<double> before (levels.begin() + (std::ptrdiff_t) (w - std::min (w, history)), levels.begin() + (std::ptrdiff_t) w);
            std::nth_element (before.begin(), before.begin() + (std::ptrdiff_t) (before.size() / 2), before.end());
            const auto median = before[before.size() / 2];

            if (levels[w] > -50.0 && levels[w] - median > 10.0 && (found.empty() || w - found.back() > refractory))
                found.push_back (w);
        }

        return found;
    }

    double overallLevel (const std::vector<float>& signal)
    {
        double energy = 0.0;
        for (auto v : signal)
            energy += (double) v * (double) v;

        return 10.0 * std::log10 (energy / (double) signal.size());
    }

    class Vst3HostAudioAgainstLinux : public HostedRenderFixture
    {
    protected:
        static void expectCloseTo (const std::vector<float>& hosted, const std::vector<float>& reference, const char* what)
        {
            SCOPED_TRACE (what);
            ASSERT_EQ (hosted.size(), reference.size());

            for (size_t i = 0; i < hosted.size(); ++i)
                ASSERT_TRUE (std::isfinite (hosted[i])) << "sample " << i << " is " << hosted[i];

            EXPECT_NEAR (overallLevel (hosted), overallLevel (reference), 0.25);

            // Stretches well above the noise floor keep their level to 1 dB.
            const auto hostedLevels = windowLevels (hosted);
            const auto referenceLevels = windowLevels (reference);
            int louderOrQuieter = 0;

            for (size_t w = 0; w < referenceLevels.size(); ++w)
                if (referenceLevels[w] > -60.0 && std::abs (hostedLevels[w] - referenceLevels[w]) > 1.0)
                {
                    if (++louderOrQuieter <= 5)
                        ADD_FAILURE() << "at " << (double) w * 0.01 << " s: hosted " << hostedLevels[w]
                                      << " dB, Linux " << referenceLevels[w] << " dB";
                }

            EXPECT_EQ (louderOrQuieter, 0);

            double largestDifference = 0.0;
            for (size_t w = 0; w < referenceLevels.size(); ++w)
                if (referenceLevels[w] > -60.0)
                    largestDifference = std::max (largestDifference, std::abs (hostedLevels[w] - referenceLevels[w]));

            const auto firstDifferent = std::mismatch (hosted.begin(), hosted.end(), reference.begin());
            std::cout << "[ against Linux ] " << what << ": level " << overallLevel (hosted) << " dB (Linux "
                      << overallLevel (reference) << " dB), largest 10 ms difference " << largestDifference << " dB, "
                      << (firstDifferent.first == hosted.end() ? std::string ("bit-identical")
                                                               : "first different sample " + std::to_string (firstDifferent.first - hosted.begin()))
                      << std::endl;

            // The same notes start within 5 ms. The phrase has three plucks, so
            // a reference with fewer onsets would make this comparison empty.
            const auto referenceOnsets = onsets (reference);
            const auto hostedOnsets = onsets (hosted);
            EXPECT_EQ (referenceOnsets.size(), 3u);
            ASSERT_EQ (hostedOnsets.size(), referenceOnsets.size());

            for (size_t n = 0; n < referenceOnsets.size(); ++n)
                EXPECT_LE (std::abs ((long) hostedOnsets[n] - (long) referenceOnsets[n]), 1L)
                    << "onset " << n << ": hosted at " << (double) hostedOnsets[n] * 0.005
                    << " s, Linux at " << (double) referenceOnsets[n] * 0.005 << " s";
        }
    };

    // Guards against a reference that would make the comparison empty: the
    // engine must really have shaped the phrase.
    TEST_F (Vst3HostAudioAgainstLinux, ReferenceIsAProcessedPhrase)
    {
        const auto input = RenderScenario::input (2);
        double difference = 0.0;

        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < input[c].size(); ++i)
                difference += std::abs ((double) stereoReference[c][i] - (double) input[c][i]);

        EXPECT_GT (difference / (2.0 * (double) input[0].size()), 1.0e-3);
    }

    TEST_F (Vst3HostAudioAgainstLinux, StereoRenderingFollowsTheLinuxBuild)
    {
        const auto hosted = renderHosted (2);
        ASSERT_EQ (hosted.size(), 2u);
        expectCloseTo (hosted[0], stereoReference[0], "left");
        expectCloseTo (hosted[1], stereoReference[1], "right");
    }

    TEST_F (Vst3HostAudioAgainstLinux, MonoRenderingFollowsTheLinuxBuild)
    {
        const auto hosted = renderHosted (1);
        ASSERT_EQ (hosted.size(), 1u);
        expectCloseTo (hosted[0], monoReference[0], "mono");
    }
}
