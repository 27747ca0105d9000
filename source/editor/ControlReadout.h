#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The small plate that names a control and its value in the player's terms
// ("HALF-LIFE" over "2.5 s") while the player works the control, printed in
// the skin's cream ink on a plate of the face's dark green. It stays for a
// moment after the last show() and then fades out; between fades no timer
// runs. It takes no mouse events: the controls beneath stay usable.
//
// The plate keeps to the column of the control it stands for, so it never
// covers a neighbour's printed label. A value too long for the column at its
// full size goes onto two lines (after a " + " where it joins two parts),
// and whatever still does not fit is set smaller.
class ControlReadout : public juce::Component,
                       private juce::Timer
{
public:
    ControlReadout();
    ~ControlReadout() override;

    // Shows (or keeps showing) the plate with its top edge centred on
    // anchor (in the parent's coordinates), kept inside the parent with a
    // margin and inside column, the horizontal span of the parent that
    // belongs to the control (empty: the whole parent); scale is the skin's,
    // so the plate grows with the pedal.
    void show (const juce::String& title, const juce::String& value, juce::Point<float> anchor, float scale,
               juce::Range<float> column = {});

    // Hides the plate at once.
    void hide();

    const juce::String& getTitle() const noexcept      { return shownTitle; }
    const juce::String& getValueText() const noexcept  { return shownValue; }
    bool isShowing() const noexcept                    { return isVisible(); }

    // The value as printed, one entry per line, and the lettering in the
    // sizes the plate prints it in.
    const juce::StringArray& getValueLines() const noexcept { return valueLines; }
    juce::Font getTitleFont() const;
    juce::Font getValueFont() const;

    // Where a value is broken onto two lines: after the " + " that joins two
    // parts, else at the space that leaves the shorter longest line; the
    // whole value as one line where it has no space.
    static juce::StringArray splitIntoTwoLines (const juce::String& value, const juce::Font& font);

    void paint (juce::Graphics& g) override;

    // In skin pixels: the lettering, the padding around it, the corner.
    static constexpr float titleHeight = 17.0f;
    static constexpr float valueHeight = 27.0f;
    static constexpr float lineGap = 3.0f;
    static constexpr float padding = 9.0f;
    static constexpr float cornerRadius = 8.0f;
    static constexpr float edgeMargin = 14.0f;       // kept from the parent's edges
    static constexpr float letterSpacing = 0.12f;    // of the title's height
    // At least as wide as the longest label printed under a knob, so the
    // plate covers the label it stands for, unless its column is narrower.
    static constexpr float minimumWidth = 200.0f;
    // At most this wide (or the column's width): a longer value is broken
    // onto two lines, and set in a smaller size where a line still does not fit.
    static constexpr float maximumWidth = 330.0f;
    // What rounding may still leave too wide is squeezed, never cut.
    static constexpr float minimumHorizontalScale = 0.8f;

    // How long the plate stays after the last show, and its fade-out.
    static constexpr int holdMilliseconds = 1400;
    static constexpr int fadeMilliseconds = 350;
    static constexpr int fadeFrameMilliseconds = 33;

    static const juce::Colour plateColour, rimColour, titleColour, valueColour;

private:
    void timerCallback() override;
    float widestValueLine() const;

    juce::String shownTitle, shownValue;
    juce::StringArray valueLines;
    float shownScale = 1.0f;
    float titleShrink = 1.0f;     // the title's size relative to titleHeight
    float valueShrink = 1.0f;     // the value's size relative to valueHeight
    juce::uint32 lastShown = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlReadout)
};
