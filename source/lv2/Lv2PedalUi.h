#pragma once

#include "Lv2UiFeatures.h"

#include "PedalPluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The pedal's editor as an LV2 UI. It works without access to the plug-in
// instance: a processor of its own serves only as the model of the parameter
// values, which follow the control ports the host reports, and every change
// made on the pedal goes to the host through its write function, port by port.
class Lv2PedalUi : private juce::AudioProcessorParameter::Listener,
                   private juce::ComponentListener
{
public:
    Lv2PedalUi (LV2UI_Write_Function write, LV2UI_Controller controller, const Lv2UiFeatures& features);
    ~Lv2PedalUi() override;

    LV2UI_Widget widget() const;
    void portEvent (uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer);
    int idle();

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void reportSize();

    juce::ScopedJuceInitialiser_GUI juceInitialiser;   // first: the framework outlives the rest
    PedalPluginProcessor model;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    Lv2UiFeatures features;
    bool applyingHostValue = false;
};
