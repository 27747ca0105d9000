#include "PedalSkinComponent.h"

#include <cmath>
#include <limits>

PedalSkinComponent::PedalSkinComponent (PedalDefinition definitionToUse,
                                        juce::AudioProcessorValueTreeState& stateToUse,
                                        const HeldNoteMonitor* heldNoteMonitor)
    : definition (std::move (definitionToUse)),
      valueTreeState (stateToUse)
{
    // The cache is keyed by the data's address: a further editor finds the
    // picture already decoded while any editor still holds it.
    skinImage = juce::ImageCache::getFromMemory (definition.skinImageData, definition.skinImageSize);

    const int r = definition.knobRadius;

    for (const auto& placement : definition.knobs)
    {
        // Shares the skin's pixels; clipped where the square passes the edge.
        auto patch = skinImage.getClippedImage ({ placement.centreX - r, placement.centreY - r, 2 * r, 2 * r });

        auto* knob = knobSprites.add (new KnobSprite (std::move (patch),
                                                      placement.sweepDegrees,
                                                      placement.centreAngleDegrees));
        addAndMakeVisible (knob);

        const auto& id = placement.parameterId;
        const int index = knobSprites.size() - 1;
        knob->setTitle (parameterTitle (id));
        knob->spokenValue = [this, id] (double value) { return termFor (id, (float) value).spokenText; };
        knob->onPlayerTouch = [this, index] { showKnobReadout (index); };

        if (auto* parameter = valueTreeState.getParameter (id))
        {
            knobAttachments.push_back (std::make_unique<SliderAttachment> (valueTreeState, id, *knob));
            knob->setDoubleClickReturnValue (true, knob->proportionOfLengthToValue (parameter->getDefaultValue()));
        }
        else
        {
            // The knob stays a free slider. An empty entry keeps the lists
            // paired; an attachment to a missing id would link nothing either,
            // but the framework treats asking for one as a programming error.
            knobAttachments.push_back (nullptr);
        }
    }

    for (const auto& placement : definition.footSwitches)
    {
        auto* area = footSwitchAreas.add (new FootSwitchArea());
        area->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        area->onClick = [this, id = placement.parameterId] { toggleFootSwitch (id); };
        area->setTitle (parameterTitle (placement.parameterId));
        area->describeState = [this, id = placement.parameterId]
        {
            const auto* value = valueTreeState.getRawParameterValue (id);
            return value != nullptr ? termFor (id, value->load()).spokenText : juce::String();
        };
        addAndMakeVisible (area);
    }

    for (const auto& placement : definition.levers)
    {
        leverImages.push_back (juce::ImageCache::getFromMemory (placement.spriteImageData, placement.spriteImageSize));

        auto* area = leverSwitchAreas.add (new LeverSwitchArea());
        area->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        area->numPositions = placement.numPositions;
        area->onSelect = [this, id = placement.parameterId] (int index) { selectLeverPosition (id, index); };
        area->onStep = [this, id = placement.parameterId] (int step) { stepLeverPosition (id, step); };
        area->setTitle (parameterTitle (placement.parameterId));
        area->describePosition = [this, id = placement.parameterId]
        {
            const auto* value = valueTreeState.getRawParameterValue (id);
            return value != nullptr ? termFor (id, value->load()).spokenText : juce::String();
        };
        addAndMakeVisible (area);
    }

    // Over the controls, but letting every mouse event through to them.
    heldNoteDisplay = std::make_unique<HeldNoteDisplay> (definition.heldNoteDisplay, definition.skinCrop, heldNoteMonitor,
                                                         definition.enableParameterId.isEmpty()
                                                             ? nullptr
                                                             : valueTreeState.getRawParameterValue (definition.enableParameterId));
    addAndMakeVisible (*heldNoteDisplay);
    addChildComponent (readout);

    // Everything is covered by the black fill and the skin.
    setOpaque (true);

    stateOfLastRepaint = readShownState();
    startTimer (50);
}

PedalSkinComponent::~PedalSkinComponent()
{
    stopTimer();
}

juce::Image PedalSkinComponent::getLeverImage (int index) const
{
    return juce::isPositiveAndBelow (index, (int) leverImages.size()) ? leverImages[(size_t) index] : juce::Image();
}

void PedalSkinComponent::toggleFootSwitch (const juce::String& parameterId)
{
    auto* parameter = valueTreeState.getParameter (parameterId);

    if (parameter == nullptr)
        return;

    // A single write without a gesture: hosts record a switch as one event.
    parameter->setValueNotifyingHost (parameter->getValue() <= 0.5f ? 1.0f : 0.0f);
}

void PedalSkinComponent::selectLeverPosition (const juce::String& parameterId, int index)
{
    auto* parameter = valueTreeState.getParameter (parameterId);

    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
    parameter->endChangeGesture();

    for (int i = 0; i < leverSwitchAreas.size(); ++i)
        if (definition.levers[(size_t) i].parameterId == parameterId)
            showLeverReadout (i);
}

void PedalSkinComponent::stepLeverPosition (const juce::String& parameterId, int step)
{
    const auto* value = valueTreeState.getRawParameterValue (parameterId);

    if (value == nullptr)
        return;

    // From the position the lever shows, to the next one, stopping at the ends.
    for (size_t i = 0; i < definition.levers.size(); ++i)
    {
        const auto& placement = definition.levers[i];

        if (placement.parameterId != parameterId)
            continue;

        const float raw = value->load();
        const int current = std::isfinite (raw) ? juce::jlimit (0, juce::jmax (0, placement.numPositions - 1), juce::roundToInt (raw)) : 0;
        const int next = juce::jlimit (0, juce::jmax (0, placement.numPositions - 1), current + step);

        if (next != current)
            selectLeverPosition (parameterId, next);
        else
            showLeverReadout ((int) i);

        return;
    }
}

//==============================================================================
juce::String PedalSkinComponent::parameterTitle (const juce::String& parameterId) const
{
    for (const auto& param : definition.parameters)
        if (param.id == parameterId)
            return param.name;

    return parameterId;
}

ControlTerm PedalSkinComponent::termFor (const juce::String& parameterId, float value) const
{
    if (definition.describeControl)
    {
        const ParameterReader others = [this] (const juce::String& id)
        {
            const auto* other = valueTreeState.getRawParameterValue (id);
            return other != nullptr ? other->load() : std::numeric_limits<float>::quiet_NaN();
        };

        auto term = definition.describeControl (parameterId, value, others);

        if (term.shortText.isNotEmpty())
            return term;
    }

    // The parameter's own text ("0.500", "Gamma", "On").
    if (auto* parameter = valueTreeState.getParameter (parameterId))
    {
        const auto text = parameter->getText (parameter->convertTo0to1 (value), 0);
        return { text, text };
    }

    return {};
}

juce::Point<float> PedalSkinComponent::skinToComponent (int x, int y) const
{
    const auto& crop = definition.skinCrop;
    const float s = skinScale();
    return { (float) (x - crop.getX()) * s, (float) (y - crop.getY()) * s };
}

void PedalSkinComponent::showReadout (const juce::String& parameterId)
{
    for (size_t i = 0; i < definition.knobs.size(); ++i)
        if (definition.knobs[i].parameterId == parameterId)
            return showKnobReadout ((int) i);

    for (size_t i = 0; i < definition.levers.size(); ++i)
        if (definition.levers[i].parameterId == parameterId)
            return showLeverReadout ((int) i);
}

void PedalSkinComponent::showKnobReadout (int index)
{
    const auto& placement = definition.knobs[(size_t) index];
    const auto* knob = knobSprites[index];

    readout.show (parameterTitle (placement.parameterId).toUpperCase(),
                  termFor (placement.parameterId, (float) knob->getValue()).shortText,
                  skinToComponent (placement.centreX, placement.centreY + definition.knobRadius + readoutGap),
                  skinScale(),
                  knobColumn (index));
}

juce::Range<float> PedalSkinComponent::knobColumn (int index) const
{
    const auto& own = definition.knobs[(size_t) index];
    const auto& crop = definition.skinCrop;
    float left = (float) crop.getX();
    float right = (float) crop.getRight();

    for (const auto& other : definition.knobs)
    {
        if (std::abs (other.centreY - own.centreY) >= 2 * definition.knobRadius)
            continue;

        const float halfway = 0.5f * (float) (own.centreX + other.centreX);

        if (other.centreX < own.centreX)
            left = juce::jmax (left, halfway);
        else if (other.centreX > own.centreX)
            right = juce::jmin (right, halfway);
    }

    const float s = skinScale();
    return { (left - (float) crop.getX()) * s, (juce::jmax (left, right) - (float) crop.getX()) * s };
}

void PedalSkinComponent::showLeverReadout (int index)
{
    const auto& placement = definition.levers[(size_t) index];
    const auto* value = valueTreeState.getRawParameterValue (placement.parameterId);

    if (value == nullptr)
        return;

    const auto& area = placement.hitArea;
    readout.show (parameterTitle (placement.parameterId).toUpperCase(),
                  termFor (placement.parameterId, value->load()).shortText,
                  skinToComponent (area.getCentreX(), area.getBottom() + readoutGap),
                  skinScale());
}

//==============================================================================
float PedalSkinComponent::skinScale() const
{
    // Skin pixels to component pixels. Only the width enters: the window keeps
    // the crop's proportions. A record without a crop collapses everything to
    // the origin instead of spreading infinities through the layout.
    const int cropWidth = definition.skinCrop.getWidth();
    return cropWidth > 0 ? (float) getWidth() / (float) cropWidth : 0.0f;
}

void PedalSkinComponent::resized()
{
    const auto& crop = definition.skinCrop;
    const float s = skinScale();

    const auto squareAround = [&] (int centreX, int centreY, int radius)
    {
        return juce::Rectangle<int> (juce::roundToInt ((float) (centreX - crop.getX()) * s - (float) radius * s),
                                     juce::roundToInt ((float) (centreY - crop.getY()) * s - (float) radius * s),
                                     juce::roundToInt ((float) (2 * radius) * s),
                                     juce::roundToInt ((float) (2 * radius) * s));
    };

    for (int i = 0; i < knobSprites.size(); ++i)
    {
        const auto& placement = definition.knobs[(size_t) i];
        knobSprites[i]->setBounds (squareAround (placement.centreX, placement.centreY, definition.knobRadius));
    }

    for (int i = 0; i < footSwitchAreas.size(); ++i)
    {
        const auto& placement = definition.footSwitches[(size_t) i];
        footSwitchAreas[i]->setBounds (squareAround (placement.centreX, placement.centreY, placement.radius));
    }

    for (int i = 0; i < leverSwitchAreas.size(); ++i)
    {
        const auto& area = definition.levers[(size_t) i].hitArea;
        leverSwitchAreas[i]->setBounds (juce::roundToInt ((float) (area.getX() - crop.getX()) * s),
                                       juce::roundToInt ((float) (area.getY() - crop.getY()) * s),
                                       juce::roundToInt ((float) area.getWidth() * s),
                                       juce::roundToInt ((float) area.getHeight() * s));
    }

    heldNoteDisplay->setBounds (getLocalBounds());
    readout.hide();
    backdrop = {};
}

std::vector<int> PedalSkinComponent::readShownState() const
{
    // Reads each parameter once: paint draws from this snapshot, so a value
    // changing on another thread mid-paint cannot mix two states.
    std::vector<int> shown;
    shown.reserve (definition.footSwitches.size() + definition.levers.size());

    for (const auto& placement : definition.footSwitches)
    {
        const auto* value = valueTreeState.getRawParameterValue (placement.parameterId);
        shown.push_back (value == nullptr ? notShown : (value->load() >= 0.5f ? 1 : 0));
    }

    for (size_t i = 0; i < definition.levers.size(); ++i)
    {
        const auto& placement = definition.levers[i];
        const auto* value = valueTreeState.getRawParameterValue (placement.parameterId);

        if (value == nullptr || ! leverImages[i].isValid())
        {
            shown.push_back (notShown);
            continue;
        }

        // The raw value may come from anywhere (automation, a restored state):
        // any value lands on one of the frames.
        int position = juce::roundToInt (value->load());

        if (position < 0)
            position = 0;

        if (position > placement.numPositions - 1)
            position = placement.numPositions - 1;

        shown.push_back (position);
    }

    return shown;
}

void PedalSkinComponent::timerCallback()
{
    // Everything else the skin draws is fixed for a given size, and size
    // changes repaint by themselves; knobs repaint themselves when they turn.
    // So the whole skin is repainted only when the LED or a lever frame would
    // come out differently, or a partial repaint drew a state the rest of the
    // picture does not show yet. The picture on screen is always what a
    // repaint at every tick would give, without repainting an unchanged
    // window 20 times a second.
    auto shown = readShownState();

    if (shown != stateOfLastRepaint || paintedAnotherState)
    {
        stateOfLastRepaint = std::move (shown);
        paintedAnotherState = false;
        repaint();
    }
}

//==============================================================================
void PedalSkinComponent::paint (juce::Graphics& g)
{
    const auto shown = readShownState();

    if (shown != stateOfLastRepaint)
        paintedAnotherState = true;

    paintBackdrop (g);

    const float scale = skinScale();
    paintUnlitLeds (g, scale, shown);
    paintLevers (g, scale, shown);
}

void PedalSkinComponent::paintBackdrop (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (backdrop.isNull() || backdropScale != pixelScale)
    {
        backdropScale = pixelScale;
        backdrop = {};

        const int w = juce::roundToInt ((float) getWidth() * pixelScale);
        const int h = juce::roundToInt ((float) getHeight() * pixelScale);

        if (w > 0 && h > 0)
        {
            backdrop = juce::Image (juce::Image::RGB, w, h, false);

            juce::Graphics bg (backdrop);
            bg.addTransform (juce::AffineTransform::scale (pixelScale));
            bg.fillAll (juce::Colours::black);
            bg.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

            const auto& crop = definition.skinCrop;

            if (skinImage.isValid())
                bg.drawImage (skinImage, 0, 0, getWidth(), getHeight(),
                              crop.getX(), crop.getY(), crop.getWidth(), crop.getHeight());
        }
    }

    if (backdrop.isNull())
        g.fillAll (juce::Colours::black);
    else if (pixelScale == 1.0f)
        g.drawImageAt (backdrop, 0, 0);
    else
        g.drawImageTransformed (backdrop, juce::AffineTransform::scale (1.0f / pixelScale));
}

void PedalSkinComponent::paintUnlitLeds (juce::Graphics& g, float c, const std::vector<int>& shown)
{
    const auto& crop = definition.skinCrop;

    for (size_t i = 0; i < definition.footSwitches.size(); ++i)
    {
        const auto& placement = definition.footSwitches[i];

        // The photograph shows the LED lit: paint only while the switch is off.
        if (shown[i] != 0)
            continue;

        const float cx = (float) (placement.ledCentreX - crop.getX()) * c;
        const float cy = (float) (placement.ledCentreY - crop.getY()) * c;
        const float radius = (float) placement.ledRadius * c;

        juce::ColourGradient shade (placement.ledShadeColour, cx, cy,
                                    placement.ledShadeColour.withAlpha ((juce::uint8) 0), cx + radius, cy,
                                    true);
        shade.addColour (0.65, placement.ledShadeColour);
        g.setGradientFill (shade);
        g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);

        const auto lens = placement.ledLensColour;

        if (lens.getAlpha() == 0)
            continue;

        const float lensRadius = placement.ledLensRadius > 0 ? (float) placement.ledLensRadius * c
                                                             : radius * 0.58f;
        const juce::Rectangle<float> disc (cx - lensRadius, cy - lensRadius, 2.0f * lensRadius, 2.0f * lensRadius);

        g.setColour (lens);
        g.fillEllipse (disc);

        // Each colour channel times 0.625, truncated; alpha kept.
        const juce::Colour rim ((juce::uint8) (0.625f * (float) lens.getRed()),
                                (juce::uint8) (0.625f * (float) lens.getGreen()),
                                (juce::uint8) (0.625f * (float) lens.getBlue()),
                                lens.getAlpha());
        g.setColour (rim);
        g.drawEllipse (disc, juce::jmax (lensRadius * 0.12f, 1.0f));
    }
}

void PedalSkinComponent::paintLevers (juce::Graphics& g, float c, const std::vector<int>& shown)
{
    const auto& crop = definition.skinCrop;
    const auto firstLever = definition.footSwitches.size();

    for (size_t i = 0; i < definition.levers.size(); ++i)
    {
        const int position = shown[firstLever + i];

        if (position == notShown)
            continue;

        const auto& area = definition.levers[i].spriteArea;

        g.drawImage (leverImages[i],
                     juce::roundToInt ((float) (area.getX() - crop.getX()) * c),
                     juce::roundToInt ((float) (area.getY() - crop.getY()) * c),
                     juce::roundToInt ((float) area.getWidth() * c),
                     juce::roundToInt ((float) area.getHeight() * c),
                     0, position * area.getHeight(), area.getWidth(), area.getHeight());
    }
}
