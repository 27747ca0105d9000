#include "OrvandelDefinition.h"
#include "PedalPluginProcessor.h"

// The framework's plug-in clients call this to make the processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PedalPluginProcessor (makeOrvandelDefinition());
}
