#include "filters/mpeg/mux/scan_tracker.h"

#include <algorithm>

#include "filters/mpeg/mux/mux_output_buffer.h"

namespace fw::mpeg {

namespace {

constexpr int64_t kFiveSeconds = 450000;
constexpr int64_t kTenSeconds = 900000;
constexpr uint8_t kScanMarker[6] = {0, 0, 1, 0xB2, 0x10, 0x0E};

// Keeps the two lowest decimal digits: 47 gives 0x47 and 123 gives 0x23.
uint8_t Bcd(uint64_t value) { return uint8_t((value / 10 % 10) << 4 | value % 10); }

}  // namespace

std::array<uint8_t, 3> ScanAddress(uint64_t position) {
    // A second has 75 sectors and a minute 4500: sector 4576 is minute 1, second 1, sector 1,
    // written 01 81 81.
    const uint64_t sector = position / kSvcdSectorSize;
    return {Bcd(sector / 4500), uint8_t(0x80 | Bcd(sector / 75 % 60)), uint8_t(0x80 | Bcd(sector % 75))};
}

void ScanOffsetTracker::Reset() {
    _entries.clear();
    _has_reference = false;
    _reference = 0;
}

void ScanOffsetTracker::AddIFrame(uint64_t bit_position, int64_t pts) {
    Entry entry;
    entry.position = bit_position / 8;
    entry.pts = pts;
    if (!_entries.empty()) {
        Entry& previous = _entries.back();
        if (previous.offsets[kNext] == kUnset)
            previous.offsets[kNext] = int64_t(entry.position);
        entry.offsets[kPrevious] = int64_t(previous.position);
    }
    bool found = false;
    uint64_t candidate = 0;
    for (Entry& older : _entries) {
        // PTS runs at 90 kHz. An older picture's forward neighbour is the first one at least five
        // seconds after it; the newest picture from five to just under ten seconds back becomes
        // the new one's backward neighbour.
        if (older.pts > pts - kFiveSeconds)
            continue;
        if (older.offsets[kForward] == kUnset)
            older.offsets[kForward] = int64_t(entry.position);
        if (older.pts > pts - kTenSeconds) {
            candidate = older.position;
            found = true;
        }
    }
    if (!_has_reference) {
        // The very first entry is the reference until a better one is found.
        _reference = _entries.empty() ? entry.position : _entries.front().position;
        _has_reference = true;
    }
    // With no picture in that window the earlier reference stays in force.
    if (found)
        _reference = candidate;
    if (entry.offsets[kBackward] == kUnset)
        entry.offsets[kBackward] = int64_t(_reference);
    _entries.push_back(entry);
}

size_t ScanOffsetTracker::Patch(MuxOutputBuffer& buffer, bool final) {
    if (final && !_entries.empty()) {
        const int64_t last = int64_t(_entries.back().position);
        for (Entry& entry : _entries) {
            // No later picture can come now, so the last one stands in as the forward neighbour.
            if (entry.offsets[kForward] == kUnset)
                entry.offsets[kForward] = last;
            if (entry.offsets[kNext] == kUnset)
                entry.offsets[kNext] = kNone;
        }
    }
    const uint64_t begin = buffer.PendingPosition();
    const uint64_t end = begin + buffer.PendingBytes();
    while (!_entries.empty() && _entries.front().offsets[kForward] != kUnset &&
           _entries.front().offsets[kNext] != kUnset) {
        const Entry& entry = _entries.front();
        if (entry.position >= end)
            break;
        if (entry.position >= begin) {
            const uint8_t* data = buffer.Pending();
            for (uint64_t at = entry.position - begin; at + sizeof(kScanMarker) + 12 <= end - begin; ++at) {
                if (std::equal(kScanMarker, kScanMarker + sizeof(kScanMarker), data + at)) {
                    uint8_t* target = buffer.At(begin + at + sizeof(kScanMarker));
                    // A block that a pack or packet header cuts in two is left as it is: writing
                    // across would break the header.
                    const uint8_t* block = data + at + sizeof(kScanMarker);
                    bool cut = false;
                    for (int k = 0; k + 2 < 12; ++k)
                        cut |= block[k] == 0 && block[k + 1] == 0 && block[k + 2] == 1;
                    if (cut)
                        break;
                    for (int k = 0; k < 4; ++k) {
                        const int64_t offset = entry.offsets[size_t(k)];
                        const std::array<uint8_t, 3> bytes =
                            offset < 0 ? std::array<uint8_t, 3>{0xFF, 0xFF, 0xFF} : ScanAddress(uint64_t(offset));
                        std::copy(bytes.begin(), bytes.end(), target + 3 * k);
                    }
                    break;
                }
            }
        }
        _entries.pop_front();
    }
    if (_entries.empty())
        return buffer.PendingBytes();
    // Bytes before the first unfinished picture may leave: with 1000 to 9000 pending and that
    // picture at 5000, the result is 4000.
    const uint64_t held = _entries.front().position;
    return held <= begin ? 0 : size_t(std::min(held, end) - begin);
}

}  // namespace fw::mpeg
