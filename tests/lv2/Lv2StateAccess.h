#pragma once

#include "HostedLv2Plugin.h"

#include <lilv/lilv.h>

#include <cstdint>
#include <memory>
#include <vector>

// A hosted plug-in's state as lilv's state functions and the plug-in's own
// state interface hand it over: port values as floats, and the properties the
// plug-in stores.
namespace Lv2StateAccess
{
    struct StateDeleter { void operator() (LilvState* s) const { lilv_state_free (s); } };
    using StatePtr = std::unique_ptr<LilvState, StateDeleter>;

    // lilv's snapshot of the instance: its port values and stored properties.
    StatePtr snapshot (HostedLv2Plugin& plugin);

    // Restores a state made with the given URI map into the instance; a port
    // value that is not a float is not applied.
    void restore (const LilvState& state, UridMap& stateUrids, HostedLv2Plugin& plugin);

    // What the plug-in stores, asked directly through its state interface.
    struct StoredProperty { uint32_t key = 0, type = 0, flags = 0; std::vector<char> bytes; };
    std::vector<StoredProperty> storedProperties (HostedLv2Plugin& plugin);
}
