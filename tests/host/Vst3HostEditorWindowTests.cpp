// The plug-in's editor in a real desktop window, as a Windows DAW shows it:
// the host asks the loaded plug-in for its view, embeds the view's window in
// one of its own and lets the plug-in draw. The picture is then read back from
// the screen, so it shows what the plug-in really drew into its window. Built
// for Windows only; in CI it runs under Wine on a virtual X display.
//
// Set ORVANDEL_EDITOR_SCREENSHOT to a file name to keep the picture as a PNG,
// and ORVANDEL_EDITOR_REFERENCE to the Linux build's picture of the editor in
// the same state and size (tools/orvandel-screenshot) to compare the two: the
// skin and the lever must decode and draw exactly as on Linux.
#include "HostTestPaths.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <set>

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

namespace
{
    // The screen's pixels in `area` (physical pixels), through GDI.
    juce::Image captureScreen (juce::Rectangle<int> area)
    {
        const int width = area.getWidth(), height = area.getHeight();
        juce::Image image (juce::Image::RGB, width, height, true);

        HDC screen = GetDC (nullptr);
        HDC memory = CreateCompatibleDC (screen);

        BITMAPINFO info {};
        info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;   // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;

        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection (screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);

        if (bitmap != nullptr && bits != nullptr)
        {
            const auto previous = SelectObject (memory, bitmap);

            if (BitBlt (memory, 0, 0, width, height, screen, area.getX(), area.getY(), SRCCOPY))
            {
                GdiFlush();
                const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
                const auto* bgrx = static_cast<const juce::uint8*> (bits);

                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x, bgrx += 4)
                        pixels.setPixelColour (x, y, juce::Colour (bgrx[2], bgrx[1], bgrx[0]));
            }

            SelectObject (memory, previous);
            DeleteObject (bitmap);
        }

        DeleteDC (memory);
        ReleaseDC (nullptr, screen);
        return image;
    }

    size_t countColours (const juce::Image& image)
    {
        std::set<juce::uint32> colours;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                colours.insert (image.getPixelAt (x, y).getARGB());

        return colours.size();
    }

    juce::File fileFromEnvironment (const char* name)
    {
        const char* path = std::getenv (name);
        return path != nullptr && *path != 0
                   ? juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path))
                   : juce::File();
    }

    struct PictureDifference
    {
        double meanPerChannel = 0.0;
        double fractionOfPixelsOff = 0.0;   // pixels with a channel more than 8 away
    };

    PictureDifference compare (const juce::Image& a, const juce::Image& b)
    {
        PictureDifference result;
        const int width = a.getWidth(), height = a.getHeight();
        double sum = 0.0;
        int off = 0;

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                const int dr = std::abs ((int) p.getRed() - (int) q.getRed());
                const int dg = std::abs ((int) p.getGreen() - (int) q.getGreen());
                const int db = std::abs ((int) p.getBlue() - (int) q.getBlue());
                sum += dr + dg + db;
                off += std::max ({ dr, dg, db }) > 8 ? 1 : 0;
            }

        result.meanPerChannel = sum / (3.0 * width * height);
        result.fractionOfPixelsOff = (double) off / ((double) width * height);
        return result;
    }

    TEST (Vst3HostEditorWindow, OpensAt640By667AndShowsTheSkin)
    {
        juce::String error;
        auto plugin = HostedPlugin::create (HostTestPaths::vst3Bundle(), error);
        ASSERT_NE (plugin, nullptr) << error;
        ASSERT_TRUE (plugin->hasEditor());

        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        editor->setTopLeftPosition (32, 32);
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->toFront (false);

        // Let the view attach, size itself and paint (the skin repaints every 50 ms).
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);

        EXPECT_EQ (editor->getWidth(), 640);
        EXPECT_EQ (editor->getHeight(), 667);

        const auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto screenshot = captureScreen (peer->getBounds() * (float) peer->getPlatformScaleFactor());

        if (const auto file = fileFromEnvironment ("ORVANDEL_EDITOR_SCREENSHOT"); file != juce::File())
        {
            file.deleteFile();
            juce::FileOutputStream out (file);
            EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (screenshot, out))
                << file.getFullPathName();
        }

        // A photograph of a pedal has many thousands of colours; an empty or
        // unpainted window, a flat fill or a few drawn shapes have a handful.
        EXPECT_GT (countColours (screenshot), 5000u);

        if (const auto file = fileFromEnvironment ("ORVANDEL_EDITOR_REFERENCE"); file != juce::File())
        {
            const auto linuxPicture = juce::ImageFileFormat::loadFrom (file);
            ASSERT_TRUE (linuxPicture.isValid()) << file.getFullPathName();
            ASSERT_EQ (linuxPicture.getBounds(), screenshot.getBounds());

            // Moving the lever to another position changes about 0.14 % of
            // the pixels; the two builds draw the same picture.
            const auto difference = compare (screenshot, linuxPicture);
            EXPECT_LT (difference.meanPerChannel, 0.1);
            EXPECT_LT (difference.fractionOfPixelsOff, 0.0002);
            std::cout << "[ against Linux ] editor picture: mean difference " << difference.meanPerChannel
                      << " per channel, " << difference.fractionOfPixelsOff * 100.0 << " % of pixels off" << std::endl;
        }

        plugin->editorBeingDeleted (editor.get());
        editor.reset();
    }
}
