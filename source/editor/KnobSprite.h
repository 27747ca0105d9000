#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// One rotary knob of the pedal. It draws no artwork of its own: it shows the
// square patch of the skin photograph around the knob, clipped to a circle and
// turned with the value, so the photographed cap itself turns on screen. All
// mouse handling is the framework slider's.
class KnobSprite : public juce::Slider
{
public:
    KnobSprite (juce::Image patchToUse, float sweepDegreesToUse, float centreAngleDegreesToUse);
    ~KnobSprite() override;

    // The turn of the cap for the current value, in radians (clockwise positive).
    float getAngleRadians();

    const juce::Image& getPatch() const noexcept { return patch; }

    void paint (juce::Graphics& g) override;

private:
    juce::Image patch;
    float sweepDegrees;
    float centreAngleDegrees;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobSprite)
};
