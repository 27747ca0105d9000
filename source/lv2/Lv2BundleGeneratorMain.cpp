// orvandel-lv2-ttl: writes the Turtle files of the LV2 bundle into the bundle
// folder, from the pedal's definition, its factory presets and the identity set
// in the build. A fault in the presets file fails the build.
//
//   orvandel-lv2-ttl BUNDLE-FOLDER PLUGIN-BINARY UI-BINARY
#include "Lv2BundleText.h"
#include "OrvandelDefinition.h"

#include <fstream>
#include <iostream>
#include <optional>

namespace
{
    bool writeFile (const std::string& path, const std::string& text)
    {
        std::ofstream file (path, std::ios::binary | std::ios::trunc);
        file << text;
        return static_cast<bool> (file);
    }

    // The definition's factory presets; nothing, with the reason on stderr,
    // when its presets file has a fault or a preset would take the URI or the
    // label of the defaults' preset.
    std::optional<std::vector<PedalPreset>> readFactoryPresets (const PedalDefinition& definition)
    {
        auto presets = PedalPresetList::factoryPresets (definition);

        if (presets.empty() && definition.presetData != nullptr)
        {
            const auto text = juce::String::fromUTF8 (static_cast<const char*> (definition.presetData),
                                                      definition.presetDataSize);
            std::cerr << "orvandel-lv2-ttl: the factory presets are faulty: "
                      << PedalPresetList::parse (text, definition).error << "\n";
            return std::nullopt;
        }

        for (const auto& preset : presets)
        {
            if (preset.name == Lv2BundleText::defaultPresetName
                || preset.displayName.equalsIgnoreCase (Lv2BundleText::defaultPresetLabel))
            {
                std::cerr << "orvandel-lv2-ttl: the preset \"" << preset.name
                          << "\" takes the name of the defaults' preset\n";
                return std::nullopt;
            }
        }

        return presets;
    }
}

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: orvandel-lv2-ttl BUNDLE-FOLDER PLUGIN-BINARY UI-BINARY\n";
        return 1;
    }

    const std::string folder = std::string (argv[1]) + "/";

    Lv2BundleIdentity identity;
    identity.author = ORVANDEL_COMPANY_NAME;
    identity.licenseUri = ORVANDEL_LICENSE_URI;
    identity.minorVersion = ORVANDEL_VERSION_MINOR;
    identity.microVersion = ORVANDEL_VERSION_PATCH;
    identity.pluginBinary = argv[2];
    identity.uiBinary = argv[3];

    const auto definition = makeOrvandelDefinition();
    const auto factoryPresets = readFactoryPresets (definition);

    if (! factoryPresets.has_value())
        return 3;

    const bool written = writeFile (folder + "manifest.ttl", Lv2BundleText::manifest (definition, *factoryPresets, identity))
                      && writeFile (folder + Lv2BundleText::descriptionFile, Lv2BundleText::description (definition, identity))
                      && writeFile (folder + Lv2BundleText::presetsFile, Lv2BundleText::presets (definition, *factoryPresets));

    if (! written)
    {
        std::cerr << "orvandel-lv2-ttl: cannot write into " << folder << "\n";
        return 2;
    }

    return 0;
}
