/*
 * Writes a bin file of generated stereo samples with a cue sheet beside it, and reads ranges of
 * sectors back from that bin. One running sector total supplies each track's start, both in the
 * returned list and in the cue sheet, so the two agree. The cue names the bin without its folder,
 * so the pair must stay together.
 */
#include "support/cd_image.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <stdexcept>

namespace fw::test {
namespace {

constexpr int kSectorBytes = 2352;
constexpr int kSectorFrames = 588;

// Minutes, seconds and seventy-fifths of a second, as a cue sheet states a position: sector 4580
// gives 01:01:05.
std::string Msf(int32_t lba) {
    char text[16];
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d", int(lba / 75 / 60), int(lba / 75 % 60), int(lba % 75));
    return text;
}

}  // namespace

CdImage MakeCdImage(const std::string& folder, const std::vector<int32_t>& track_sectors) {
    CdImage image;
    image.bin = folder + "/disc.bin";
    image.cue = folder + "/disc.cue";
    std::ofstream bin(image.bin, std::ios::binary);
    std::ofstream cue(image.cue);
    cue << "FILE \"disc.bin\" BINARY\n";
    // Runs on across the tracks, so neither ramp starts again where a track does.
    int64_t frame = 0;
    for (size_t t = 0; t < track_sectors.size(); ++t) {
        image.track_lbas.push_back(image.sectors);
        char line[64];
        std::snprintf(line, sizeof(line), "  TRACK %02d AUDIO\n    INDEX 01 %s\n", int(t + 1), Msf(image.sectors).c_str());
        cue << line;
        const double pitch = 220.0 * (t + 1);
        std::vector<char> sector(kSectorBytes);
        for (int32_t s = 0; s < track_sectors[t]; ++s) {
            for (int i = 0; i < kSectorFrames; ++i, ++frame) {
                const double tone = 12000 * std::sin(2 * std::numbers::pi * pitch * double(frame) / 44100);
                // The sum peaks near 12000 + 4095 = 16095, well inside 16 bits.
                const auto left = int16_t(tone + double(frame % 4096));
                const auto right = int16_t(-tone + double(frame % 1000));
                sector[size_t(i) * 4 + 0] = char(left & 0xFF);
                sector[size_t(i) * 4 + 1] = char((left >> 8) & 0xFF);
                sector[size_t(i) * 4 + 2] = char(right & 0xFF);
                sector[size_t(i) * 4 + 3] = char((right >> 8) & 0xFF);
            }
            bin.write(sector.data(), kSectorBytes);
        }
        image.sectors += track_sectors[t];
    }
    if (!bin || !cue)
        throw std::runtime_error("can't write the CD image in " + folder);
    return image;
}

std::vector<uint8_t> CdImageBytes(const CdImage& image, int32_t lba, int32_t count) {
    std::ifstream bin(image.bin, std::ios::binary);
    bin.seekg(std::streamoff(lba) * kSectorBytes);
    std::vector<uint8_t> bytes(size_t(count) * kSectorBytes);
    bin.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    // A range that runs past the end of the file gives fewer bytes than asked for.
    bytes.resize(size_t(bin.gcount()));
    return bytes;
}

}  // namespace fw::test
