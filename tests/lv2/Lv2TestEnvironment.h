#pragma once

#include <lilv/lilv.h>

#include <string>

// What the LV2 tests are given on the command line, and the lilv world that
// holds the bundle under test (read from the bundle's folder itself, so an
// installed copy elsewhere never stands in for the built one).
namespace Lv2TestEnvironment
{
    std::string bundlePath();       // --bundle=<folder of Orvandel.lv2>
    std::string renderProgram();    // --render=<orvandel-render>, empty when not given
    std::string uiReference();      // --ui-reference=<PNG of the editor>, empty when not given

    LilvWorld* world();
    const LilvPlugin* plugin (const char* uri);   // null when the bundle lacks it
}
