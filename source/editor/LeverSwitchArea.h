#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// An invisible click area over the photographed lever, cut into numPositions
// horizontal bands of equal height (the top band is position 0). A completed
// click reports the band it was released in through onSelect.
class LeverSwitchArea : public juce::Component
{
public:
    LeverSwitchArea();
    ~LeverSwitchArea() override;

    void mouseUp (const juce::MouseEvent& e) override;

    std::function<void (int)> onSelect;
    int numPositions = 3;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LeverSwitchArea)
};
