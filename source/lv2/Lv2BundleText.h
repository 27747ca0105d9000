#pragma once

#include "PedalDefinition.h"
#include "PedalPreset.h"

#include <string>
#include <vector>

// The Turtle files of the LV2 bundle, written from the pedal's definition:
// the manifest, the plug-ins' descriptions with one control port per
// parameter, the UI, and for each plug-in a preset named "Default" holding the
// defaults followed by the given factory presets.
//
// A preset's URI is its plug-in's URI, ":preset:" and its typed name, the
// defaults' being "default"; its port values are written so that a host reads
// back exactly the same floats.
struct Lv2BundleIdentity
{
    std::string author;         // the maker, shown by hosts
    std::string licenseUri;
    int minorVersion = 0;
    int microVersion = 0;
    std::string pluginBinary;   // file names inside the bundle
    std::string uiBinary;
};

namespace Lv2BundleText
{
    inline constexpr const char* descriptionFile = "Orvandel.ttl";
    inline constexpr const char* presetsFile = "presets.ttl";

    inline constexpr const char* defaultPresetName = "default";
    inline constexpr const char* defaultPresetLabel = "Default";

    std::string manifest (const PedalDefinition& definition, const std::vector<PedalPreset>& factoryPresets,
                          const Lv2BundleIdentity& identity);
    std::string description (const PedalDefinition& definition, const Lv2BundleIdentity& identity);
    std::string presets (const PedalDefinition& definition, const std::vector<PedalPreset>& factoryPresets);
}
