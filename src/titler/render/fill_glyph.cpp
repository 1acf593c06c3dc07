/*
 * Makes the dither noise for colour ramps and turns scrambled picture files into data a picture
 * reader can take. ReadablePicture tests the name with IsContentPicture, unscrambles through
 * ReadPictureBytes and writes the result to a temporary file, which its destructor deletes. The
 * noise table is built on first use and then shared by later calls.
 */
#include "titler/render/fill_glyph.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/text/char_class.h"

namespace fw::titler {

namespace {

const std::vector<std::int16_t>& NoiseTable() {
    static const std::vector<std::int16_t> table = [] {
        std::vector<std::int16_t> values;
        values.reserve(kRampNoiseCount);
        // Each value is the sum of the three before it, wrapping at 32 bits: 5, 5, 10, 20, 35 and
        // so on. The first 50 are dropped, and bits 8 to 23 of the others are kept.
        std::uint32_t p = 0, q = 0, r = 5;
        for (int step = 0; int(values.size()) < kRampNoiseCount; ++step) {
            const std::uint32_t t = p + q + r;
            r = p, p = q, q = t;
            if (step >= 50)
                values.push_back(static_cast<std::int16_t>(static_cast<std::int32_t>(t) >> 8));
        }
        return values;
    }();
    return table;
}

std::uint32_t SwapHalves(std::uint32_t w) { return ((w & 0x00FF00FFu) << 8) | ((w >> 8) & 0x00FF00FFu); }

template <class Change>
void EachWord(std::vector<std::uint8_t>& bytes, Change change) {
    // Words are put together byte by byte, so the result does not depend on the machine's byte
    // order.
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        std::uint32_t w = bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | std::uint32_t(bytes[i + 3]) << 24;
        w = change(w);
        for (int k = 0; k < 4; ++k)
            bytes[i + k] = std::uint8_t(w >> (8 * k));
    }
}

}  // namespace

const std::int16_t* RampNoiseBegin() { return NoiseTable().data(); }
const std::int16_t* RampNoiseEnd() { return NoiseTable().data() + NoiseTable().size(); }

void UnscrambleContentPicture(std::vector<std::uint8_t>& bytes) {
    // For example 0x11223344 is swapped to 0x22114433 and masked to 0x782DD2D2. Scrambling has to
    // take the two steps in the opposite order.
    EachWord(bytes, [](std::uint32_t w) { return SwapHalves(w) ^ kContentPictureMask; });
}

void ScrambleContentPicture(std::vector<std::uint8_t>& bytes) {
    EachWord(bytes, [](std::uint32_t w) { return SwapHalves(w ^ kContentPictureMask); });
}

bool IsContentPicture(const std::string& path, std::string* plain_extension) {
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    const std::string extension = text::ToLower(path.substr(dot));
    if (extension != ".xga" && extension != ".xpg")
        return false;
    if (plain_extension)
        *plain_extension = extension == ".xga" ? ".tga" : ".jpg";
    return true;
}

bool ReadPictureBytes(const std::string& path, std::vector<std::uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
        return false;
    if (IsContentPicture(path))
        UnscrambleContentPicture(*bytes);
    return true;
}

ReadablePicture::ReadablePicture(const std::string& path) : _path(path) {
    std::string extension;
    if (!IsContentPicture(path, &extension))
        return;
    // Stays empty until the temporary file is complete, so that every early return below reports
    // failure.
    _path.clear();
    std::vector<std::uint8_t> bytes;
    if (!ReadPictureBytes(path, &bytes))
        return;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error)
        return;
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path file =
        folder / ("fw-picture-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + extension);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out)
        return;
    // Noted before the writing, so that the destructor also removes a file cut short.
    _made = file.string();
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes the last bytes, and a failed flush shows only in the test after it.
    out.close();
    if (out)
        _path = _made;
}

ReadablePicture::~ReadablePicture() {
    if (!_made.empty()) {
        std::error_code error;
        std::filesystem::remove(_made, error);
    }
}

}  // namespace fw::titler
