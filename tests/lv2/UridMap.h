/*
 * Gives each distinct URI a number and turns numbers back into URIs, through C callbacks that find
 * the object by their handle. The handles and features point into the object itself, so it must
 * stay where it was built while a plug-in or UI uses them.
 */
#pragma once

#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <map>
#include <string>
#include <vector>

// The host side of urid:map and urid:unmap: URIs numbered from 1 in the order
// they are first asked for.
class UridMap
{
public:
    UridMap()
    {
        map.handle = this;
        map.map = [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->idOf (uri); };
        unmap.handle = this;
        unmap.unmap = [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*> (h)->uriOf (id); };
    }

    LV2_URID idOf (const char* uri)
    {
        const auto found = ids.find (uri);

        if (found != ids.end())
            return found->second;

        uris.emplace_back (uri);
        // The URI is already appended, so the new size is its number: the first gets 1 and sits at
        // index 0. That leaves 0 free, which LV2 reserves for "no URID".
        return ids[uri] = (LV2_URID) uris.size();
    }

    const char* uriOf (LV2_URID id) const
    {
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }

    LV2_URID_Map map {};
    LV2_URID_Unmap unmap {};
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature unmapFeature { LV2_URID__unmap, &unmap };

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};
