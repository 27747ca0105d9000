#include "Lv2PedalUi.h"

#include "Lv2PortLayout.h"
#include "OrvandelDefinition.h"

namespace juce
{
    // The framework's Linux message loop, one pending event at a time; false
    // when nothing is pending.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    // Events handled per idle call at most, so the host's own loop stays responsive.
    constexpr int maxEventsPerIdle = 64;

    // The control ports carry plain floats.
    constexpr uint32_t floatProtocol = 0;
}

Lv2PedalUi::Lv2PedalUi (LV2UI_Write_Function writeFunction, LV2UI_Controller hostController,
                        const Lv2UiFeatures& hostFeatures)
    : model (makeOrvandelDefinition()),
      write (writeFunction),
      controller (hostController),
      features (hostFeatures)
{
    for (auto* parameter : model.getParameters())
        parameter->addListener (this);

    editor.reset (model.createEditorIfNeeded());
    editor->addComponentListener (this);

    if (features.parentWindow != nullptr)
        editor->addToDesktop (0, features.parentWindow);
    else
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowIsResizable
                              | juce::ComponentPeer::windowHasCloseButton);

    editor->setVisible (true);
    reportSize();
}

Lv2PedalUi::~Lv2PedalUi()
{
    for (auto* parameter : model.getParameters())
        parameter->removeListener (this);

    editor->removeComponentListener (this);
    model.editorBeingDeleted (editor.get());
    editor.reset();
}

LV2UI_Widget Lv2PedalUi::widget() const
{
    return editor->getWindowHandle();
}

void Lv2PedalUi::portEvent (uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer)
{
    const auto& parameters = model.getParameters();

    if (format != floatProtocol || bufferSize != sizeof (float) || buffer == nullptr
        || port >= (uint32_t) parameters.size())
        return;

    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) port]);
    const auto value = *static_cast<const float*> (buffer);

    if (parameter == nullptr || ! std::isfinite (value))
        return;

    // The host is told only of changes made on the pedal, not of its own.
    const juce::ScopedValueSetter<bool> fromHost (applyingHostValue, true);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void Lv2PedalUi::parameterValueChanged (int parameterIndex, float newValue)
{
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (model.getParameters()[parameterIndex]);

    if (applyingHostValue || parameter == nullptr || write == nullptr)
        return;

    // The processor lists its parameters in the definition's order, which is
    // also the order of the control ports.
    const Lv2PortLayout layout { model.getParameters().size(), 0 };
    const auto value = parameter->convertFrom0to1 (newValue);
    write (controller, layout.controlPort (parameterIndex), sizeof (float), floatProtocol, &value);
}

int Lv2PedalUi::idle()
{
    for (int i = 0; i < maxEventsPerIdle; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;

    return 0;
}

void Lv2PedalUi::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized)
        reportSize();
}

void Lv2PedalUi::reportSize()
{
    if (features.resize != nullptr && features.resize->ui_resize != nullptr)
        features.resize->ui_resize (features.resize->handle, editor->getWidth(), editor->getHeight());
}
