#pragma once

#include "ControlReadout.h"
#include "FootSwitchArea.h"
#include "HeldNoteDisplay.h"
#include "HeldNoteMonitor.h"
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
// While the player works a control, a readout names its value in the
// player's terms (the definition's describeControl); the note the engine
// holds is written into the printed decay curve (HeldNoteDisplay).
class PedalSkinComponent : public juce::Component,
                           public juce::Timer
{
public:
    // heldNoteMonitor: where the engine publishes the note it holds; null
    // where the editor cannot see the engine (the held note is then not shown).
    PedalSkinComponent (PedalDefinition definitionToUse,
                        juce::AudioProcessorValueTreeState& stateToUse,
                        const HeldNoteMonitor* heldNoteMonitor = nullptr);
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
    const ControlReadout& getReadout() const noexcept        { return readout; }
    HeldNoteDisplay& getHeldNoteDisplay() noexcept            { return *heldNoteDisplay; }

    // Shows the readout of the knob or lever of a parameter, as when the
    // player touches it (nothing for an id no knob or lever has).
    void showReadout (const juce::String& parameterId);

    // A parameter's raw value in the player's terms: the definition's own, or
    // the parameter's text where the definition has none.
    ControlTerm termFor (const juce::String& parameterId, float value) const;

    // Where the readout's top edge is centred, in skin pixels: this far below
    // a knob's square or a lever's click area. A knob's readout keeps to the
    // knob's column: from halfway to the next knob on its left (or the skin's
    // edge) to halfway to the next on its right. Knobs whose centres are less
    // than two radii apart in height stand in one row and share the width.
    static constexpr int readoutGap = 14;

private:
    float skinScale() const;
    void toggleFootSwitch (const juce::String& parameterId);
    void selectLeverPosition (const juce::String& parameterId, int index);
    void stepLeverPosition (const juce::String& parameterId, int step);
    juce::String parameterTitle (const juce::String& parameterId) const;
    void showKnobReadout (int index);
    juce::Range<float> knobColumn (int index) const;
    void showLeverReadout (int index);
    juce::Point<float> skinToComponent (int x, int y) const;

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
    std::unique_ptr<HeldNoteDisplay> heldNoteDisplay;
    ControlReadout readout;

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
