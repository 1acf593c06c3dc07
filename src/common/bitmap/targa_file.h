#pragma once

// Targa pictures as writers make them: colour-mapped, true-colour and grey, raw or run-length, at
// 8, 15, 16, 24 and 32 bits, rows from the top or the bottom, with or without the version 2 footer.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fw {

struct TargaImage {
    int width = 0;
    int height = 0;
    // Straight (not premultiplied) 0xAARRGGBB, row after row from the top.
    std::vector<std::uint32_t> pixels;
    // The picture carries alpha that means something; without it every pixel is opaque.
    bool has_alpha = false;
};

// Larger pictures are refused from their header alone.
inline constexpr std::uint64_t kMaxTargaPixels = std::uint64_t{1} << 28;

// Whether the data may be a Targa picture at all: its footer names it, or its header describes one.
bool LooksLikeTarga(std::span<const std::uint8_t> data);
// The picture's size from its header; false when the header describes no picture this reader takes.
bool ReadTargaSize(std::span<const std::uint8_t> data, int* width, int* height, bool* has_alpha);
// False, with `why` saying what is wrong, for data that are short, damaged or of a kind no writer
// makes (the Huffman-coded types among them).
bool DecodeTargaImage(std::span<const std::uint8_t> data, TargaImage* image, std::string* why = nullptr);

}  // namespace fw
