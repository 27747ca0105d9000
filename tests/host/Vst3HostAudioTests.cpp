// The plug-in loaded from its bundle must sound exactly like the processor
// made in-process: the reference renderer (a separate program, since it
// carries the plug-in's own copy of the framework) wrote the same phrase,
// with the same parameter changes and block sizes, through the processor
// built from the product definition.
#include "HostedRenderFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
    class Vst3HostAudio : public HostedRenderFixture
    {
    protected:
        // Index of the first sample that differs, or -1.
        static long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
        {
            for (size_t i = 0; i < a.size(); ++i)
                if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
                    return (long) i;

            return -1;
        }
    };

    // Guards against a reference that would make the comparison empty: the
    // engine must really have shaped the phrase, and stayed finite.
    TEST_F (Vst3HostAudio, ReferenceIsAProcessedPhrase)
    {
        const auto input = RenderScenario::input (2);
        double difference = 0.0;

        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < input[c].size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (stereoReference[c][i])) << "channel " << c << " sample " << i;
                difference += std::abs ((double) stereoReference[c][i] - (double) input[c][i]);
            }

        EXPECT_GT (difference / (2.0 * (double) input[0].size()), 1.0e-3);
    }

    TEST_F (Vst3HostAudio, StereoRenderingEqualsTheInProcessProcessorSampleForSample)
    {
        const auto hosted = renderHosted (2);
        ASSERT_EQ (hosted.size(), 2u);

        for (size_t c = 0; c < 2; ++c)
        {
            ASSERT_EQ (hosted[c].size(), stereoReference[c].size());
            const auto at = firstDifference (hosted[c], stereoReference[c]);
            EXPECT_EQ (at, -1) << "channel " << c << ": hosted " << hosted[c][(size_t) std::max (at, 0L)]
                               << ", in-process " << stereoReference[c][(size_t) std::max (at, 0L)];
        }
    }

    TEST_F (Vst3HostAudio, MonoRenderingEqualsTheInProcessProcessorSampleForSample)
    {
        const auto hosted = renderHosted (1);
        ASSERT_EQ (hosted.size(), 1u);
        ASSERT_EQ (hosted[0].size(), monoReference[0].size());

        const auto at = firstDifference (hosted[0], monoReference[0]);
        EXPECT_EQ (at, -1) << "hosted " << hosted[0][(size_t) std::max (at, 0L)]
                           << ", in-process " << monoReference[0][(size_t) std::max (at, 0L)];
    }
}
