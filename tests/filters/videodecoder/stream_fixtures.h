#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/psnr.h"

namespace fw::videodecoder::test {

// A stream made by ffmpeg at test time, and ffmpeg's own planar decode of it.
struct Fixture {
    std::filesystem::path stream;
    int width = 0;
    int height = 0;
    bool is_422 = false;
    std::vector<std::vector<uint8_t>> reference;  // planar frames: Y, Cb, Cr
};

// Encodes `frames` frames of a moving, noisy test picture with the given encoder arguments
// ("-c:v mpeg2video ...") and decodes them again with ffmpeg as the judge.
Fixture MakeFixture(const std::string& name, int width, int height, int frames, const std::string& encoder_args,
                    bool is_422 = false);

std::vector<uint8_t> ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// The frames that the engine delivers for a whole stream, one per call after the first: a start
// with the first picture, one call per further picture, then a flush. The bitmap is kept from
// call to call, at the default stride of `output_format`.
struct EngineRun {
    std::vector<std::vector<uint8_t>> frames;
    int failures = 0;
};
EngineRun DecodeWithEngine(const std::vector<uint8_t>& stream, int width, int height, int output_format = 6,
                           int frame_mode = 3, int quality = 2);

// Planar Y, Cb, Cr of a YUY2 frame; `field_chroma` undoes the field-wise chroma repetition.
std::vector<uint8_t> PlanarFromYuy2(const std::vector<uint8_t>& yuy2, int width, int height, bool is_422,
                                    bool field_chroma);

using fw::test::Psnr;

}  // namespace fw::videodecoder::test
