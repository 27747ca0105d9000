#include "Lv2UiFeatures.h"

#include <cstring>

Lv2UiFeatures Lv2UiFeatures::find (const LV2_Feature* const* features)
{
    Lv2UiFeatures found;

    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
    {
        if (std::strcmp ((*feature)->URI, LV2_UI__parent) == 0)
            found.parentWindow = (*feature)->data;
        else if (std::strcmp ((*feature)->URI, LV2_UI__resize) == 0)
            found.resize = static_cast<const LV2UI_Resize*> ((*feature)->data);
    }

    return found;
}
