/*
 * Turns a list of notes into mono audio by having the fluidsynth program play them with an
 * installed General MIDI soundfont. The notes become an in-memory MIDI file, which is written to a
 * temporary folder, rendered to a WAVE file by a shell command, read back and averaged to one
 * channel. The result is then cut or padded to a length computed from the notes, so it does not
 * depend on where the renderer stopped. Failures at the checked steps are thrown as
 * std::runtime_error, and the folder is removed on success and failure alike.
 */
#include "SampledInstrument.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace
{
const char* const soundFontPath = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr int ticksPerQuarter = 960;
constexpr int microsecondsPerQuarter = 500000;   // 120 bpm: 1920 ticks per second
constexpr double ticksPerSecond = ticksPerQuarter * 1.0e6 / microsecondsPerQuarter;
constexpr double lowestRate = 8000.0;
constexpr double highestRate = 96000.0;

struct TimedEvent
{
    long tick;
    // When a key is repeated without a gap, the old note's off and the new note's on share a tick.
    // The off must go first, or it would silence the new note.
    int order;                       // note-offs before note-ons at the same tick
    std::vector<std::uint8_t> bytes;
};

// MIDI's variable-length number: seven bits per byte, highest group first, with the top bit set on
// all but the last byte. 300 is 2 * 128 + 44, so it becomes 0x82 0x2c. Five groups are enough for
// 32 bits.
void appendVariableLength (std::vector<std::uint8_t>& out, std::uint32_t value)
{
    std::uint8_t groups[5];
    int count = 0;
    do
    {
        groups[count++] = (std::uint8_t) (value & 0x7f);
        value >>= 7;
    } while (value != 0);
    while (count > 1)
        out.push_back ((std::uint8_t) (groups[--count] | 0x80));
    out.push_back (groups[0]);
}

// Writes the lowest `bytes` bytes of the value, highest first: 500000 in three bytes is 07 a1 20.
void appendBigEndian (std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back ((std::uint8_t) ((value >> (8 * i)) & 0xff));
}

long toTicks (double seconds) { return std::lround (std::max (0.0, seconds) * ticksPerSecond); }

// A type 0 standard MIDI file: tempo, program change, the notes on channel 0,
// and the end of the track tailSeconds after the last note-off.
std::vector<std::uint8_t> makeMidiFile (int program, const std::vector<MidiNote>& notes, double tailSeconds)
{
    std::vector<TimedEvent> events;
    long lastTick = 0;
    for (const auto& note : notes)
    {
        const auto key = (std::uint8_t) std::clamp (note.key, 0, 127);
        // The lower bound is 1 because a note-on with velocity 0 means note-off in MIDI.
        const auto velocity = (std::uint8_t) std::clamp (note.velocity, 1, 127);
        const long on = toTicks (note.startSeconds);
        // The off lies at least one tick after the on. At an equal tick the sort would put it
        // before its own note-on, and the note would never end.
        const long off = std::max (on + 1, toTicks (note.startSeconds + note.lengthSeconds));
        events.push_back ({ on, 1, { 0x90, key, velocity } });
        events.push_back ({ off, 0, { 0x80, key, 0 } });
        lastTick = std::max (lastTick, off);
    }
    std::stable_sort (events.begin(), events.end(), [] (const TimedEvent& a, const TimedEvent& b)
                      { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });

    // The track is built separately because its byte count has to be written ahead of it in the
    // file.
    std::vector<std::uint8_t> track;
    appendVariableLength (track, 0);
    track.insert (track.end(), { 0xff, 0x51, 0x03 });
    appendBigEndian (track, microsecondsPerQuarter, 3);
    appendVariableLength (track, 0);
    track.insert (track.end(), { 0xc0, (std::uint8_t) std::clamp (program, 0, 127) });
    long tick = 0;
    for (const auto& event : events)
    {
        // Events store absolute ticks but the file wants the distance from the previous event:
        // ticks 1920 and 2400 are written as 1920 and 480. The sort keeps these differences from
        // going negative.
        appendVariableLength (track, (std::uint32_t) (event.tick - tick));
        track.insert (track.end(), event.bytes.begin(), event.bytes.end());
        tick = event.tick;
    }
    appendVariableLength (track, (std::uint32_t) (lastTick + toTicks (tailSeconds) - tick));
    track.insert (track.end(), { 0xff, 0x2f, 0x00 });

    std::vector<std::uint8_t> file { 'M', 'T', 'h', 'd' };
    // The header's body is six bytes: format 0, one track, and the ticks per quarter note.
    appendBigEndian (file, 6, 4);
    appendBigEndian (file, 0, 2);
    appendBigEndian (file, 1, 2);
    appendBigEndian (file, ticksPerQuarter, 2);
    file.insert (file.end(), { 'M', 'T', 'r', 'k' });
    appendBigEndian (file, (std::uint32_t) track.size(), 4);
    file.insert (file.end(), track.begin(), track.end());
    return file;
}

// The caller must make sure that `bytes` bytes exist from `at` on, and that they number at most
// four.
std::uint32_t readLittleEndian (const std::vector<std::uint8_t>& data, size_t at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | data[at + (size_t) i];
    return value;
}

// Reads a RIFF WAVE file of 16-bit PCM or 32-bit float samples and returns the
// mean of its channels.
std::vector<float> readWaveMono (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    // A file that could not be opened gives an empty vector, which the size check below rejects.
    const std::vector<std::uint8_t> data ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    if (data.size() < 12 || std::memcmp (data.data(), "RIFF", 4) != 0 || std::memcmp (data.data() + 8, "WAVE", 4) != 0)
        throw std::runtime_error ("fluidsynth wrote no WAVE file");

    int format = 0, channels = 0, bits = 0;
    for (size_t at = 12; at + 8 <= data.size();)
    {
        const std::string id (data.begin() + (long) at, data.begin() + (long) at + 4);
        const size_t size = readLittleEndian (data, at + 4, 4);
        const size_t body = at + 8;
        // A chunk may declare more bytes than the file holds, so reading is limited to those
        // present. The loop condition keeps the subtraction from wrapping.
        const size_t available = std::min (size, data.size() - body);
        if (id == "fmt " && available >= 16)
        {
            format = (int) readLittleEndian (data, body, 2);
            channels = (int) readLittleEndian (data, body + 2, 2);
            bits = (int) readLittleEndian (data, body + 14, 2);
            if (format == 0xfffe && available >= 26)
                format = (int) readLittleEndian (data, body + 24, 2);   // sub-format of the extensible header
        }
        else if (id == "data")
        {
            // Relies on the format chunk having come before the data chunk; otherwise the fields
            // are still zero and the format is refused.
            const bool isFloat = format == 3 && bits == 32;
            const bool isShort = format == 1 && bits == 16;
            if (channels < 1 || ! (isFloat || isShort))
                throw std::runtime_error ("unexpected WAVE sample format");
            const size_t frameBytes = (size_t) channels * (size_t) (bits / 8);
            // The integer division drops an incomplete frame at the end.
            std::vector<float> mono (available / frameBytes);
            for (size_t frame = 0; frame < mono.size(); ++frame)
            {
                float sum = 0.0f;
                for (int c = 0; c < channels; ++c)
                {
                    const size_t offset = body + frame * frameBytes + (size_t) c * (size_t) (bits / 8);
                    const std::uint32_t raw = readLittleEndian (data, offset, bits / 8);
                    float value;
                    if (isFloat)
                        std::memcpy (&value, &raw, sizeof value);
                    else
                        value = (float) (std::int16_t) raw / 32768.0f;
                    sum += value;
                }
                mono[frame] = sum / (float) channels;
            }
            return mono;
        }
        // Chunks are padded to an even length, and the padding is not part of the declared size:
        // after a 5-byte body the next chunk starts 6 bytes on.
        at = body + size + (size & 1);
    }
    throw std::runtime_error ("WAVE file without data");
}

struct TemporaryFolder
{
    std::filesystem::path path;

    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvandel-fluid-XXXXXX").string();
        if (mkdtemp (pattern.data()) == nullptr)
            throw std::runtime_error ("cannot create a temporary folder");
        // mkdtemp replaces the X's in the string itself, so the path can be taken only after the
        // call.
        path = pattern;
    }
    ~TemporaryFolder()
    {
        // The error_code overload reports failure without throwing a filesystem error, which must
        // not escape a destructor.
        std::error_code ignored;
        std::filesystem::remove_all (path, ignored);
    }
};
} // namespace

std::vector<float> renderSampledInstrument (int gmProgram, const std::vector<MidiNote>& notes,
                                            double sampleRate, double tailSeconds)
{
    // Written as a negated range test so that NaN, which fails every comparison, is refused as
    // well.
    if (! (sampleRate >= lowestRate && sampleRate <= highestRate))
        throw std::runtime_error ("fluidsynth renders only from 8 kHz to 96 kHz");
    if (! std::filesystem::exists (soundFontPath))
        throw std::runtime_error (std::string ("soundfont missing: ") + soundFontPath);
    if (std::system ("command -v fluidsynth > /dev/null 2>&1") != 0)
        throw std::runtime_error ("fluidsynth is not installed");

    // Must stay alive until the WAVE file has been read, since its destructor deletes both files.
    const TemporaryFolder folder;
    const auto midiPath = folder.path / "in.mid";
    const auto wavePath = folder.path / "out.wav";
    {
        // The inner scope closes the stream, so the whole MIDI file is flushed before fluidsynth
        // opens it.
        const auto midi = makeMidiFile (gmProgram, notes, tailSeconds);
        std::ofstream out (midiPath, std::ios::binary);
        out.write (reinterpret_cast<const char*> (midi.data()), (std::streamsize) midi.size());
        if (! out)
            throw std::runtime_error ("cannot write the MIDI file");
    }
    // Reverb and chorus are switched off and the gain is fixed at 1, leaving the plain instrument
    // sound. The paths are single-quoted so that spaces in them survive the shell.
    const std::string command = "fluidsynth -q -ni -R 0 -C 0 -g 1 -T wav -O float -r "
                                + std::to_string ((long) std::lround (sampleRate)) + " -F '" + wavePath.string()
                                + "' '" + soundFontPath + "' '" + midiPath.string() + "' > /dev/null 2>&1";
    if (std::system (command.c_str()) != 0)
        throw std::runtime_error ("fluidsynth failed: " + command);

    auto mono = readWaveMono (wavePath);
    // Starting from the tail gives an empty note list that much silence. A single note at 1.0 s
    // lasting 0.5 s with a 0.25 s tail ends at 1.75 s, which is 84000 samples at 48 kHz.
    double end = tailSeconds;
    for (const auto& note : notes)
        end = std::max (end, note.startSeconds + note.lengthSeconds + tailSeconds);
    mono.resize ((size_t) std::lround (end * sampleRate), 0.0f);
    return mono;
}
