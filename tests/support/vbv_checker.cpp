/*
 * Replays how a decoder's buffer fills at the stream's bit rate and empties picture by picture. A
 * first pass over the start codes collects the header values and where each picture unit begins;
 * the distances between those starts give the picture sizes, which a second pass removes from the
 * buffer one frame period apart.
 */
#include "support/vbv_checker.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fw::test {
namespace {

// Indexed by the header's 4-bit frame rate code; codes left at 0 make the walk end unparsed.
constexpr double kFrameRates[16] = {0, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60};

// Reads three bytes from `i`, so the caller keeps `i + 2` inside the stream.
bool StartCodeAt(const std::vector<uint8_t>& s, size_t i) { return s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1; }

}  // namespace

std::string VbvWalk::Describe() const {
    std::ostringstream out;
    out << "rate " << bit_rate << " buffer " << buffer_bits << " pictures " << pictures << " start " << start_fullness
        << " final " << final_fullness << " lowest " << lowest << " highest " << highest << " underflows "
        << underflows << " overflows " << overflows;
    return out.str();
}

VbvWalk WalkVbv(const std::vector<uint8_t>& s) {
    VbvWalk walk;
    // Picture units: each begins at the first sequence, GOP or picture start code before a picture.
    std::vector<size_t> unit_starts;
    int first_vbv_delay = -1;
    size_t unit_start = SIZE_MAX;
    for (size_t i = 0; i + 8 < s.size(); ++i) {
        if (!StartCodeAt(s, i)) continue;
        const uint8_t code = s[i + 3];
        if ((code == 0xB3 || code == 0xB8) && unit_start == SIZE_MAX) unit_start = i;
        // A rate of 0 means no header has been read yet; repeated sequence headers only mark unit
        // starts.
        if (code == 0xB3 && walk.bit_rate == 0) {
            const uint8_t* h = &s[i + 4];
            walk.frame_rate = kFrameRates[h[3] & 15];
            walk.bit_rate = int64_t((h[4] << 10) | (h[5] << 2) | (h[6] >> 6));
            walk.buffer_bits = int64_t(((h[6] & 0x1F) << 5) | (h[7] >> 3));
        }
        if (code == 0xB5 && (s[i + 4] >> 4) == 1 && walk.bit_rate != 0 && unit_starts.empty()) {
            // Sequence extension: 12 more bits of rate and 8 of buffer size.
            const uint8_t* e = &s[i + 4];
            const int64_t rate_ext = ((e[2] & 0x1F) << 7) | (e[3] >> 1);
            const int64_t vbv_ext = e[4];
            // The extension holds the high bits, above the header's 18 for the rate and 10 for the
            // buffer, so they are merged before scaling to bits.
            walk.bit_rate |= rate_ext << 18;
            walk.buffer_bits |= vbv_ext << 10;
        }
        if (code == 0x00) {
            if (first_vbv_delay < 0) first_vbv_delay = ((s[i + 5] & 7) << 13) | (s[i + 6] << 5) | (s[i + 7] >> 3);
            unit_starts.push_back(unit_start == SIZE_MAX ? i : unit_start);
            // Headers after this picture open the next unit, so their bits count towards the next
            // picture.
            unit_start = SIZE_MAX;
        }
        if (code == 0xB7) break;
    }
    // On this return the rate and buffer size are still in coded units, not bits.
    if (walk.bit_rate == 0 || unit_starts.empty() || walk.frame_rate == 0) return walk;
    walk.parsed = true;
    walk.bit_rate *= 400;
    walk.buffer_bits *= 16384;
    size_t end = s.size();
    for (size_t i = unit_starts.back(); i + 3 < s.size(); ++i) {
        if (StartCodeAt(s, i) && s[i + 3] == 0xB7) {
            end = i;
            break;
        }
    }
    for (size_t k = 0; k < unit_starts.size(); ++k) {
        const size_t next = k + 1 < unit_starts.size() ? unit_starts[k + 1] : end;
        walk.picture_bits.push_back(int64_t(next - unit_starts[k]) * 8);
    }
    walk.pictures = int(walk.picture_bits.size());
    walk.constant_rate = first_vbv_delay != 0xFFFF;
    const double per_frame = double(walk.bit_rate) / walk.frame_rate;
    // vbv_delay is the time the buffer fills before the first removal: 18000 ticks at 6,000,000
    // bit/s give 1,200,000 bits. With a variable rate it starts full.
    double fullness = walk.constant_rate ? double(first_vbv_delay) * double(walk.bit_rate) / 90000.0
                                         : double(walk.buffer_bits);
    walk.start_fullness = int64_t(fullness);
    walk.lowest = walk.highest = walk.start_fullness;
    for (const int64_t bits : walk.picture_bits) {
        walk.lowest = std::min(walk.lowest, int64_t(fullness));
        walk.highest = std::max(walk.highest, int64_t(fullness));
        // A rounding margin of a byte: vbv_delay is in 90 kHz ticks.
        if (fullness + 8 < double(bits)) ++walk.underflows;
        // At 6,000,000 bit/s and 25 frames/s, 1,200,000 bits less a 400,000-bit picture plus
        // 240,000 arriving leave 1,040,000.
        fullness = fullness - double(bits) + per_frame;
        if (fullness > double(walk.buffer_bits) + 8) {
            // With a variable rate delivery pauses at a full buffer, so the excess is dropped
            // without being counted.
            if (walk.constant_rate) ++walk.overflows;
            fullness = double(walk.buffer_bits);
        }
    }
    walk.final_fullness = int64_t(fullness);
    return walk;
}

VbvWalk WalkVbvFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty and gives an unparsed walk.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return WalkVbv(bytes);
}

}  // namespace fw::test
