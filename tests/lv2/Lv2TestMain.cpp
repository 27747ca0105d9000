/*
 * Takes the bundle folder and the two optional paths from the command line, runs the tests, and
 * hands those values out through the accessors. The strings must be stored before a test asks for
 * the world, because the first call of world() loads the bundle from the folder known at that
 * moment and later calls return the same world. Plug-in pointers belong to that world, so they are
 * good only until main frees it after the last test.
 */
#include "Lv2TestEnvironment.h"

#include <gtest/gtest.h>

#if ORVANDEL_TESTS_USE_FRAMEWORK
 #include <juce_events/juce_events.h>
#endif

#include <cstring>
#include <iostream>
#include <memory>

namespace
{
    std::string bundle, render, uiPicture;

    struct WorldDeleter { void operator() (LilvWorld* w) const { lilv_world_free (w); } };
    std::unique_ptr<LilvWorld, WorldDeleter> theWorld;

    std::string valueOf (const char* argument, const char* option)
    {
        // "--bundle=/tmp/a" against "--bundle=" matches on the first 9 characters and gives
        // "/tmp/a". No match and a match with nothing after the equals sign both give an empty
        // string.
        return std::strncmp (argument, option, std::strlen (option)) == 0 ? argument + std::strlen (option) : "";
    }
}

std::string Lv2TestEnvironment::bundlePath() { return bundle; }
std::string Lv2TestEnvironment::renderProgram() { return render; }
std::string Lv2TestEnvironment::uiReference() { return uiPicture; }

LilvWorld* Lv2TestEnvironment::world()
{
    if (theWorld == nullptr)
    {
        theWorld.reset (lilv_world_new());
        // The LV2 specifications, for the meaning of the bundle's terms.
        lilv_world_load_specifications (theWorld.get());
        lilv_world_load_plugin_classes (theWorld.get());

        // The trailing slash makes the URI name a folder, which lilv needs to find the manifest
        // inside it.
        auto* bundleUri = lilv_new_file_uri (theWorld.get(), nullptr, (bundle + "/").c_str());
        lilv_world_load_bundle (theWorld.get(), bundleUri);
        lilv_node_free (bundleUri);
    }

    return theWorld.get();
}

const LilvPlugin* Lv2TestEnvironment::plugin (const char* uri)
{
    auto* node = lilv_new_uri (world(), uri);
    const auto* found = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world()), node);
    // Only the lookup key is ours to free; the plug-in found stays the world's.
    lilv_node_free (node);
    return found;
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    for (int i = 1; i < argc; ++i)
    {
        if (! valueOf (argv[i], "--bundle=").empty())
            bundle = valueOf (argv[i], "--bundle=");
        else if (! valueOf (argv[i], "--render=").empty())
            render = valueOf (argv[i], "--render=");
        else if (! valueOf (argv[i], "--ui-reference=").empty())
            uiPicture = valueOf (argv[i], "--ui-reference=");
    }

    if (bundle.empty())
    {
        std::cerr << "usage: " << argv[0] << " --bundle=<Orvandel.lv2> [--render=<orvandel-render>]"
                                             " [--ui-reference=<editor.png>] [gtest options]\n";
        return 2;
    }

   #if ORVANDEL_TESTS_USE_FRAMEWORK
    // For the in-process reference processor (this program's copy of the framework).
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
   #endif
    const int result = RUN_ALL_TESTS();
    theWorld.reset();
    return result;
}
