#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// An invisible click area over the photographed foot switch. A press and a
// release both on the area make one click; what the click does is up to the
// owner, through onClick.
class FootSwitchArea : public juce::Component
{
public:
    FootSwitchArea();
    ~FootSwitchArea() override;

    void mouseUp (const juce::MouseEvent& e) override;

    std::function<void()> onClick;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FootSwitchArea)
};
