// The plug-in's run allocates nothing on the audio thread: every heap call of
// the calling thread is counted (the program puts its own allocation
// functions in front of the C library's, and the plug-in library's calls
// reach them too) while lilv runs blocks of changing sizes, with knob, lever
// and foot-switch values changing between them.
#include "AllocationCounter.h"
#include "Lv2TestEnvironment.h"
#include "UridMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    TEST (Lv2Run, AllocatesNothingWhateverTheBlockSizeAndControlValues)
    {
        for (const auto* uri : { "urn:kelvarro:orvandel", "urn:kelvarro:orvandel:mono" })
        {
            SCOPED_TRACE (uri);
            const auto* plugin = Lv2TestEnvironment::plugin (uri);
            ASSERT_NE (plugin, nullptr);

            UridMap urids;
            const LV2_Feature* features[] = { &urids.mapFeature, nullptr };
            auto* instance = lilv_plugin_instantiate (plugin, 44100.0, features);
            ASSERT_NE (instance, nullptr);

            const auto numPorts = lilv_plugin_get_num_ports (plugin);
            const uint32_t numControls = 7;
            const auto numChannels = (numPorts - numControls) / 2;
            constexpr size_t maxBlock = 20000;   // beyond the size the plug-in prepares for

            std::vector<float> controls { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f };
            std::vector<std::vector<float>> audio (2 * numChannels, std::vector<float> (maxBlock));

            for (uint32_t port = 0; port < numControls; ++port)
                lilv_instance_connect_port (instance, port, &controls[port]);
            for (uint32_t i = 0; i < 2 * numChannels; ++i)
                lilv_instance_connect_port (instance, numControls + i, audio[i].data());

            lilv_instance_activate (instance);

            const uint32_t blockSizes[] = { 512, 1, 0, 37, 4096, 20000, 93, 255 };
            AllocationCounter::Counts counts;
            uint32_t noise = 12345;

            for (int block = 0; block < 64; ++block)
            {
                const auto size = blockSizes[(size_t) block % std::size (blockSizes)];

                for (uint32_t c = 0; c < numChannels; ++c)
                    for (uint32_t i = 0; i < size; ++i)
                    {
                        noise = noise * 1664525u + 1013904223u;
                        audio[c][i] = (float) (noise >> 9) / 8388608.0f - 1.0f;
                    }

                controls[(size_t) block % 5] = (float) (block % 11) / 10.0f;
                controls[5] = (float) (block % 3);
                controls[6] = block % 7 == 3 ? 0.0f : 1.0f;

                const AllocationCounter::Scope watching (counts);
                lilv_instance_run (instance, size);
            }

            EXPECT_EQ (counts.total(), 0) << counts.allocations << " allocation(s), the first of "
                                          << counts.firstSize << " bytes";

            for (uint32_t c = numChannels; c < 2 * numChannels; ++c)
                for (size_t i = 0; i < 93; ++i)
                    ASSERT_TRUE (std::isfinite (audio[c][i]));

            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }
}
