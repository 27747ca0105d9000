/*
 * Moves a hosted plug-in's state in and out by two routes. Snapshot and restore go through lilv,
 * which calls back for each port value with a PortAccess on the caller's stack as its context. The
 * third route calls the plug-in's own save function and gathers what it stores, without port
 * values.
 */
#include "Lv2StateAccess.h"

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

namespace
{
    struct PortAccess
    {
        HostedLv2Plugin* plugin;
        UridMap* stateUrids = nullptr;   // the map of the state being restored
        float value = 0.0f;              // the value handed out by the last getter call
    };

    const void* getPortValue (const char* symbol, void* userData, uint32_t* size, uint32_t* type)
    {
        auto& access = *static_cast<PortAccess*> (userData);
        // lilv reads the value through the returned pointer after this function has ended, so it
        // is kept in the access object and not in a local.
        access.value = access.plugin->getControl (symbol);
        *size = sizeof (float);
        *type = access.plugin->getUrids().idOf (LV2_ATOM__Float);
        return &access.value;
    }

    void setPortValue (const char* symbol, void* userData, const void* value, uint32_t size, uint32_t type)
    {
        auto& access = *static_cast<PortAccess*> (userData);
        // Type ids have meaning only in the map that issued them, so the type is checked against
        // the state's map and not the plug-in's.
        if (size == sizeof (float) && type == access.stateUrids->idOf (LV2_ATOM__Float))
            access.plugin->setControl (symbol, *static_cast<const float*> (value));
    }
}

Lv2StateAccess::StatePtr Lv2StateAccess::snapshot (HostedLv2Plugin& plugin)
{
    PortAccess access { &plugin };
    return StatePtr (lilv_state_new_from_instance (plugin.getPlugin(), plugin.getInstance(), &plugin.getUrids().map,
                                                   nullptr, nullptr, nullptr, nullptr,
                                                   getPortValue, &access, 0, nullptr));
}

void Lv2StateAccess::restore (const LilvState& state, UridMap& stateUrids, HostedLv2Plugin& plugin)
{
    PortAccess access { &plugin, &stateUrids };
    lilv_state_restore (&state, plugin.getInstance(), setPortValue, &access, 0, nullptr);
}

std::vector<Lv2StateAccess::StoredProperty> Lv2StateAccess::storedProperties (HostedLv2Plugin& plugin)
{
    const auto* state = static_cast<const LV2_State_Interface*> (
        lilv_instance_get_extension_data (plugin.getInstance(), LV2_STATE__interface));

    std::vector<StoredProperty> stored;

    if (state == nullptr)
        return stored;

    auto store = [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t flags)
    {
        const auto* bytes = static_cast<const char*> (value);
        // The bytes are copied because the plug-in's pointer need not stay valid after this call.
        static_cast<std::vector<StoredProperty>*> (handle)->push_back ({ key, type, flags, { bytes, bytes + size } });
        return LV2_STATE_SUCCESS;
    };

    state->save (lilv_instance_get_handle (plugin.getInstance()), store, &stored, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    return stored;
}
