// The framework's PNGImageFormat for the Windows build, on stb (see
// StbImageCodec.h): Debian's framework decodes PNG with the system's libpng,
// which mingw-w64 does not have. The build compiles this file in place of the
// framework's PNG loader, inside the framework's juce_graphics translation unit,
// so ImageCache::getFromMemory finds PNG pictures exactly as on Linux.

#include "StbImageCodec.h"

namespace juce
{

PNGImageFormat::PNGImageFormat()  = default;
PNGImageFormat::~PNGImageFormat() = default;

String PNGImageFormat::getFormatName()                  { return "PNG"; }
bool PNGImageFormat::usesFileExtension (const File& f)  { return f.hasFileExtension ("png"); }

bool PNGImageFormat::canUnderstand (InputStream& in)
{
    char signature[4] = {};

    return in.read (signature, 4) == 4
        && signature[1] == 'P' && signature[2] == 'N' && signature[3] == 'G';
}

Image PNGImageFormat::decodeImage (InputStream& in)
{
    return StbImageCodec::decode (in);
}

bool PNGImageFormat::writeImageToStream (const Image& image, OutputStream& out)
{
    return StbImageCodec::writePNG (image, out);
}

} // namespace juce
