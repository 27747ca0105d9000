#include "LeverSwitchArea.h"

LeverSwitchArea::LeverSwitchArea() = default;
LeverSwitchArea::~LeverSwitchArea() = default;

void LeverSwitchArea::mouseUp (const juce::MouseEvent& e)
{
    if (! contains (e.getPosition()) || ! onSelect)
        return;

    const float band = e.position.y / (float) getHeight() * (float) numPositions;

    // Written so that a value that is not a number lands on position 0
    // instead of reaching the conversion to int.
    int index = 0;

    if (band >= (float) numPositions)
        index = numPositions - 1;
    else if (band > 0.0f)
        index = (int) band;

    if (index < 0)
        index = 0;

    if (index > numPositions - 1)
        index = numPositions - 1;

    onSelect (index);
}
