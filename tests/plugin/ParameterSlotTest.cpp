// The engine's named slots and the product's parameter list agree: slot i of
// the engine receives the parameter at index i of the definition.
#include "OrvandelDefinition.h"
#include "OrvandelParameterSlot.h"

#include <gtest/gtest.h>

TEST (ParameterSlots, EachSlotCarriesTheParameterOfItsName)
{
    const auto definition = makeOrvandelDefinition();
    ASSERT_EQ ((int) definition.parameters.size(), numOrvandelSlots);

    const std::pair<OrvandelSlot, const char*> slots[] = {
        { OrvandelSlot::isotope, "isotope" }, { OrvandelSlot::halflife, "halflife" },
        { OrvandelSlot::glow, "glow" }, { OrvandelSlot::intensity, "intensity" },
        { OrvandelSlot::mix, "mix" }, { OrvandelSlot::mode, "mode" }, { OrvandelSlot::active, "active" } };

    for (const auto& [slot, id] : slots)
        EXPECT_EQ (definition.parameters[(size_t) slotIndex (slot)].id, juce::String (id)) << id;
}
