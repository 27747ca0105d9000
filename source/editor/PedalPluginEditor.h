#pragma once

#include "PedalPluginProcessor.h"
#include "PedalSkinComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's window: one skin that fills it, kept at the proportions of the
// skin's crop and resizable by the host or the corner handle between 0.67 and
// 2 times the definition's editor width. It talks to the processor only
// through its parameters.
class PedalPluginEditor : public juce::AudioProcessorEditor
{
public:
    explicit PedalPluginEditor (PedalPluginProcessor& processorToUse);
    ~PedalPluginEditor() override;

    void resized() override;

    PedalSkinComponent& getSkin() noexcept                          { return skin; }
    const juce::ComponentBoundsConstrainer& getSizeLimits() const noexcept { return constrainer; }

private:
    PedalSkinComponent skin;
    juce::ComponentBoundsConstrainer constrainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalPluginEditor)
};
