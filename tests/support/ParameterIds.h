#pragma once

#include "OrvandelDefinition.h"

// The product's parameter IDs in the order its definition lists them, which
// is also the engine's slot order.
inline const juce::StringArray& orvandelParameterIds()
{
    static const juce::StringArray ids = []
    {
        juce::StringArray list;
        for (const auto& param : makeOrvandelDefinition().parameters)
            list.add (param.id);
        return list;
    }();

    return ids;
}
