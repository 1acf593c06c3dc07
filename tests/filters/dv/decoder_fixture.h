/*
 * Runs ffmpeg to make DV test frames and drives the decoder under test through one control record.
 * MakeClip encodes a generated source, decodes the result with ffmpeg and returns both as bytes.
 * Decoder opens on such a frame, and its Set, Get and Decode calls all pass through the same
 * record, so settings have to be made before Decode asks for the output size.
 */
#pragma once

// DV frames made by ffmpeg's encoder with ffmpeg's own decode beside them, and an open decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "filters/dv/dv_decoder.h"
#include "filters/dv/dv_frame_layout.h"
#include "support/file_bytes.h"
#include "support/psnr.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::dv {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadAll(const std::filesystem::path& path) { return fw::test::ReadFileData(path); }

struct Clip {
    Bytes dv;         // one DV frame
    Bytes reference;  // the independent decoder's picture in `pix_fmt`
};

// Encodes one frame of `source` with ffmpeg's DV encoder and decodes it back with ffmpeg.
inline Clip MakeClip(const std::string& name, const std::string& source, const std::vector<std::string>& encode,
                     const std::string& pix_fmt, int frames = 1) {
    // The folder depends on the name alone, so a test that knows the name can find frame.dv again.
    const auto folder = test::ProcessHome().MakeFolder("dv_" + name);
    const auto dv = folder / "frame.dv";
    const auto raw = folder / "frame.yuv";
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v", std::to_string(frames)};
    argv.insert(argv.end(), encode.begin(), encode.end());
    argv.insert(argv.end(), {"-f", "dv", dv.string()});
    const auto made = test::RunTool(argv);
    EXPECT_TRUE(made.ok()) << made.output;
    const auto decoded = test::RunTool({"ffmpeg", "-v", "error", "-y", "-i", dv.string(), "-f", "rawvideo", "-pix_fmt",
                                        pix_fmt, raw.string()});
    EXPECT_TRUE(decoded.ok()) << decoded.output;
    return {ReadAll(dv), ReadAll(raw)};
}

using fw::test::Psnr;

struct Decoder {
    DvcControl record;
    explicit Decoder(const Bytes& frame, int code = kDetect) {
        record.formatCode = uint8_t(code);
        record.input = frame.data();
        // On the way in, this field carries the frame's byte count; Get reads sizes back from it.
        record.result = int32_t(frame.size());
        open_result = DVC_Decode(DVC_OPEN, 0, &record);
    }
    ~Decoder() { DVC_Decode(DVC_CLOSE, 0, &record); }
    int32_t Set(uint32_t parameter, int value) {
        record.value = uint16_t(value);
        return DVC_Decode(DVC_SET, parameter, &record);
    }
    int32_t Get(uint32_t parameter) {
        EXPECT_EQ(DVC_Decode(DVC_GET, parameter, &record), 0);
        // A packed 1280 x 1080 picture at two bytes a pixel takes 2764800 bytes, too many for the
        // 16-bit value. The cast brings a packing of -1, stored as 65535, back as -1.
        return parameter == DVC_INFO_OUTPUT_SIZE || parameter == DVC_INFO_IMPLEMENTATION ? record.result
                                                                                          : int16_t(record.value);
    }
    int32_t Decode(const Bytes& frame, Bytes& picture) {
        record.input = frame.data();
        // The filler lets a test tell bytes that were never written.
        picture.assign(size_t(Get(DVC_INFO_OUTPUT_SIZE)), 0xEE);
        record.output = picture.data();
        return DVC_Decode(DVC_DECODE, 0, &record);
    }
    int32_t open_result = 0;
};

}  // namespace fw::dv
