#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// 32-bit float WAV files, just enough to hand audio to command-line tools
// and read back what they write.
namespace FloatWav
{
    inline void put32 (std::ofstream& out, uint32_t v) { out.write (reinterpret_cast<const char*> (&v), 4); }
    inline void put16 (std::ofstream& out, uint16_t v) { out.write (reinterpret_cast<const char*> (&v), 2); }

    inline bool write (const std::string& path, const std::vector<std::vector<float>>& channels, uint32_t sampleRate)
    {
        const auto numChannels = (uint16_t) channels.size();
        const auto frames = (uint32_t) channels[0].size();
        const uint32_t dataBytes = frames * numChannels * 4;

        std::ofstream out (path, std::ios::binary);
        out.write ("RIFF", 4); put32 (out, 36 + dataBytes); out.write ("WAVE", 4);
        out.write ("fmt ", 4); put32 (out, 16);
        put16 (out, 3); put16 (out, numChannels); put32 (out, sampleRate);
        put32 (out, sampleRate * numChannels * 4); put16 (out, (uint16_t) (numChannels * 4)); put16 (out, 32);
        out.write ("data", 4); put32 (out, dataBytes);

        for (uint32_t i = 0; i < frames; ++i)
            for (const auto& channel : channels)
                out.write (reinterpret_cast<const char*> (&channel[i]), 4);

        return static_cast<bool> (out);
    }

    // The channels of a 32-bit float WAV file (plain or extensible format);
    // empty when the file is not one.
    inline std::vector<std::vector<float>> read (const std::string& path)
    {
        std::ifstream in (path, std::ios::binary);
        const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

        auto u32 = [&] (size_t at) { uint32_t v = 0; std::memcpy (&v, &bytes[at], 4); return v; };
        auto u16 = [&] (size_t at) { uint16_t v = 0; std::memcpy (&v, &bytes[at], 2); return v; };

        if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (&bytes[8], "WAVE", 4) != 0)
            return {};

        int numChannels = 0;
        bool isFloat32 = false;

        for (size_t at = 12; at + 8 <= bytes.size();)
        {
            const auto size = (size_t) u32 (at + 4);
            const auto body = at + 8;

            if (body + size > bytes.size())
                break;

            if (std::memcmp (&bytes[at], "fmt ", 4) == 0 && size >= 16)
            {
                const auto tag = u16 (body);
                const auto subTag = size >= 26 ? u16 (body + 24) : 0;
                numChannels = u16 (body + 2);
                isFloat32 = (tag == 3 || (tag == 0xfffe && subTag == 3)) && u16 (body + 14) == 32;
            }
            else if (std::memcmp (&bytes[at], "data", 4) == 0 && isFloat32 && numChannels > 0)
            {
                const auto frames = size / (4 * (size_t) numChannels);
                std::vector<std::vector<float>> channels ((size_t) numChannels, std::vector<float> (frames));

                for (size_t i = 0; i < frames; ++i)
                    for (int c = 0; c < numChannels; ++c)
                        std::memcpy (&channels[(size_t) c][i], &bytes[body + (i * (size_t) numChannels + (size_t) c) * 4], 4);

                return channels;
            }

            at = body + size + (size & 1);
        }

        return {};
    }
}
