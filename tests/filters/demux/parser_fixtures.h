#pragma once

// Program and transport streams made by ffmpeg into the test's home, memory streams over files, and
// a splitter that drives the program-stream parser alone, feeding one stream's frame parser.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "filters/demux/byte_ring.h"
#include "filters/demux/system_parser.h"
#include "platform/object/com_ptr.h"
#include "platform/object/stream.h"

namespace fw::demux::test {

std::filesystem::path Home();
// Runs ffmpeg with these arguments (after "-v error -y") writing `name` in the home, once per
// process; throws with ffmpeg's words when it fails.
std::filesystem::path MakeWithFfmpeg(const std::string& name, const std::vector<std::string>& args);
// A program stream of MPEG-2 video (12-picture open groups with B pictures), layer II at 192 kbit/s,
// AC-3 and LPCM, 2 s.
std::filesystem::path FourStreamProgram();
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
// A readable, seekable stream over a copy of `bytes`.
ComPtr<IStream> MemoryStream(const std::vector<uint8_t>& bytes);
// Presentation times of a stream's packets in file order, in 90 kHz ticks, as ffprobe reads them.
std::vector<int64_t> FfprobePts(const std::filesystem::path& path, const std::string& stream);

// Reads a program stream and hands the payload of one key, with its time stamps, to `target`.
class Splitter : public CMPEGSystemParser {
public:
    Splitter(ByteRing* input, IStream* source) : CMPEGSystemParser(input, source) {}
    void OnPacket(uint32_t key, uint32_t length, int64_t pts, int64_t dts, uint64_t position) override;

    uint32_t wanted = 0;
    CBitstreamParser* target = nullptr;
    std::vector<uint32_t> keys;  // in order of first appearance
};

// Runs `parser` in mode 6 until it gives no frame; each frame's bytes and time.
struct Frame {
    std::vector<uint8_t> bytes;
    int64_t time;
    int64_t start, end;
    uint32_t type;
};
std::vector<Frame> ReadAllFrames(CBitstreamParser& parser);

}  // namespace fw::demux::test
