// The library's entry point: the LV2 descriptors of the stereo and the mono
// pedal, and the plain functions through which hosts drive an instance.
#include "Lv2PedalInstance.h"

#include <lv2/core/lv2.h>

#include <cstring>
#include <iterator>
#include <new>

namespace
{
    Lv2PedalInstance* asInstance (LV2_Handle handle) { return static_cast<Lv2PedalInstance*> (handle); }

    const LV2_URID_Map* findUridMap (const LV2_Feature* const* features)
    {
        for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
            if (std::strcmp ((*feature)->URI, LV2_URID__map) == 0)
                return static_cast<const LV2_URID_Map*> ((*feature)->data);

        return nullptr;
    }

    const Lv2Variant* findVariant (const char* uri)
    {
        for (const auto& variant : lv2Variants)
            if (std::strcmp (variant.uri, uri) == 0)
                return &variant;

        return nullptr;
    }

    LV2_Handle instantiate (const LV2_Descriptor* descriptor, double sampleRate,
                            const char*, const LV2_Feature* const* features)
    {
        const auto* variant = findVariant (descriptor->URI);

        if (variant == nullptr || ! (sampleRate > 0.0))
            return nullptr;

        try
        {
            return new Lv2PedalInstance (*variant, sampleRate, findUridMap (features));
        }
        catch (...)
        {
            return nullptr;   // no exception may cross into the host
        }
    }

    void connectPort (LV2_Handle h, uint32_t port, void* data) { asInstance (h)->connectPort (port, data); }
    void activate (LV2_Handle h)                               { asInstance (h)->activate(); }
    void run (LV2_Handle h, uint32_t numSamples)              { asInstance (h)->run (numSamples); }
    void deactivate (LV2_Handle h)                             { asInstance (h)->deactivate(); }
    void cleanup (LV2_Handle h)                                { delete asInstance (h); }

    // Saving and restoring build text and trees on the heap; running out of
    // memory fails the call rather than the host.
    LV2_State_Status saveState (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle,
                                uint32_t, const LV2_Feature* const*)
    {
        try { return asInstance (h)->save (store, handle); }
        catch (...) { return LV2_STATE_ERR_UNKNOWN; }
    }

    LV2_State_Status restoreState (LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                   uint32_t, const LV2_Feature* const*)
    {
        try { return asInstance (h)->restore (retrieve, handle); }
        catch (...) { return LV2_STATE_ERR_UNKNOWN; }
    }

    const LV2_State_Interface stateInterface { saveState, restoreState };

    const void* extensionData (const char* uri)
    {
        if (std::strcmp (uri, LV2_STATE__interface) == 0)
            return &stateInterface;

        return nullptr;
    }

    constexpr LV2_Descriptor makeDescriptor (const Lv2Variant& variant)
    {
        return { variant.uri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData };
    }

    const LV2_Descriptor descriptors[] { makeDescriptor (lv2Variants[0]), makeDescriptor (lv2Variants[1]) };
}

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index < std::size (descriptors) ? &descriptors[index] : nullptr;
}
