#pragma once

// MPEG video elementary streams made by ffmpeg at test time, ffmpeg's own decode of them, and the
// media types that announce them to the decoder filter.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/graph/media_type.h"
#include "support/psnr.h"

namespace fw::mpeg::test {

struct VideoFixture {
    std::vector<uint8_t> stream;
    int width = 0;
    int height = 0;
    std::vector<std::vector<uint8_t>> luma;  // ffmpeg's decode, one plane per picture in display order
};

// `encoder` e.g. "-c:v mpeg2video -g 12 -bf 2 -flags +ilme+ildct".
VideoFixture MakeVideo(const std::string& name, int width, int height, int frames, const std::string& encoder);

// Video / MPEG-2 video (or MPEG-1 payload) with the stream's sequence header in its format block;
// `subtype` overrides the subtype (the format block stays MPEG-2).
CMediaType MpegVideoType(const std::vector<uint8_t>& stream, bool mpeg2, const GUID* subtype = nullptr);

// The coded pictures of a stream, each with the headers in front of it.
std::vector<std::vector<uint8_t>> CodedPictures(const std::vector<uint8_t>& stream);

// The luma of a YUY2 picture.
std::vector<uint8_t> LumaOfYuy2(const uint8_t* yuy2, int width, int height, int stride);
using fw::test::Psnr;

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);

}  // namespace fw::mpeg::test
