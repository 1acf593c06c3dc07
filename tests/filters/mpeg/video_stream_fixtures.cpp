/*
 * Produces the input and the reference for the video decoder tests by running ffmpeg twice: once
 * to encode a synthetic clip to an elementary stream, once to decode that stream to raw planes, of
 * which only the luma is kept. The other helpers work on such a stream, building the media type
 * from its sequence header or cutting it into coded pictures, and extract luma from packed output
 * for comparison. Failures are recorded with EXPECT, so a helper carries on and still returns.
 */
#include "video_stream_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "common/codec/media_types.h"
#include "common/codec/video_stream.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::mpeg::test {

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    return fw::test::ReadFileData(path);
}

VideoFixture MakeVideo(const std::string& name, int width, int height, int frames, const std::string& encoder) {
    VideoFixture fixture;
    fixture.width = width;
    fixture.height = height;
    const auto folder = fw::test::ProcessHome().MakeFolder("video-" + name);
    const auto stream = folder / (name + ".mpv");
    const auto decoded = folder / (name + ".y");
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                                  "testsrc2=size=" + size + ":rate=25,noise=alls=10:allf=t", "-frames:v",
                                  std::to_string(frames), "-pix_fmt", "yuv420p"};
    size_t start = 0;
    // Splits at spaces with no quoting, so an option value cannot contain one: "-c:v mpeg1video -g
    // 3 -bf 1" gives six arguments. Empty words from repeated spaces are skipped.
    while (start < encoder.size()) {
        const size_t end = encoder.find(' ', start);
        const std::string word = encoder.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!word.empty()) argv.push_back(word);
        // Without this break, npos + 1 would wrap to 0 and the split would start over forever.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    argv.insert(argv.end(), {"-f", "mpeg2video", stream.string()});
    auto result = fw::test::RunTool(argv);
    EXPECT_TRUE(result.ok()) << result.output;
    // Passthrough stops ffmpeg from duplicating or dropping pictures to suit a frame rate, so the
    // planes match the decoded pictures one to one.
    result = fw::test::RunTool({"ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "mpegvideo", "-i", stream.string(),
                                "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "yuv420p", decoded.string()});
    EXPECT_TRUE(result.ok()) << result.output;
    fixture.stream = ReadBytes(stream);
    const auto planes = ReadBytes(decoded);
    const size_t plane = size_t(width) * height;
    // Each 4:2:0 picture takes one and a half planes: at 352x288, 101376 luma bytes are kept and
    // 50688 chroma bytes skipped. An incomplete picture at the end is left out.
    for (size_t at = 0; at + plane * 3 / 2 <= planes.size(); at += plane * 3 / 2) {
        fixture.luma.emplace_back(planes.begin() + long(at), planes.begin() + long(at + plane));
    }
    return fixture;
}

CMediaType MpegVideoType(const std::vector<uint8_t>& stream, bool mpeg2, const GUID* subtype) {
    size_t length = stream.size();
    // `length` goes in as the size of the stream and is used from here on as the length of the
    // header.
    const uint8_t* header = FindSequenceHeader(stream.data(), &length);
    EXPECT_NE(header, nullptr);
    VIDEOINFOHEADER2 picture{};
    picture.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    EXPECT_EQ(S_OK, PictureFormatFromSequenceHeader(&picture, header, length, kFullSize, mpeg2));
    CMediaType type;
    const GUID& sub = subtype != nullptr ? *subtype : (mpeg2 ? MEDIASUBTYPE_MPEG2_VIDEO : MEDIASUBTYPE_MPEG1Payload);
    EXPECT_EQ(S_OK, MakeMpegType(&type, sub, mpeg2 ? FORMAT_MPEG2Video : FORMAT_MPEGVideo, picture, 0, header,
                                 uint32_t(length)));
    return type;
}

std::vector<std::vector<uint8_t>> CodedPictures(const std::vector<uint8_t>& stream) {
    std::vector<std::vector<uint8_t>> units;
    size_t at = 0;
    while (at < stream.size()) {
        int state = kUnitNone, type = 0;
        size_t length = stream.size() - at;
        const uint8_t* unit = ScanAccessUnit(stream.data() + at, &length, 0, &state, &type);
        size_t end = stream.size();
        // The unit's end is measured from the start of the stream, but the copy begins at `at`, so
        // bytes in front of the unit stay with it. When no complete unit is found, the rest of the
        // stream becomes the last entry; the entries joined together give the stream back.
        if (unit != nullptr && state == kUnitComplete) end = size_t(unit - stream.data()) + length;
        units.emplace_back(stream.begin() + long(at), stream.begin() + long(end));
        at = end;
    }
    return units;
}

std::vector<uint8_t> LumaOfYuy2(const uint8_t* yuy2, int width, int height, int stride) {
    std::vector<uint8_t> luma(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        // YUY2 stores luma in the even bytes, so pixel 3 is at byte 6; `stride` counts bytes and
        // may exceed 2 * width.
        for (int x = 0; x < width; ++x) luma[size_t(y) * width + x] = yuy2[size_t(y) * stride + 2 * x];
    }
    return luma;
}

}  // namespace fw::mpeg::test
