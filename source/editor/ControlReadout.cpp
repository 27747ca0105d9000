#include "ControlReadout.h"

#include <cmath>
#include <limits>

// The skin's palette: the face's dark green, the cream print and its dim tone.
const juce::Colour ControlReadout::plateColour { 0xff182d29 };
const juce::Colour ControlReadout::rimColour { 0x80efe4c8 };
const juce::Colour ControlReadout::titleColour { 0xffc9bd9f };
const juce::Colour ControlReadout::valueColour { 0xffefe4c8 };

ControlReadout::ControlReadout()
{
    setInterceptsMouseClicks (false, false);
    setVisible (false);
}

ControlReadout::~ControlReadout()
{
    stopTimer();
}

juce::Font ControlReadout::getTitleFont() const
{
    juce::Font font (juce::Font::getDefaultSansSerifFontName(), titleHeight * titleShrink * shownScale, juce::Font::bold);
    font.setExtraKerningFactor (letterSpacing);
    return font;
}

juce::Font ControlReadout::getValueFont() const
{
    return { juce::Font::getDefaultSansSerifFontName(), valueHeight * valueShrink * shownScale, juce::Font::bold };
}

float ControlReadout::widestValueLine() const
{
    const auto font = getValueFont();
    float widest = 0.0f;

    for (const auto& line : valueLines)
        widest = juce::jmax (widest, font.getStringWidthFloat (line));

    return widest;
}

juce::StringArray ControlReadout::splitIntoTwoLines (const juce::String& value, const juce::Font& font)
{
    juce::StringArray best { value };
    bool bestFollowsJoin = false;
    float bestWidth = std::numeric_limits<float>::max();

    for (int space = value.indexOfChar (' '); space >= 0; space = value.indexOfChar (space + 1, ' '))
    {
        const auto first = value.substring (0, space).trimEnd();
        const auto second = value.substring (space + 1).trimStart();

        if (first.isEmpty() || second.isEmpty())
            continue;

        const bool followsJoin = first.endsWithChar ('+');
        const float width = juce::jmax (font.getStringWidthFloat (first), font.getStringWidthFloat (second));

        if (followsJoin != bestFollowsJoin ? followsJoin : width < bestWidth)
        {
            best = { first, second };
            bestFollowsJoin = followsJoin;
            bestWidth = width;
        }
    }

    return best;
}

namespace
{
    // The largest size, as a part of the full one, at which widthAt (the
    // width of the lettering at a part) stays within room.
    template <typename WidthAt>
    float partThatFits (float room, WidthAt widthAt)
    {
        const float full = widthAt (1.0f);

        if (full <= room || full <= 0.0f)
            return 1.0f;

        // Font sizes scale the width in proportion, but for the last bits of
        // the float arithmetic: those are taken off a step at a time. (Below
        // the framework's smallest font size nothing fits; drawing squeezes.)
        constexpr int roundingStepsAtMost = 16;
        float part = juce::jmax (0.0f, room) / full;

        for (int step = 0; step < roundingStepsAtMost && part > 0.0f && widthAt (part) > room; ++step)
            part = std::nextafter (part, 0.0f);

        return part;
    }
}

void ControlReadout::show (const juce::String& title, const juce::String& value, juce::Point<float> anchor, float scale,
                           juce::Range<float> column)
{
    const bool textChanged = title != shownTitle || value != shownValue || scale != shownScale;
    shownTitle = title;
    shownValue = value;
    shownScale = scale > 0.0f ? scale : 1.0f;

    const float pad = padding * shownScale;

    // The whole pixels the plate may cover: inside the parent's margin and
    // inside the column.
    auto inside = juce::Rectangle<int>::leftTopRightBottom (std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::min() / 2,
                                                            std::numeric_limits<int>::max() / 2, std::numeric_limits<int>::max() / 2);

    if (auto* parent = getParentComponent())
        inside = parent->getLocalBounds().reduced (juce::roundToInt (edgeMargin * shownScale));

    auto room = inside.getHorizontalRange();

    if (! column.isEmpty())
        room = room.getIntersectionWith ({ (int) std::ceil (column.getStart()), (int) std::floor (column.getEnd()) });

    const int widest = juce::jmin ((int) std::floor (maximumWidth * shownScale), room.getLength());
    const int narrowest = juce::jmin ((int) std::ceil (minimumWidth * shownScale), widest);
    const float textRoom = (float) widest - 2.0f * pad;

    // The value on one line at its full size if it fits the widest plate,
    // else on two; then in a smaller size if a line still does not fit.
    titleShrink = 1.0f;
    valueShrink = 1.0f;
    valueLines = { shownValue };

    if (getValueFont().getStringWidthFloat (shownValue) > textRoom)
        valueLines = splitIntoTwoLines (shownValue, getValueFont());

    valueShrink = partThatFits (textRoom, [this] (float part)
    {
        valueShrink = part;
        return widestValueLine();
    });

    titleShrink = partThatFits (textRoom, [this] (float part)
    {
        titleShrink = part;
        return getTitleFont().getStringWidthFloat (shownTitle);
    });

    const float text = juce::jmax (getTitleFont().getStringWidthFloat (shownTitle), widestValueLine());
    const int width = juce::jlimit (narrowest, widest, (int) std::ceil (text + 2.0f * pad));

    const float valueBlock = juce::jmax (1.0f, (float) valueLines.size() * valueShrink) * valueHeight * shownScale;
    const float height = (titleHeight + lineGap) * shownScale + valueBlock + 2.0f * pad;

    // Centred under the anchor where the room allows, else moved into it.
    const int left = juce::jlimit (room.getStart(), juce::jmax (room.getStart(), room.getEnd() - width),
                                   juce::roundToInt (anchor.x - (float) width * 0.5f));
    const int top = (int) std::floor (anchor.y);
    auto bounds = juce::Rectangle<int> (left, top, width, (int) std::ceil (anchor.y + height) - top);

    if (getParentComponent() != nullptr)
        bounds = bounds.constrainedWithin (inside);

    lastShown = juce::Time::getMillisecondCounter();
    setAlpha (1.0f);

    if (bounds != getBounds())
        setBounds (bounds);
    else if (textChanged)
        repaint();

    setVisible (true);
    startTimer (holdMilliseconds);
}

void ControlReadout::hide()
{
    stopTimer();
    setVisible (false);
}

void ControlReadout::timerCallback()
{
    const auto elapsed = (int) (juce::Time::getMillisecondCounter() - lastShown);

    if (elapsed >= holdMilliseconds + fadeMilliseconds)
    {
        hide();
        return;
    }

    // The hold is one tick; the fade a tick per frame.
    if (getTimerInterval() != fadeFrameMilliseconds)
        startTimer (fadeFrameMilliseconds);

    if (elapsed > holdMilliseconds)
        setAlpha (1.0f - (float) (elapsed - holdMilliseconds) / (float) fadeMilliseconds);
}

void ControlReadout::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    const float pad = padding * shownScale;

    g.setColour (plateColour);
    g.fillRoundedRectangle (area.reduced (0.5f), cornerRadius * shownScale);
    g.setColour (rimColour);
    g.drawRoundedRectangle (area.reduced (0.5f), cornerRadius * shownScale, juce::jmax (1.0f, shownScale));

    auto text = area.reduced (pad);

    // Each line in a box at least as wide as the one it was measured for.
    const auto drawLine = [&g] (const juce::String& line, juce::Rectangle<float> box)
    {
        g.drawFittedText (line, box.getSmallestIntegerContainer(), juce::Justification::centred, 1, minimumHorizontalScale);
    };

    g.setColour (titleColour);
    g.setFont (getTitleFont());
    drawLine (shownTitle, text.removeFromTop (titleHeight * shownScale));

    text.removeFromTop (lineGap * shownScale);
    g.setColour (valueColour);
    g.setFont (getValueFont());

    // One line takes the space left, two stand in rows of the lettering's
    // height centred in it.
    if (valueLines.size() <= 1)
    {
        drawLine (shownValue, text);
        return;
    }

    const float row = valueHeight * valueShrink * shownScale;
    text = text.withSizeKeepingCentre (text.getWidth(), row * (float) valueLines.size());

    for (const auto& line : valueLines)
        drawLine (line, text.removeFromTop (row));
}
