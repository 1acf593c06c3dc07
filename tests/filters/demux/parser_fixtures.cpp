/*
 * Makes the media files the parser tests read, and turns files, ffprobe's output and parser
 * results into values a test can compare. Files are made once by ffmpeg and then found again by
 * name. Splitter takes packets from the program-stream parser and feeds one stream's payload to a
 * frame parser, whose frames ReadAllFrames then collects.
 */
#include "parser_fixtures.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/file_bytes.h"
#include "support/run_tool.h"

namespace fw::demux::test {

// HOME must be set, since a path can't be built from a null pointer.
std::filesystem::path Home() { return std::filesystem::path(std::getenv("HOME")); }

std::filesystem::path MakeWithFfmpeg(const std::string& name, const std::vector<std::string>& args) {
    const auto path = Home() / name;
    // The name alone decides whether a file is reused. Different arguments need a different name,
    // or the caller gets the file made earlier.
    if (std::filesystem::exists(path)) return path;
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(path.string());
    const auto result = fw::test::RunTool(argv);
    if (!result.ok()) throw std::runtime_error(result.output);
    return path;
}

std::filesystem::path FourStreamProgram() {
    // The one sine input is mapped three times, so the same tone is coded as layer II, AC-3 and
    // LPCM.
    return MakeWithFfmpeg("four.vob", {"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25", "-f", "lavfi", "-i",
                                       "sine=sample_rate=48000", "-map", "0:v", "-map", "1:a", "-map", "1:a", "-map",
                                       "1:a", "-c:v", "mpeg2video", "-aspect", "4:3", "-g", "12", "-bf", "2", "-c:a:0", "mp2", "-b:a:0",
                                       "192k", "-c:a:1", "ac3", "-c:a:2", "pcm_dvd", "-t", "2", "-f", "vob"});
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    return fw::test::ReadFileData(path);
}

ComPtr<IStream> MemoryStream(const std::vector<uint8_t>& bytes) {
    ComPtr<IStream> stream;
    // TRUE lets the stream free its memory with its last reference.
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    ULONG written = 0;
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    // Writing leaves the position at the end, where a parser would read nothing.
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return stream;
}

std::vector<int64_t> FfprobePts(const std::filesystem::path& path, const std::string& stream) {
    const auto result = fw::test::RunTool({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                           "packet=pts", "-of", "csv=p=0", path.string()});
    std::vector<int64_t> pts;
    std::istringstream lines(result.output);
    // A packet without a stamp is printed as N/A and kept as INT64_MIN, so that entry i still
    // belongs to packet i.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) pts.push_back(line == "N/A" ? INT64_MIN : std::stoll(line));
    return pts;
}

void Splitter::OnPacket(uint32_t key, uint32_t length, int64_t pts, int64_t dts, uint64_t position) {
    // The low byte of a key is the stream id. For private stream 1 the sub-stream number sits
    // above it, as in 0x8000BD.
    const uint32_t id = key & 0xFF;
    if (!(id == kPrivateStream1 || (id >= 0xC0 && id <= 0xEF))) return;
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    // The scan modes only collect keys; payload is passed on only while demultiplexing.
    if (key != wanted || target == nullptr || _command.mode != mode::kDemultiplex) return;
    // The stamp goes in ahead of the payload it belongs to.
    if (pts != kNoTime) target->AddTimeStamp(0, pts, dts, position);
    std::vector<uint8_t> payload(length);
    // Feeds only as many bytes as the position moved, so a packet cut off by the end of input
    // doesn't pass on the unfilled rest of the buffer.
    const uint64_t start = Position();
    ReadBytes(length, payload.data());
    target->Feed(payload.data(), static_cast<uint32_t>(Position() - start));
}

std::vector<Frame> ReadAllFrames(CBitstreamParser& parser) {
    std::vector<Frame> frames;
    // Lives outside the loop because NextFrame takes it by address and may change it from one call
    // to the next.
    uint32_t restart = 1;
    for (;;) {
        ParserState state;
        parser.NextFrame(&state, &restart, 0, 0);
        if (state.pending_skip == 0 || state.frame == nullptr) break;
        // pending_skip is also the frame's length. The bytes are copied because state.frame is
        // only a pointer to memory the parser keeps.
        frames.push_back({std::vector<uint8_t>(state.frame, state.frame + state.pending_skip), state.record.time,
                          state.frame_start, state.frame_end, state.result});
    }
    return frames;
}

}  // namespace fw::demux::test
