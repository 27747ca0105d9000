// The pedal's LV2 UI in a minimal X11 host of ours: lilv finds the UI of the
// stereo plug-in, the host gives it a parent window, drives it through its
// idle interface and records what it writes to the plug-in's ports. No plug-in
// instance is involved, as in hosts that keep the UI apart from the DSP.
//
//   lv2_ui_host_test --bundle=<Orvandel.lv2> --reference=<editor PNG at 640 x 667>
#include "Lv2TestEnvironment.h"
#include "UridMap.h"

#include <lv2/ui/ui.h>

#include <gtest/gtest.h>   // before Xlib, whose macros (None, Bool) it would trip over

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dlfcn.h>
#include <png.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
    constexpr int width = 640, height = 667;

    // The foot switch's centre on the skin (628, 828), in a 640-pixel-wide
    // editor showing the skin's part from (65, 22), 1120 pixels wide.
    constexpr double skinScale = 640.0 / 1120.0;
    // Adding 0.5 before the cast rounds to the nearest pixel: 563 * 0.5714 = 321.7 becomes 322,
    // and below it 806 * 0.5714 = 460.6 becomes 461.
    constexpr int footSwitchX = (int) ((628 - 65) * skinScale + 0.5);
    constexpr int footSwitchY = (int) ((828 - 22) * skinScale + 0.5);

    // Port indices, in the same order as the defaults that instantiate() sends: entries 5 and 6
    // there are the starting values of these two.
    constexpr uint32_t activePort = 6, modePort = 5;

    struct PortWrite { uint32_t port; float value; };

    struct RecordingController
    {
        std::vector<PortWrite> writes;

        static void write (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
        {
            // Protocol 0 is LV2's plain float write to a control port. Anything else is left out
            // of the record, so the tests count control changes only.
            if (protocol == 0 && size == sizeof (float))
                static_cast<RecordingController*> (controller)->writes.push_back ({ port, *static_cast<const float*> (buffer) });
        }
    };

    struct Picture { int width = 0, height = 0; std::vector<unsigned char> rgb; };

    // Gives 8-bit RGB whatever the file's own format. A failure at either step returns a picture
    // of width 0, which the caller has to check.
    Picture readPng (const std::string& path)
    {
        png_image image {};
        image.version = PNG_IMAGE_VERSION;
        Picture picture;

        if (png_image_begin_read_from_file (&image, path.c_str()) == 0)
            return picture;

        // The format must be set before PNG_IMAGE_SIZE, which works out the buffer from it: 640 *
        // 667 * 3 = 1,280,640 bytes.
        image.format = PNG_FORMAT_RGB;
        picture.rgb.resize (PNG_IMAGE_SIZE (image));

        if (png_image_finish_read (&image, nullptr, picture.rgb.data(), 0, nullptr) == 0)
            return {};

        picture.width = (int) image.width;
        picture.height = (int) image.height;
        return picture;
    }

    void writePng (const std::string& path, const Picture& picture)
    {
        png_image image {};
        image.version = PNG_IMAGE_VERSION;
        image.width = (png_uint_32) picture.width;
        image.height = (png_uint_32) picture.height;
        image.format = PNG_FORMAT_RGB;
        png_image_write_to_file (&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr);
    }

    // Moves the mask down to bit 0 and the pixel by the same distance. With mask 0xff00 and pixel
    // 0x123456 the shift is 8, the mask ends as 0xff and the result is 0x34. A mask of 0 skips the
    // loop and gives 0.
    int channelOf (unsigned long pixel, unsigned long mask)
    {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0) { mask >>= 1; ++shift; }
        return (int) ((pixel >> shift) & mask);
    }

    // Reads from the X server what the window shows, including the child windows inside it, so
    // capturing the parent gets the embedded UI. The window has to be mapped, which SetUp() does.
    // A failed read returns an empty picture.
    Picture capture (Display* display, Window window)
    {
        XImage* image = XGetImage (display, window, 0, 0, width, height, AllPlanes, ZPixmap);
        Picture picture { width, height, {} };

        if (image == nullptr)
            return {};

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto pixel = XGetPixel (image, x, y);
                // Red, green, blue, row by row from the top: the same layout readPng() produces,
                // so the two can be compared byte by byte.
                picture.rgb.push_back ((unsigned char) channelOf (pixel, image->red_mask));
                picture.rgb.push_back ((unsigned char) channelOf (pixel, image->green_mask));
                picture.rgb.push_back ((unsigned char) channelOf (pixel, image->blue_mask));
            }

        XDestroyImage (image);
        return picture;
    }

    // Gives each test its own parent window, UI instance and write record, with only the X
    // connection shared. SetUp() ends in instantiate(), so a test body starts with a UI that has
    // its port values and has had time to paint. When SetUp() stops at a failed assertion, gtest
    // skips the body but still calls TearDown(), hence the checks there for what was never made.
    class Lv2UiHost : public ::testing::Test
    {
    protected:
        // One connection for all tests, as a host has: a bare X server resets
        // when its last client leaves and refuses connections meanwhile.
        static void SetUpTestSuite() { display = XOpenDisplay (nullptr); }

        static void TearDownTestSuite()
        {
            if (display != nullptr)
                XCloseDisplay (display);

            display = nullptr;
        }

        void SetUp() override
        {
            ASSERT_NE (display, nullptr) << "no X display (run under xvfb-run)";

            const auto* plugin = Lv2TestEnvironment::plugin ("urn:kelvarro:orvandel");
            ASSERT_NE (plugin, nullptr);
            ASSERT_TRUE (findX11Ui (plugin));

            // RTLD_NOW makes an unresolved symbol fail here instead of at some later call, and
            // RTLD_LOCAL keeps the UI's symbols from serving libraries loaded after it.
            library = dlopen (binaryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE (library, nullptr) << dlerror();
            auto entry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
            ASSERT_NE (entry, nullptr);

            // Descriptors are numbered from 0 and a null ends the list, so the loop leaves either
            // the one whose URI lilv reported or null.
            for (uint32_t i = 0; (descriptor = entry (i)) != nullptr; ++i)
                if (uiUri == descriptor->URI)
                    break;

            ASSERT_NE (descriptor, nullptr) << "the UI binary has no descriptor for " << uiUri;

            // At the screen's origin, because click() passes window coordinates where XTest takes
            // screen coordinates.
            parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, width, height, 0, 0, 0);
            XMapWindow (display, parent);
            // Waits until the server has handled the requests, so the window exists before its id
            // is handed to the UI.
            XSync (display, False);
            instantiate();
        }

        void TearDown() override
        {
            // The order matters: cleanup is code inside the library, so it must run before
            // dlclose, and the UI lets go of its window before the parent is destroyed.
            if (ui != nullptr)
                descriptor->cleanup (ui);
            if (library != nullptr)
                dlclose (library);
            if (display != nullptr && parent != 0)
            {
                XDestroyWindow (display, parent);
                XSync (display, False);
            }
        }

        // Copies the URI and both paths into strings, since the UI entries they come from are
        // freed at the end. With several X11 UIs the last one listed is kept.
        bool findX11Ui (const LilvPlugin* plugin)
        {
            auto* uis = lilv_plugin_get_uis (plugin);
            auto* x11 = lilv_new_uri (Lv2TestEnvironment::world(), LV2_UI__X11UI);

            LILV_FOREACH (uis, i, uis)
            {
                const auto* candidate = lilv_uis_get (uis, i);

                if (lilv_ui_is_a (candidate, x11))
                {
                    uiUri = lilv_node_as_uri (lilv_ui_get_uri (candidate));
                    // lilv allocates the parsed path, so each one is copied and then released with
                    // lilv_free.
                    char* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (candidate)), nullptr);
                    binaryPath = path;
                    lilv_free (path);
                    path = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (candidate)), nullptr);
                    bundlePath = path;
                    lilv_free (path);
                }
            }

            lilv_node_free (x11);
            lilv_uis_free (uis);
            return ! uiUri.empty();
        }

        void instantiate()
        {
            // The fixture travels as the handle, which lets a lambda without captures store the
            // size. Returning 0 tells the UI that the resize was accepted.
            LV2UI_Resize resize { this, [] (LV2UI_Feature_Handle h, int w, int hgt)
                                  {
                                      static_cast<Lv2UiHost*> (h)->reportedSize = { w, hgt };
                                      return 0;
                                  } };
            // Kept in a member because the UI may call back through it after this function has
            // returned.
            resizeFeature = resize;

            // LV2 passes the window id itself in the data pointer, not the address of a variable
            // holding it.
            const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
            const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
            const LV2_Feature resizeFeatureEntry { LV2_UI__resize, &resizeFeature };
            // The UI reads this list up to the null entry, so that entry must stay last.
            const LV2_Feature* features[] = { &parentFeature, &idleFeature, &resizeFeatureEntry, &urids.mapFeature, nullptr };

            LV2UI_Widget widget = nullptr;
            ui = descriptor->instantiate (descriptor, "urn:kelvarro:orvandel", bundlePath.c_str(),
                                          RecordingController::write, &controller, &widget, features);
            ASSERT_NE (ui, nullptr);
            EXPECT_NE (widget, nullptr);

            idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
            ASSERT_NE (idle, nullptr);

            // A host reports every control port's value when the UI opens.
            const float defaults[] = { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f };
            // Size and format 0 mark a plain float, the same convention RecordingController::write
            // checks in the other direction.
            for (uint32_t port = 0; port < 7; ++port)
                descriptor->port_event (ui, port, sizeof (float), 0, &defaults[port]);

            runFor (std::chrono::milliseconds (1500));
        }

        // Plays the host's event loop: the UI is given its turns through idle(), so a wait in a
        // test must go through here and not through a bare sleep. The 10 ms pause keeps it below
        // about 100 turns a second.
        void runFor (std::chrono::milliseconds duration)
        {
            const auto end = std::chrono::steady_clock::now() + duration;

            while (std::chrono::steady_clock::now() < end)
            {
                idle->idle (ui);
                XSync (display, False);
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        }

        void click (int x, int y)
        {
            // The pointer moves first and each step is followed by idle time, so the UI can handle
            // the motion, the press and the release as separate events. Screen -1 means the one
            // the pointer is on.
            XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
            XSync (display, False);
            runFor (std::chrono::milliseconds (200));
            XTestFakeButtonEvent (display, 1, True, CurrentTime);
            XSync (display, False);
            runFor (std::chrono::milliseconds (100));
            XTestFakeButtonEvent (display, 1, False, CurrentTime);
            XSync (display, False);
            runFor (std::chrono::milliseconds (500));
        }

        static inline Display* display = nullptr;
        Window parent = 0;
        void* library = nullptr;
        std::string uiUri, binaryPath, bundlePath;
        const LV2UI_Descriptor* descriptor = nullptr;
        LV2UI_Handle ui = nullptr;
        const LV2UI_Idle_Interface* idle = nullptr;
        LV2UI_Resize resizeFeature {};
        // Must outlive the UI instance, which is given a pointer into it; TearDown() runs cleanup
        // while this member still exists.
        UridMap urids;
        RecordingController controller;
        std::pair<int, int> reportedSize { 0, 0 };
    };

    TEST_F (Lv2UiHost, ShowsTheEditorsPictureAt640By667)
    {
        EXPECT_EQ (reportedSize, std::make_pair (width, height));

        const auto shown = capture (display, parent);
        // An empty capture stops here. With the two reference size checks below, this also keeps
        // the index into both byte arrays within range.
        ASSERT_EQ (shown.rgb.size(), (size_t) (width * height * 3));

        if (const char* keep = std::getenv ("ORVANDEL_LV2_UI_SCREENSHOT"))
            writePng (keep, shown);

        const auto reference = readPng (Lv2TestEnvironment::uiReference());
        ASSERT_EQ (reference.width, width) << "no reference picture at " << Lv2TestEnvironment::uiReference();
        ASSERT_EQ (reference.height, height);

        size_t differing = 0;
        int largest = 0;

        for (size_t i = 0; i < shown.rgb.size(); ++i)
        {
            const int difference = std::abs ((int) shown.rgb[i] - (int) reference.rgb[i]);
            // Adds 1 for each channel value that differs, so a pixel wrong in red, green and blue
            // counts as 3.
            differing += difference != 0;
            largest = std::max (largest, difference);
        }

        RecordProperty ("differing_channel_values", (int) differing);
        RecordProperty ("largest_difference", largest);
        EXPECT_EQ (differing, 0u) << "largest difference " << largest;

        // The host's own reports of the port values are not echoed back.
        EXPECT_TRUE (controller.writes.empty());
    }

    TEST_F (Lv2UiHost, ClickOnTheFootSwitchWritesActiveOff)
    {
        click (footSwitchX, footSwitchY);

        // Exactly one write: the release must not add a second, and the defaults sent at start
        // must not have been echoed. The switch began at 1, so the click turns it to 0.
        ASSERT_EQ (controller.writes.size(), 1u);
        EXPECT_EQ (controller.writes[0].port, activePort);
        EXPECT_EQ (controller.writes[0].value, 0.0f);
    }

    TEST_F (Lv2UiHost, FollowsTheHostsPortValues)
    {
        // The UI starts with this port at 1, so the test goes to 2 first; otherwise sending 1
        // would change nothing to see.
        const float gamma = 2.0f;
        descriptor->port_event (ui, modePort, sizeof (float), 0, &gamma);
        runFor (std::chrono::milliseconds (300));
        const auto before = capture (display, parent);

        const float beta = 1.0f;
        descriptor->port_event (ui, modePort, sizeof (float), 0, &beta);
        runFor (std::chrono::milliseconds (300));
        const auto after = capture (display, parent);

        EXPECT_NE (before.rgb, after.rgb) << "the lever did not move";
        EXPECT_TRUE (controller.writes.empty());
    }
}
