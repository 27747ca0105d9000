#pragma once

#include "FootSwitchArea.h"
#include "KnobSprite.h"
#include "LeverSwitchArea.h"
#include "PedalDefinition.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// Draws the pedal and carries its controls. Everything comes from the
// definition: the crop of the skin photograph scaled to the component's width,
// one knob per knob placement, one click area per foot switch and lever, and
// the two pieces of state a photograph cannot show by itself, the unlit LED
// while a foot switch is off and the lever frame of the current position.
// Looks at the parameters every 50 ms so both follow changes from any source.
class PedalSkinComponent : public juce::Component,
                           public juce::Timer
{
public:
    PedalSkinComponent (PedalDefinition definitionToUse,
                        juce::AudioProcessorValueTreeState& stateToUse);
    ~PedalSkinComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    const PedalDefinition& getDefinition() const noexcept     { return definition; }
    const juce::Image& getSkinImage() const noexcept          { return skinImage; }
    juce::Image getLeverImage (int index) const;

    int getNumKnobs() const noexcept                          { return knobSprites.size(); }
    KnobSprite* getKnob (int index) const noexcept            { return knobSprites[index]; }
    FootSwitchArea* getFootSwitchArea (int index) const noexcept { return footSwitchAreas[index]; }
    LeverSwitchArea* getLeverSwitchArea (int index) const noexcept { return leverSwitchAreas[index]; }

private:
    float skinScale() const;
    void toggleFootSwitch (const juce::String& parameterId);
    void selectLeverPosition (const juce::String& parameterId, int index);

    // What paint shows of the parameters: per foot switch 1 (on), 0 (off) or
    // notShown, then per lever the frame index or notShown.
    static constexpr int notShown = -1;
    std::vector<int> readShownState() const;

    void paintBackdrop (juce::Graphics& g);
    void paintUnlitLeds (juce::Graphics& g, float scale, const std::vector<int>& shown);
    void paintLevers (juce::Graphics& g, float scale, const std::vector<int>& shown);

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    PedalDefinition definition;
    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::Image skinImage;
    juce::OwnedArray<KnobSprite> knobSprites;
    std::vector<std::unique_ptr<SliderAttachment>> knobAttachments;  // null where the parameter is missing
    juce::OwnedArray<FootSwitchArea> footSwitchAreas;
    juce::OwnedArray<LeverSwitchArea> leverSwitchAreas;
    std::vector<juce::Image> leverImages;

    // The black fill and the resampled skin crop at the current size, in the
    // paint context's physical pixels. Rebuilt only when the size or the
    // display scale changes, it turns every repaint into a plain blit of
    // exactly the pixels the full resampling would give.
    juce::Image backdrop;
    float backdropScale = 0.0f;

    // The parameter state the last full repaint was asked for, and whether a
    // paint since then drew a different one.
    std::vector<int> stateOfLastRepaint;
    bool paintedAnotherState = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalSkinComponent)
};
