#pragma once

#include "PedalDefinition.h"

#include <string>

// The Turtle files of the LV2 bundle, written from the pedal's definition:
// the manifest, the plug-ins' descriptions with one control port per
// parameter, the UI and a named preset per plug-in holding the defaults.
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

    std::string manifest (const PedalDefinition& definition, const Lv2BundleIdentity& identity);
    std::string description (const PedalDefinition& definition, const Lv2BundleIdentity& identity);
    std::string presets (const PedalDefinition& definition);
}
