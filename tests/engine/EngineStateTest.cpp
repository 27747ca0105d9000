#include "OrvandelDSP.h"

#include <gtest/gtest.h>

TEST (EngineConstruction, StartsWithTheDocumentedSlotsAndNoLatency)
{
    OrvandelDSP engine;
    EXPECT_EQ (engine.getLatencySamples(), 0);

    const float expected[] = { 0.33f, 0.6f, 0.5f, 0.6f, 0.5f, 1.0f, 1.0f };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (engine.parameterSlots[i], expected[i]) << "slot " << i;
}
