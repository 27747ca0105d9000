// The VST3 factory of the built module, read the way a host's scanner reads
// it: open the library, call its entry point, ask GetPluginFactory for the
// factory information and the class table.
#include "HostTestPaths.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <iostream>
#include <string>

namespace
{
    using namespace Steinberg;

    // The module binary inside the bundle, and its platform's entry and exit.
   #if JUCE_WINDOWS
    const char* const moduleFolder = "x86_64-win";
    const juce::String moduleExtension = ".vst3";
    using EntryFunction = bool (PLUGIN_API*)();
    const char* const entryName = "InitDll";
    const char* const exitName = "ExitDll";
   #else
    const char* const moduleFolder = "x86_64-linux";
    const juce::String moduleExtension = ".so";
    using EntryFunction = bool (PLUGIN_API*) (void*);
    const char* const entryName = "ModuleEntry";
    const char* const exitName = "ModuleExit";
   #endif
    using ExitFunction = bool (PLUGIN_API*)();
    using GetFactoryFunction = IPluginFactory* (PLUGIN_API*)();

    class Vst3Factory : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const auto bundle = HostTestPaths::vst3Bundle();
            const auto binary = bundle.getChildFile ("Contents").getChildFile (moduleFolder)
                                      .getChildFile (bundle.getFileNameWithoutExtension() + moduleExtension);
            ASSERT_TRUE (library.open (binary.getFullPathName())) << binary.getFullPathName();

            const auto entry = (EntryFunction) library.getFunction (entryName);
            exitModule = (ExitFunction) library.getFunction (exitName);
            const auto getFactory = (GetFactoryFunction) library.getFunction ("GetPluginFactory");
            ASSERT_NE (entry, nullptr);
            ASSERT_NE (exitModule, nullptr);
            ASSERT_NE (getFactory, nullptr);

           #if JUCE_WINDOWS
            ASSERT_TRUE (entry());
           #else
            ASSERT_TRUE (entry (library.getNativeHandle()));
           #endif
            entered = true;

            factory = getFactory();
            ASSERT_NE (factory, nullptr);
        }

        void TearDown() override
        {
            if (factory != nullptr)
                factory->release();

            if (entered)
                EXPECT_TRUE (exitModule());

            library.close();
        }

        juce::DynamicLibrary library;
        ExitFunction exitModule = nullptr;
        bool entered = false;
        IPluginFactory* factory = nullptr;
    };

    TEST_F (Vst3Factory, InformationNamesTheVendorWithNoWebAddressOrEmail)
    {
        PFactoryInfo info {};
        ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);
        EXPECT_STREQ (info.vendor, "Kelvarro");
        EXPECT_STREQ (info.url, "");
        EXPECT_STREQ (info.email, "");
        EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
    }

    // The newer framework adds a third, "Plugin Compatibility Class", after
    // these two; the framework this module is built with does not, and a host
    // must then find nothing else there.
    TEST_F (Vst3Factory, OffersTheEffectThenItsControllerWithTheIdentity)
    {
        IPluginFactory2* factory2 = nullptr;
        ASSERT_EQ (factory->queryInterface (IPluginFactory2::iid, (void**) &factory2), kResultOk);
        ASSERT_NE (factory2, nullptr);

        struct Expected { const char* category; const char* subCategories; };
        const Expected expected[] = { { "Audio Module Class", "Fx|Filter" },
                                      { "Component Controller Class", "Fx|Filter" },
                                      { "Plugin Compatibility Class", "" } };

        const auto numClasses = factory2->countClasses();
        RecordProperty ("numClasses", numClasses);
        ASSERT_GE (numClasses, 2);
        ASSERT_LE (numClasses, 3);

        for (int i = 0; i < numClasses; ++i)
        {
            SCOPED_TRACE (expected[i].category);
            PClassInfo2 info {};
            ASSERT_EQ (factory2->getClassInfo2 (i, &info), kResultOk);
            EXPECT_STREQ (info.category, expected[i].category);
            EXPECT_STREQ (info.name, "Orvandel");
            EXPECT_STREQ (info.subCategories, expected[i].subCategories);
            EXPECT_STREQ (info.vendor, "Kelvarro");
            EXPECT_STREQ (info.version, "0.3.0");
            // The SDK the module was really built with: the framework's own copy,
            // the same one these host headers come from.
            EXPECT_STREQ (info.sdkVersion, kVstVersionString);
            EXPECT_EQ (info.classFlags, 0u);
            EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
            RecordProperty ("sdkVersion" + std::to_string (i), info.sdkVersion);
        }

        factory2->release();
    }

    juce::String toString (const Vst::String128 text)
    {
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
    }

    // What a host's preset browser gets from the controller: the plug-in has
    // one program named "Default", so at most a one-entry list with that name
    // may appear (the framework this module is built with offers that list;
    // the newer one offers none). A validator rejects a program without a name.
    TEST_F (Vst3Factory, ControllerOffersAtMostOneProgramNamedDefault)
    {
        PClassInfo effectInfo {}, controllerInfo {};
        ASSERT_EQ (factory->getClassInfo (0, &effectInfo), kResultOk);
        ASSERT_EQ (factory->getClassInfo (1, &controllerInfo), kResultOk);

        Vst::IComponent* component = nullptr;
        Vst::IEditController* controller = nullptr;
        ASSERT_EQ (factory->createInstance (effectInfo.cid, Vst::IComponent::iid, (void**) &component), kResultOk);
        ASSERT_EQ (factory->createInstance (controllerInfo.cid, Vst::IEditController::iid, (void**) &controller), kResultOk);
        ASSERT_EQ (component->initialize (nullptr), kResultOk);
        ASSERT_EQ (controller->initialize (nullptr), kResultOk);

        Vst::IConnectionPoint* componentPoint = nullptr;
        Vst::IConnectionPoint* controllerPoint = nullptr;
        ASSERT_EQ (component->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentPoint), kResultOk);
        ASSERT_EQ (controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerPoint), kResultOk);
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);

        Vst::IUnitInfo* units = nullptr;
        ASSERT_EQ (controller->queryInterface (Vst::IUnitInfo::iid, (void**) &units), kResultOk);

        const auto numLists = units->getProgramListCount();
        juce::String record = juce::String (numLists) + " program list(s)";
        EXPECT_LE (numLists, 1);

        for (int list = 0; list < numLists; ++list)
        {
            Vst::ProgramListInfo info {};
            ASSERT_EQ (units->getProgramListInfo (list, info), kResultOk);
            record << ": \"" << toString (info.name) << "\" with " << info.programCount << " program(s)";
            EXPECT_EQ (info.programCount, 1);

            for (int program = 0; program < info.programCount; ++program)
            {
                Vst::String128 name {};
                ASSERT_EQ (units->getProgramName (info.id, program, name), kResultOk);
                record << (program == 0 ? " named " : ", ") << "\"" << toString (name) << "\"";
                EXPECT_EQ (toString (name), "Default");
            }
        }

        std::cout << "[ host view ] " << record << std::endl;
        RecordProperty ("programLists", record.toStdString());

        units->release();
        controllerPoint->disconnect (componentPoint);
        componentPoint->disconnect (controllerPoint);
        controllerPoint->release();
        componentPoint->release();
        controller->terminate();
        component->terminate();
        controller->release();
        component->release();
    }

    // Hosts key saved projects on the class identifiers, which the framework
    // forms from the manufacturer code "Kvro" and the plug-in code "Orvd".
    TEST_F (Vst3Factory, ClassIdentifiersCarryTheManufacturerAndPluginCodes)
    {
        PClassInfo effect {}, controller {};
        ASSERT_EQ (factory->getClassInfo (0, &effect), kResultOk);
        ASSERT_EQ (factory->getClassInfo (1, &controller), kResultOk);

        const auto word = [] (const TUID id, int index)
        {
            const auto* bytes = reinterpret_cast<const unsigned char*> (id) + 4 * index;
            return juce::String::toHexString (bytes, 4, 0);
        };

        // 'Kvro' and 'Orvd' as four ASCII bytes each.
        EXPECT_EQ (word (effect.cid, 2), "4b76726f");
        EXPECT_EQ (word (effect.cid, 3), "4f727664");
        EXPECT_EQ (word (controller.cid, 2), "4b76726f");
        EXPECT_EQ (word (controller.cid, 3), "4f727664");
        EXPECT_NE (juce::String::toHexString (effect.cid, 16, 0), juce::String::toHexString (controller.cid, 16, 0));
    }
}
