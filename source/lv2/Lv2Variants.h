#pragma once

#include <array>
#include <cstdint>

// The pedal as LV2 plug-ins: one per channel layout, each with its own URI, so
// a host inserts the stereo one on stereo tracks and the mono one on mono
// tracks. The URIs derive from the plug-in identity set in the build.
struct Lv2Variant
{
    const char* uri;
    const char* nameSuffix;   // appended to the pedal's name, e.g. " (Mono)"
    int numChannels;
};

namespace Lv2Uris
{
    inline constexpr const char* stereoPlugin = ORVANDEL_LV2_URI;
    inline constexpr const char* monoPlugin = ORVANDEL_LV2_URI ":mono";
    inline constexpr const char* ui = ORVANDEL_LV2_URI ":ui";
    inline constexpr const char* stateKey = ORVANDEL_LV2_URI ":state";
}

inline constexpr std::array<Lv2Variant, 2> lv2Variants {{
    { Lv2Uris::stereoPlugin, "", 2 },
    { Lv2Uris::monoPlugin, " (Mono)", 1 },
}};
