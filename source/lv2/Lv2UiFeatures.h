#pragma once

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

// What an LV2 UI host offers the pedal's UI: the window to embed into (none:
// the UI opens a window of its own) and the function that lets the host's
// window follow the UI's size.
struct Lv2UiFeatures
{
    void* parentWindow = nullptr;
    const LV2UI_Resize* resize = nullptr;

    static Lv2UiFeatures find (const LV2_Feature* const* features);
};
