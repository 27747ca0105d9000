#pragma once

// PNG and JPEG coding for the Windows build, on the header-only stb decoders
// and encoders (Debian's libstb-dev). Debian's framework leaves PNG and JPEG to
// the system's libpng and libjpeg, which do not exist for mingw-w64; this file
// is included by PNGImageFormat.cpp and JPEGImageFormat.cpp, which the Windows
// build compiles in place of the framework's two image loaders, inside the
// framework's juce_graphics translation unit (the juce namespace and its
// headers are already there).
//
// The pixels come out as the framework's own loaders deliver them: a picture
// with an alpha channel (or a transparency chunk) becomes a premultiplied ARGB
// image, any other an RGB image; 16-bit samples keep their high byte.

#if defined (__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wall"
 #pragma GCC diagnostic ignored "-Wextra"
 #pragma GCC diagnostic ignored "-Wconversion"
 #pragma GCC diagnostic ignored "-Wsign-conversion"
 #pragma GCC diagnostic ignored "-Wshadow"
 #pragma GCC diagnostic ignored "-Wcast-align"
 #pragma GCC diagnostic ignored "-Wswitch-enum"
 #pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
 #pragma GCC diagnostic ignored "-Wold-style-cast"
 #pragma GCC diagnostic ignored "-Wuseless-cast"
 #pragma GCC diagnostic ignored "-Wdouble-promotion"
 #pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
 #pragma GCC diagnostic ignored "-Wmissing-field-initializers"
 #pragma GCC diagnostic ignored "-Wredundant-decls"
#endif

// Everything static: the framework is compiled more than once into different
// programs, and no stb symbol may leak out of this translation unit.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_NO_FAILURE_STRINGS
#include <stb/stb_image.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#if defined (__GNUC__)
 #pragma GCC diagnostic pop
#endif

namespace juce
{
namespace StbImageCodec
{
    static Image decode (InputStream& in)
    {
        MemoryBlock encoded;
        in.readIntoMemoryBlock (encoded);

        if (encoded.getSize() == 0 || encoded.getSize() > (size_t) std::numeric_limits<int>::max())
            return {};

        int width = 0, height = 0, channelsInFile = 0;
        std::unique_ptr<stbi_uc, void (*) (void*)> rgba (stbi_load_from_memory (static_cast<const stbi_uc*> (encoded.getData()),
                                                                               (int) encoded.getSize(),
                                                                               &width, &height, &channelsInFile, 4),
                                                         stbi_image_free);
        if (rgba == nullptr || width <= 0 || height <= 0)
            return {};

        // Grey with alpha (2) and colour with alpha (4); stb reports a palette
        // or colour key with transparency as 4 as well.
        const bool hasAlpha = channelsInFile == 2 || channelsInFile == 4;

        Image image (hasAlpha ? Image::ARGB : Image::RGB, width, height, hasAlpha);
        image.getProperties()->set ("originalImageHadAlpha", image.hasAlphaChannel());

        const Image::BitmapData pixels (image, Image::BitmapData::writeOnly);
        const bool destinationHasAlpha = image.hasAlphaChannel();

        for (int y = 0; y < height; ++y)
        {
            const stbi_uc* source = rgba.get() + (size_t) y * (size_t) width * 4;

            for (int x = 0; x < width; ++x, source += 4)
            {
                uint8* destination = pixels.getPixelPointer (x, y);

                if (destinationHasAlpha)
                {
                    auto* pixel = reinterpret_cast<PixelARGB*> (destination);
                    pixel->setARGB (source[3], source[0], source[1], source[2]);
                    pixel->premultiply();
                }
                else
                {
                    reinterpret_cast<PixelRGB*> (destination)->setARGB (0, source[0], source[1], source[2]);
                }
            }
        }

        return image;
    }

    // Unpremultiplied 8-bit rows, RGBA when the image has alpha, else RGB.
    static HeapBlock<uint8> toPackedRows (const Image& image, int& channels)
    {
        channels = image.hasAlphaChannel() ? 4 : 3;
        const int width = image.getWidth(), height = image.getHeight();
        HeapBlock<uint8> rows ((size_t) width * (size_t) height * (size_t) channels);

        const Image::BitmapData pixels (image, Image::BitmapData::readOnly);
        uint8* out = rows.get();

        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const auto colour = pixels.getPixelColour (x, y);
                *out++ = colour.getRed();
                *out++ = colour.getGreen();
                *out++ = colour.getBlue();

                if (channels == 4)
                    *out++ = colour.getAlpha();
            }
        }

        return rows;
    }

    static void writeToStream (void* context, void* data, int size)
    {
        static_cast<OutputStream*> (context)->write (data, (size_t) size);
    }

    static bool writePNG (const Image& image, OutputStream& out)
    {
        if (! image.isValid())
            return false;

        int channels = 0;
        const auto rows = toPackedRows (image, channels);
        return stbi_write_png_to_func (writeToStream, &out, image.getWidth(), image.getHeight(),
                                       channels, rows.get(), image.getWidth() * channels) != 0;
    }

    // quality: 0 to 1, or negative for the framework's default of 0.85.
    static bool writeJPEG (const Image& image, OutputStream& out, float quality)
    {
        if (! image.isValid())
            return false;

        const int stbQuality = quality < 0.0f ? 85 : jlimit (1, 100, roundToInt (quality * 100.0f));
        const Image rgb = image.convertedToFormat (Image::RGB);
        int channels = 0;
        const auto rows = toPackedRows (rgb, channels);
        return stbi_write_jpg_to_func (writeToStream, &out, rgb.getWidth(), rgb.getHeight(),
                                       channels, rows.get(), stbQuality) != 0;
    }
} // namespace StbImageCodec
} // namespace juce
