// Saved state and bypass as a host handles them: the state is the one the
// host stores in its project (getStateInformation of the hosted instance), and
// the host's own "Bypass" parameter is separate from the foot switch.
#include "Vst3HostStateFixture.h"
#include "OrvandelParameterSlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
    constexpr int activeIndex = 6;

    TEST_F (Vst3HostState, RestoredIntoAFreshInstanceGivesTheSameParameters)
    {
        auto original = createPrepared();
        ASSERT_NE (original, nullptr);

        const std::pair<OrvandelSlot, float> settings[] = {
            { OrvandelSlot::isotope, 0.123f }, { OrvandelSlot::halflife, 0.987f }, { OrvandelSlot::glow, 0.0f },
            { OrvandelSlot::intensity, 1.0f }, { OrvandelSlot::mix, 0.333f }, { OrvandelSlot::mode, 0.0f /* Alpha */ },
            { OrvandelSlot::active, 0.0f /* off */ } };
        for (const auto& [slot, value] : settings)
            original->getParameters()[slotIndex (slot)]->setValueNotifyingHost (value);
        processBlock (*original);

        juce::MemoryBlock saved;
        original->getStateInformation (saved);
        const auto expected = hostValues (*original);
        const auto expectedSaved = savedParameters (*original);
        ASSERT_EQ (expectedSaved.at ("mode"), 0.0);
        ASSERT_EQ (expectedSaved.at ("active"), 0.0);

        auto restored = createPrepared();
        ASSERT_NE (restored, nullptr);
        restored->setStateInformation (saved.getData(), (int) saved.getSize());
        processBlock (*restored);

        const auto actual = hostValues (*restored);
        ASSERT_EQ (actual.size(), expected.size());
        for (size_t i = 0; i < (size_t) numOrvandelSlots; ++i)
            EXPECT_FLOAT_EQ (actual[i], expected[i]) << restored->getParameters()[(int) i]->getName (100);

        EXPECT_EQ (savedParameters (*restored), expectedSaved);
    }

    TEST_F (Vst3HostState, HostBypassAndFootSwitchAreIndependent)
    {
        auto plugin = createPrepared();
        ASSERT_NE (plugin, nullptr);
        auto* bypass = plugin->getBypassParameter();
        auto* active = plugin->getParameters()[activeIndex];
        ASSERT_NE (bypass, nullptr);
        ASSERT_EQ (active->getName (100), "Active");

        EXPECT_FALSE (processBlock (*plugin));     // the effect is on

        // The host engages its bypass: the sound passes through, the foot
        // switch stays on, for the host and inside the plug-in.
        bypass->setValueNotifyingHost (1.0f);
        EXPECT_TRUE (processBlock (*plugin));
        EXPECT_EQ (active->getValue(), 1.0f);
        EXPECT_EQ (savedParameters (*plugin).at ("active"), 1.0);

        // Bypass released, foot switch off: the host's bypass stays off.
        bypass->setValueNotifyingHost (0.0f);
        active->setValueNotifyingHost (0.0f);
        EXPECT_TRUE (processBlock (*plugin));
        EXPECT_EQ (bypass->getValue(), 0.0f);
        EXPECT_EQ (savedParameters (*plugin).at ("active"), 0.0);

        // And back on with the foot switch alone.
        active->setValueNotifyingHost (1.0f);
        EXPECT_FALSE (processBlock (*plugin));
        EXPECT_EQ (bypass->getValue(), 0.0f);
    }
}
