/*
 * Judges captured files by running ffprobe and ffmpeg and reading what they produce. Stream facts
 * are parsed from ffprobe's text into maps, while pictures and sound are decoded to raw files in
 * the scratch folder and measured there. FrameCounters and SourceMarks share ReadMarks and differ
 * only in the line they read. The raw files have fixed names, so calls that run at the same time
 * need separate folders.
 */
#include "support/capture_judge.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/run_tool.h"

namespace fw::test {

std::vector<ProbedStream> ProbeStreams(const std::string& path) {
    // With p=0 each stream is one line without a section name, such as
    // "codec_type=video|width=720|height=480".
    const ToolResult result = RunTool({"ffprobe", "-v", "error", "-show_entries",
                                       "stream=codec_type,codec_name,width,height,sample_rate,channels,bit_rate,"
                                       "r_frame_rate,start_time,duration,nb_frames",
                                       "-of", "compact=p=0", path});
    std::vector<ProbedStream> streams;
    if (!result.ok())
        return streams;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        ProbedStream stream;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '|')) {
            const size_t equals = field.find('=');
            if (equals != std::string::npos)
                stream[field.substr(0, equals)] = field.substr(equals + 1);
        }
        // FirstStream reads this field with at(), which would throw on an entry without it.
        if (stream.contains("codec_type"))
            streams.push_back(stream);
    }
    return streams;
}

ProbedStream FirstStream(const std::vector<ProbedStream>& streams, const std::string& type) {
    for (const ProbedStream& stream : streams)
        if (stream.at("codec_type") == type)
            return stream;
    return {};
}

double StreamNumber(const ProbedStream& stream, const std::string& field) {
    const auto found = stream.find(field);
    if (found == stream.end())
        return 0;
    const std::string& text = found->second;
    // "30000/1001" gives about 29.97. "0/0" and "N/A" both end in a zero denominator and give 0,
    // the same as an absent field.
    const size_t slash = text.find('/');
    if (slash != std::string::npos) {
        const double denominator = std::atof(text.c_str() + slash + 1);
        return denominator == 0 ? 0 : std::atof(text.substr(0, slash).c_str()) / denominator;
    }
    return std::atof(text.c_str());
}

namespace {

// The 24 blocks across the line `row_sixteenths` sixteenths down each decoded picture, top bit first.
std::vector<long> ReadMarks(const std::string& path, const std::string& scratch_folder, long row_sixteenths) {
    std::vector<long> counters;
    const ProbedStream video = FirstStream(ProbeStreams(path), "video");
    const long width = static_cast<long>(StreamNumber(video, "width"));
    const long height = static_cast<long>(StreamNumber(video, "height"));
    if (width <= 0 || height <= 0)
        return counters;
    const std::string gray = (std::filesystem::path(scratch_folder) / "frames.gray").string();
    // Passthrough keeps ffmpeg from repeating or dropping pictures to even out the rate, which
    // would falsify the counters. Gray is one byte a pixel, so a picture is exactly width * height
    // bytes.
    const ToolResult decoded = RunTool({"ffmpeg", "-v", "error", "-y", "-i", path, "-map", "0:v:0", "-fps_mode",
                                        "passthrough", "-f", "rawvideo", "-pix_fmt", "gray", gray});
    if (!decoded.ok())
        return counters;
    std::ifstream file(gray, std::ios::binary);
    std::vector<unsigned char> picture(static_cast<size_t>(width * height));
    const long row = height * row_sixteenths / 16;
    while (file.read(reinterpret_cast<char*>(picture.data()), static_cast<std::streamsize>(picture.size()))) {
        long value = 0;
        for (long bit = 0; bit < 24 && value >= 0; ++bit) {
            // The middle of each block, away from blurred edges: at width 720 the blocks are 30
            // wide and are read at 15, 45 and so on to 705.
            const long x = (2 * bit + 1) * width / 48;
            const unsigned char luma = picture[static_cast<size_t>(row * width + x)];
            if (luma > 160)
                value = (value << 1) | 1;
            else if (luma < 90)
                value <<= 1;
            else
                value = -1;
        }
        // An unclear picture still gets its entry, so positions in the list match the pictures.
        counters.push_back(value);
    }
    std::filesystem::remove(gray);
    return counters;
}

}  // namespace

// The counter's band covers the middle quarter of the lines; its middle line is read.
std::vector<long> FrameCounters(const std::string& path, const std::string& scratch_folder) {
    return ReadMarks(path, scratch_folder, 8);
}

std::vector<long> SourceMarks(const std::string& path, const std::string& scratch_folder) {
    return ReadMarks(path, scratch_folder, 3);
}

double DecodedSoundSeconds(const std::string& path, const std::string& scratch_folder) {
    // One channel at 48 kHz: two bytes a sample, whatever the stream's own rate.
    const std::string raw = (std::filesystem::path(scratch_folder) / "sound.s16").string();
    const ToolResult decoded = RunTool({"ffmpeg", "-v", "error", "-y", "-i", path, "-map", "0:a:0", "-f",
                                        "s16le", "-ac", "1", "-ar", "48000", raw});
    std::error_code error;
    // The error_code form does not throw on a missing file but returns the -1 checked below. The
    // size has to be taken before the file is removed.
    const auto bytes = std::filesystem::file_size(raw, error);
    std::filesystem::remove(raw, error);
    if (!decoded.ok() || bytes == static_cast<std::uintmax_t>(-1))
        return -1;
    return static_cast<double>(bytes) / (2 * 48000);
}

bool CountersRunOn(const std::vector<long>& counters) {
    for (size_t i = 1; i < counters.size(); ++i)
        if (counters[i] != counters[i - 1] + 1)
            return false;
    // The loop alone would pass {-1, 0, 1}, so the first counter is checked as well; a later -1
    // already breaks the run. No pictures at all count as a failure.
    return !counters.empty() && counters.front() >= 0;
}

}  // namespace fw::test
