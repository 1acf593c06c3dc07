/*
 * Builds MPEG-2 test streams with the ffmpeg command line and decodes them two ways, so that a
 * test can compare the frames. MakeFixture produces the stream and ffmpeg's planar frames, and
 * DecodeWithEngine runs stream bytes through the engine one coded picture at a time and collects
 * its bitmaps. PlanarFromYuy2 reorders a packed YUY2 bitmap into the plane order of the reference
 * frames, so that both sides line up byte for byte.
 */
#include "filters/videodecoder/stream_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>

#include "filters/videodecoder/coded_pictures.h"
#include "filters/videodecoder/decoder_engine.h"
#include "support/file_bytes.h"
#include "support/test_home.h"

namespace fw::videodecoder::test {

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    return fw::test::ReadFileData(path);
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A failed ffmpeg run is recorded as a non-fatal test failure and the fixture comes back with an
// empty reference, so a caller that indexes the frames must check for that first.
Fixture MakeFixture(const std::string& name, int width, int height, int frames, const std::string& encoder_args,
                    bool is_422) {
    const auto folder = fw::test::ProcessHome().MakeFolder("fixture-" + name);
    Fixture fixture;
    fixture.stream = folder / (name + ".m2v");
    fixture.width = width;
    fixture.height = height;
    fixture.is_422 = is_422;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string pixel_format = is_422 ? "yuv422p" : "yuv420p";
    const std::string encode = "ffmpeg -nostdin -y -v error -f lavfi -i \"testsrc2=size=" + size +
                               ":rate=25,noise=alls=12:allf=t\" -frames:v " + std::to_string(frames) +
                               " -pix_fmt " + pixel_format + " " + encoder_args + " -f mpeg2video \"" +
                               fixture.stream.string() + "\"";
    if (std::system(encode.c_str()) != 0) {
        ADD_FAILURE() << "ffmpeg could not encode: " << encode;
        return fixture;
    }
    const auto reference = folder / "reference.yuv";
    // Passthrough keeps ffmpeg from duplicating or dropping frames to fit a constant rate, which
    // would shift the reference against the engine's output.
    const std::string decode = "ffmpeg -nostdin -y -v error -f mpegvideo -i \"" + fixture.stream.string() +
                               "\" -fps_mode passthrough -f rawvideo -pix_fmt " + pixel_format + " \"" + reference.string() + "\"";
    if (std::system(decode.c_str()) != 0) {
        ADD_FAILURE() << "ffmpeg could not decode: " << decode;
        return fixture;
    }
    const std::vector<uint8_t> planes = ReadFile(reference);
    const size_t luma = static_cast<size_t>(width) * height;
    // Two chroma planes add a full luma size in 4:2:2 and half of it in 4:2:0: 720x576 gives
    // 829440 or 622080 bytes.
    const size_t frame_bytes = luma + (is_422 ? luma : luma / 2);
    // Only whole frames are taken; a shorter tail is left out.
    for (size_t at = 0; at + frame_bytes <= planes.size(); at += frame_bytes) {
        fixture.reference.emplace_back(planes.begin() + static_cast<long>(at),
                                       planes.begin() + static_cast<long>(at + frame_bytes));
    }
    return fixture;
}

EngineRun DecodeWithEngine(const std::vector<uint8_t>& stream, int width, int height, int output_format,
                           int frame_mode, int quality) {
    EngineRun run;
    auto engine = DecoderEngine::Create();
    if (!engine) {
        ADD_FAILURE() << "no engine";
        return run;
    }
    // The format carries a flag at 256 and above, and its low byte is the format proper; with the
    // flag the bitmap has half the rows.
    engine->SetOutputFormat(output_format >= 256, output_format & 0xFF);
    const int32_t stride = DecoderEngine::DefaultStride(output_format, width);
    const int rows = output_format >= 256 ? height / 2 : height;
    std::vector<uint8_t> bitmap(static_cast<size_t>(stride) * rows);
    const auto units = SplitCodedPictures(stream);
    // Runs one step past the last picture, and that extra step is the flush.
    for (size_t i = 0; i <= units.size(); ++i) {
        int32_t consumed = 0;
        bool ok;
        if (i == units.size()) {
            ok = engine->Decode(kind::kFlush, nullptr, 0, bitmap.data(), frame_mode, quality, consumed);
        } else {
            ok = engine->Decode(i == 0 ? kind::kStartWithPicture : kind::kNextPicture, units[i].data(),
                                static_cast<int32_t>(units[i].size()), bitmap.data(), frame_mode, quality, consumed);
        }
        if (!ok) {
            // A failed call adds no frame, so later frames move down by one index. A failure of
            // the first call is counted too, though its success stores nothing.
            ++run.failures;
        } else if (i > 0) {
            run.frames.push_back(bitmap);
        }
    }
    return run;
}

std::vector<uint8_t> PlanarFromYuy2(const std::vector<uint8_t>& yuy2, int width, int height, bool is_422,
                                    bool field_chroma) {
    const int chroma_height = is_422 ? height : height / 2;
    const int chroma_width = width / 2;
    const size_t luma = static_cast<size_t>(width) * height;
    std::vector<uint8_t> planar(luma + 2 * static_cast<size_t>(chroma_width) * chroma_height);
    uint8_t* y = planar.data();
    uint8_t* cb = y + luma;
    uint8_t* cr = cb + static_cast<size_t>(chroma_width) * chroma_height;
    for (size_t i = 0; i < luma; ++i) {
        y[i] = yuy2[2 * i];
    }
    for (int row = 0; row < chroma_height; ++row) {
        // In 4:2:0 each chroma row appears on two bitmap rows and one is read back. Field-wise
        // repetition pairs rows 0 and 2, 1 and 3, so rows 0, 1, 4, 5 are read: chroma row 3 comes
        // from 1 * 4 + 1 = 5, against 6 without it.
        const int source_row = is_422 ? row : field_chroma ? (row / 2) * 4 + (row & 1) : 2 * row;
        const uint8_t* line = yuy2.data() + static_cast<size_t>(source_row) * width * 2;
        for (int j = 0; j < chroma_width; ++j) {
            // Four bytes hold two pixels as Y, Cb, Y, Cr.
            cb[static_cast<size_t>(row) * chroma_width + j] = line[4 * j + 1];
            cr[static_cast<size_t>(row) * chroma_width + j] = line[4 * j + 3];
        }
    }
    return planar;
}

}  // namespace fw::videodecoder::test
