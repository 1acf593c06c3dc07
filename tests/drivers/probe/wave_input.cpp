// The PCM layout and the sample bytes of a WAV file, for the encoders that take one.
#include <algorithm>
#include <cstring>
#include <fstream>

#include "probe/probe_command.h"

namespace fw::probe {
namespace {

// Reads the chunk structure of a WAV file without loading its samples. IsWaveFile answers with a
// plain false for whatever lacks the opening tags, while ReadWave walks the chunks, takes the
// layout from the format chunk and returns at the data chunk, throwing for a file that it cannot
// use. The numbers in the file are little-endian and are put together byte by byte, so the result
// does not depend on the machine's byte order.
uint32_t Le(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    // Goes from the last byte down, so that p[0] ends up lowest: 44 AC 00 00 gives 0xAC44, or
    // 44100.
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

}  // namespace

bool IsWaveFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[12] = {};
    // A file that cannot be opened or is shorter than 12 bytes fails the read, so the answer is
    // false and not an exception.
    return in.read(head, sizeof head) && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

WaveInput ReadWave(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ProbeError("cannot open " + path);
    uint8_t head[12];
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        throw ProbeError(path + " is not a WAV file");
    }
    WaveInput wave;
    bool have_format = false;
    for (;;) {
        uint8_t chunk[8];
        // Running out of chunk headers is how a file without a data chunk leaves the loop, for the
        // throw at the end.
        if (!in.read(reinterpret_cast<char*>(chunk), sizeof chunk)) break;
        const uint32_t size = Le(chunk + 4, 4);
        // Where the chunk's body starts; the skip below counts from here, however much of the body
        // has been read.
        const std::streamoff at = in.tellg();
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            uint8_t format[16];
            if (size < sizeof format || !in.read(reinterpret_cast<char*>(format), sizeof format)) {
                throw ProbeError(path + ": its format chunk is cut short");
            }
            const uint32_t tag = Le(format, 2);
            wave.channels = uint16_t(Le(format + 2, 2));
            wave.rate = Le(format + 4, 4);
            wave.bits = uint16_t(Le(format + 14, 2));
            // WAVE_FORMAT_EXTENSIBLE carries the sub-format's tag at the start of its GUID.
            uint32_t sub_tag = tag;
            // 26 is the 16 bytes already read plus these 10, whose last two are the sub-format's
            // tag. A shorter chunk keeps 0xFFFE as its tag and is refused as not PCM.
            if (tag == 0xFFFE && size >= 26) {
                uint8_t extension[10];
                if (!in.read(reinterpret_cast<char*>(extension), sizeof extension)) {
                    throw ProbeError(path + ": its format chunk is cut short");
                }
                sub_tag = Le(extension + 8, 2);
            }
            if (sub_tag != 1) throw ProbeError(path + " does not hold PCM samples");
            have_format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!have_format) throw ProbeError(path + ": the samples come before their format");
            // With the body at 44 in a file of 1044 bytes, a stated size of 0xFFFFFFFF comes down
            // to 1000.
            in.seekg(0, std::ios::end);
            const std::streamoff end = in.tellg();
            wave.data_offset = uint64_t(at);
            // A writer that could not know the length leaves it open; the file's end ends the samples.
            wave.data_bytes = std::min<uint64_t>(size, uint64_t(end - at));
            if (wave.channels == 0 || wave.bits != 16) throw ProbeError(path + " does not hold 16-bit samples");
            return wave;
        }
        // An odd-sized body is followed by a pad byte that its size leaves out: a size of 5 skips
        // 6.
        in.seekg(at + std::streamoff(size + (size & 1)));
    }
    throw ProbeError(path + " holds no samples");
}

}  // namespace fw::probe
