/*
 * Gives the encoder tests real pictures, an encoder to run and an independent decoder to judge the
 * result. A lavfi source becomes raw picture bytes through ffmpeg, Encoder turns these into a DV
 * frame, and ffmpeg decodes that frame back to raw bytes for comparison. The encoder's calls all
 * share one control record, so settings made after opening must come before the encode they are
 * meant for.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "filters/dv/encoder/dv_encoder.h"
#include "support/file_bytes.h"
#include "support/psnr.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::dvencoder::test {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadAll(const std::filesystem::path& path) { return fw::test::ReadFileData(path); }

inline void WriteAll(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// One raw picture of a lavfi source in an ffmpeg pixel format.
inline Bytes MakePicture(const std::string& name, const std::string& source, const std::string& pix_fmt) {
    const auto path = fw::test::ProcessHome().MakeFolder("pic_" + name) / "picture.raw";
    const auto made = fw::test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v", "1",
                                         "-pix_fmt", pix_fmt, "-f", "rawvideo", path.string()});
    // EXPECT rather than ASSERT, since gtest's fatal assertions need a void function; after a
    // failure the read below still runs.
    EXPECT_TRUE(made.ok()) << made.output;
    return ReadAll(path);
}

// ffmpeg's decode of DV frames into raw pictures of `pix_fmt`; `log` receives what it said.
inline Bytes DecodeWithFfmpeg(const std::string& name, const Bytes& dv, const std::string& pix_fmt,
                              std::string* log = nullptr) {
    const auto folder = fw::test::ProcessHome().MakeFolder("ffdec_" + name);
    WriteAll(folder / "in.dv", dv);
    const auto raw = folder / "out.raw";
    const auto decoded = fw::test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "dv", "-i", (folder / "in.dv").string(),
                                            "-f", "rawvideo", "-pix_fmt", pix_fmt, raw.string()});
    EXPECT_TRUE(decoded.ok()) << decoded.output;
    // With "-v error" and the timecode remark filtered out, a test can require an empty log even
    // though its frames carry no time code.
    if (log) *log = fw::test::WithoutLinesContaining(decoded.output, fw::test::kNoTimecodeRemark);
    return ReadAll(raw);
}

using fw::test::Psnr;

// An open encoder on its own record.
struct Encoder {
    DvcControl record;
    int32_t open_result;
    explicit Encoder(int code) {
        record.formatCode = uint8_t(code);
        open_result = DVC_Encode(dv::DVC_OPEN, 0, &record);
    }
    ~Encoder() { DVC_Encode(dv::DVC_CLOSE, 0, &record); }
    // A copy would send a second close from its own destructor.
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    int32_t Set(uint32_t parameter, int value) {
        // Negative values wrap here and Get's int16_t cast restores them: -1 is stored as 65535
        // and read back as -1.
        record.value = uint16_t(value);
        return DVC_Encode(dv::DVC_SET, parameter, &record);
    }
    int32_t Get(uint32_t parameter) {
        const int32_t got = DVC_Encode(dv::DVC_GET, parameter, &record);
        // A nonzero status comes back in place of the value, so callers cannot tell the two apart
        // by type.
        if (got != 0) return got;
        return parameter == dv::DVC_INFO_OUTPUT_SIZE || parameter == dv::DVC_INFO_IMPLEMENTATION
                   ? record.result
                   : int16_t(record.value);
    }
    int32_t Encode(const Bytes& picture, Bytes& frame, uint8_t fill = 0xEE) {
        DVC_Encode(dv::DVC_GET, dv::DVC_INFO_OUTPUT_SIZE, &record);
        // Sized anew for each encode; bytes the encoder leaves unwritten keep `fill`, which lets a
        // test look for them.
        frame.assign(size_t(record.result), fill);
        record.input = picture.data();
        record.output = frame.data();
        return DVC_Encode(DVC_ENCODE, 0, &record);
    }
};

}  // namespace fw::dvencoder::test
