// orvandel-lv2-ttl: writes the Turtle files of the LV2 bundle into the bundle
// folder, from the pedal's definition and the identity set in the build.
//
//   orvandel-lv2-ttl BUNDLE-FOLDER PLUGIN-BINARY UI-BINARY
#include "Lv2BundleText.h"
#include "OrvandelDefinition.h"

#include <fstream>
#include <iostream>

namespace
{
    bool writeFile (const std::string& path, const std::string& text)
    {
        std::ofstream file (path, std::ios::binary | std::ios::trunc);
        file << text;
        return static_cast<bool> (file);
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

    const bool written = writeFile (folder + "manifest.ttl", Lv2BundleText::manifest (definition, identity))
                      && writeFile (folder + Lv2BundleText::descriptionFile, Lv2BundleText::description (definition, identity))
                      && writeFile (folder + Lv2BundleText::presetsFile, Lv2BundleText::presets (definition));

    if (! written)
    {
        std::cerr << "orvandel-lv2-ttl: cannot write into " << folder << "\n";
        return 2;
    }

    return 0;
}
