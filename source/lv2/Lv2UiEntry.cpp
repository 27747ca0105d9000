// The UI library's entry point: the LV2 UI descriptor of the pedal's editor.
#include "Lv2PedalUi.h"
#include "Lv2Variants.h"
#include "Lv2XErrorScope.h"

#include <cstring>

namespace
{
    Lv2PedalUi* asUi (LV2UI_Handle handle) { return static_cast<Lv2PedalUi*> (handle); }

    bool isOurPlugin (const char* uri)
    {
        for (const auto& variant : lv2Variants)
            if (uri != nullptr && std::strcmp (variant.uri, uri) == 0)
                return true;

        return false;
    }

    LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char* pluginUri, const char*,
                              LV2UI_Write_Function write, LV2UI_Controller controller,
                              LV2UI_Widget* widget, const LV2_Feature* const* features)
    {
        if (! isOurPlugin (pluginUri) || widget == nullptr)
            return nullptr;

        const Lv2XErrorScope xErrors;

        try
        {
            auto* ui = new Lv2PedalUi (write, controller, Lv2UiFeatures::find (features));
            *widget = ui->widget();
            return ui;
        }
        catch (...)
        {
            return nullptr;   // no exception may cross into the host
        }
    }

    void cleanup (LV2UI_Handle handle)
    {
        const Lv2XErrorScope xErrors;
        delete asUi (handle);
    }

    void portEvent (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        const Lv2XErrorScope xErrors;
        asUi (handle)->portEvent (port, size, format, buffer);
    }

    int idle (LV2UI_Handle handle)
    {
        const Lv2XErrorScope xErrors;
        return asUi (handle)->idle();
    }

    const LV2UI_Idle_Interface idleInterface { idle };

    const void* extensionData (const char* uri)
    {
        return std::strcmp (uri, LV2_UI__idleInterface) == 0 ? &idleInterface : nullptr;
    }

    const LV2UI_Descriptor descriptor { Lv2Uris::ui, instantiate, cleanup, portEvent, extensionData };
}

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
