// The framework's JPEGImageFormat for the Windows build, on stb (see
// StbImageCodec.h): Debian's framework codes JPEG with the system's libjpeg,
// which mingw-w64 does not have. Compiled in place of the framework's JPEG
// loader, inside the framework's juce_graphics translation unit.

#include "StbImageCodec.h"

namespace juce
{

JPEGImageFormat::JPEGImageFormat() : quality (-1.0f) {}
JPEGImageFormat::~JPEGImageFormat() = default;

void JPEGImageFormat::setQuality (float newQuality)      { quality = newQuality; }

String JPEGImageFormat::getFormatName()                  { return "JPEG"; }
bool JPEGImageFormat::usesFileExtension (const File& f)  { return f.hasFileExtension ("jpeg;jpg"); }

bool JPEGImageFormat::canUnderstand (InputStream& in)
{
    uint8 marker[3] = {};

    return in.read (marker, 3) == 3
        && marker[0] == 0xff && marker[1] == 0xd8 && marker[2] == 0xff;
}

Image JPEGImageFormat::decodeImage (InputStream& in)
{
    return StbImageCodec::decode (in);
}

bool JPEGImageFormat::writeImageToStream (const Image& image, OutputStream& out)
{
    return StbImageCodec::writeJPEG (image, out, quality);
}

} // namespace juce
