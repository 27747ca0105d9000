#include "KnobSprite.h"

KnobSprite::KnobSprite (juce::Image patchToUse, float sweepDegreesToUse, float centreAngleDegreesToUse)
    : patch (std::move (patchToUse)),
      sweepDegrees (sweepDegreesToUse),
      centreAngleDegrees (centreAngleDegreesToUse)
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    // A little quicker than the framework's 250 pixels: a full sweep fits
    // comfortably inside the editor at its smallest size.
    setMouseDragSensitivity (220);

    // Replaced by the parameter's own default once the knob is attached.
    setDoubleClickReturnValue (true, 0.5);

    // The value bubble lives in a window of its own, so it is never clipped
    // by the skin, and appears while dragging and on hover.
    setPopupDisplayEnabled (true, true, nullptr, 2000);
}

KnobSprite::~KnobSprite() = default;

float KnobSprite::getAngleRadians()
{
    const double proportion = valueToProportionOfLength (getValue());
    const auto degrees = (float) ((proportion - 0.5) * sweepDegrees + centreAngleDegrees);
    return degrees * 0.017453292f;
}

void KnobSprite::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    juce::Path disc;
    disc.addEllipse (0.0f, 0.0f, width, height);
    g.reduceClipRegion (disc);

    const float angle = getAngleRadians();

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const float k = width / (float) patch.getWidth();
    const auto transform = juce::AffineTransform::scale (k)
                               .rotated (angle, width * 0.5f, height * 0.5f);

    if (patch.isValid() && ! g.isClipEmpty())
        g.drawImageTransformed (patch, transform, false);
}
