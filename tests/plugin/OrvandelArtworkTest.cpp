// The embedded pictures: complete PNG files in the formats the skin expects,
// decodable by the framework's own decoder, and a lever sprite whose three
// frames match the lever's positions.
#include "OrvandelDefinition.h"

#include <BinaryData.h>
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cstring>

namespace
{
    struct PngHeader
    {
        juce::uint32 width = 0, height = 0;
        int bitDepth = -1, colourType = -1, interlace = -1;
    };

    // The IHDR chunk, which a valid PNG carries first, right after the signature.
    PngHeader readHeader (const void* data, int size)
    {
        const auto* bytes = static_cast<const juce::uint8*> (data);
        const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

        if (size < 33 || std::memcmp (bytes, signature, 8) != 0 || std::memcmp (bytes + 12, "IHDR", 4) != 0)
            return {};

        return { juce::ByteOrder::bigEndianInt (bytes + 16), juce::ByteOrder::bigEndianInt (bytes + 20),
                 bytes[24], bytes[25], bytes[28] };
    }

    juce::Image decodeWithThePngDecoder (const void* data, int size)
    {
        juce::MemoryInputStream stream (data, (size_t) size, false);
        juce::PNGImageFormat png;
        return png.canUnderstand (stream) && stream.setPosition (0) ? png.decodeImage (stream) : juce::Image();
    }

    TEST (OrvandelArtwork, SkinIs1254SquareEightBitRgbWithoutAlpha)
    {
        const auto d = makeOrvandelDefinition();
        const auto header = readHeader (d.skinImageData, d.skinImageSize);
        EXPECT_EQ (header.width, 1254u);
        EXPECT_EQ (header.height, 1254u);
        EXPECT_EQ (header.bitDepth, 8);
        EXPECT_EQ (header.colourType, 2);   // truecolour, no alpha
        EXPECT_EQ (header.interlace, 0);

        for (const auto& image : { decodeWithThePngDecoder (d.skinImageData, d.skinImageSize),
                                   juce::ImageCache::getFromMemory (d.skinImageData, d.skinImageSize) })
        {
            ASSERT_TRUE (image.isValid());
            EXPECT_EQ (image.getWidth(), 1254);
            EXPECT_EQ (image.getHeight(), 1254);
            EXPECT_EQ (image.getFormat(), juce::Image::RGB);
        }
    }

    TEST (OrvandelArtwork, LeverIsThreeStackedEightBitRgbaFrames)
    {
        const auto d = makeOrvandelDefinition();
        const auto& lever = d.levers.at (0);
        const auto header = readHeader (lever.spriteImageData, lever.spriteImageSize);
        EXPECT_EQ (header.width, 100u);
        EXPECT_EQ (header.height, 375u);
        EXPECT_EQ (header.bitDepth, 8);
        EXPECT_EQ (header.colourType, 6);   // truecolour with alpha
        EXPECT_EQ (header.interlace, 0);

        const auto image = juce::ImageCache::getFromMemory (lever.spriteImageData, lever.spriteImageSize);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
        ASSERT_EQ (image.getWidth(), lever.spriteArea.getWidth());
        ASSERT_EQ (image.getHeight(), lever.spriteArea.getHeight() * lever.numPositions);
    }

    // Frame i shows position i: up, centred, down. Each frame is transparent
    // at its edges, and the lever's visible mass moves down frame by frame.
    TEST (OrvandelArtwork, LeverFramesAreTransparentAroundALeverMovingDown)
    {
        const auto d = makeOrvandelDefinition();
        const auto& lever = d.levers.at (0);
        const auto image = juce::ImageCache::getFromMemory (lever.spriteImageData, lever.spriteImageSize);
        ASSERT_TRUE (image.isValid());

        const auto frameWidth = lever.spriteArea.getWidth();
        const auto frameHeight = lever.spriteArea.getHeight();
        double previousCentreY = -1.0;

        for (int frame = 0; frame < lever.numPositions; ++frame)
        {
            SCOPED_TRACE (frame);
            const auto top = frame * frameHeight;

            // A soft shadow may fade out at the edge, but nothing visible may be
            // cut off there: at most 2 % opacity.
            constexpr juce::uint8 invisible = 5;

            for (int x = 0; x < frameWidth; ++x)
            {
                EXPECT_LE (image.getPixelAt (x, top).getAlpha(), invisible) << "top edge x " << x;
                EXPECT_LE (image.getPixelAt (x, top + frameHeight - 1).getAlpha(), invisible) << "bottom edge x " << x;
            }

            for (int y = top; y < top + frameHeight; ++y)
            {
                EXPECT_LE (image.getPixelAt (0, y).getAlpha(), invisible) << "left edge y " << y;
                EXPECT_LE (image.getPixelAt (frameWidth - 1, y).getAlpha(), invisible) << "right edge y " << y;
            }

            double mass = 0.0, momentY = 0.0;
            for (int y = 0; y < frameHeight; ++y)
                for (int x = 0; x < frameWidth; ++x)
                {
                    const auto alpha = image.getPixelAt (x, top + y).getAlpha();
                    mass += alpha;
                    momentY += alpha * (double) y;
                }

            ASSERT_GT (mass, 255.0 * 200) << "frame shows no lever";
            const auto centreY = momentY / mass;
            EXPECT_GT (centreY, previousCentreY + 5.0);
            previousCentreY = centreY;
        }
    }
}
