#pragma once

// SVCD scan information: each I picture carries, in a user-data block after its picture header,
// the sector addresses of its neighbouring I pictures. The tracker collects every I picture's output
// position as the video stream writes it and patches the addresses in before the bytes leave,
// holding back the bytes whose addresses are not known yet.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace fw::mpeg {

class MuxOutputBuffer;

inline constexpr uint32_t kSvcdSectorSize = 2324;

// The 3-byte address of the sector that holds byte `position`: BCD minutes, 0x80 | BCD seconds,
// 0x80 | BCD sector in the second.
std::array<uint8_t, 3> ScanAddress(uint64_t position);

class ScanOffsetTracker {
public:
    void Reset();
    // An I picture whose PES payload starts at output bit `bit_position`.
    void AddIFrame(uint64_t bit_position, int64_t pts);
    // Patches what it can into the pending bytes of `buffer` (with `final` all remaining offsets
    // are settled); the number of pending bytes that may be delivered. The caller holds the
    // buffer's lock.
    size_t Patch(MuxOutputBuffer& buffer, bool final);
    size_t Entries() const { return _entries.size(); }

private:
    static constexpr int64_t kUnset = -1;  // not known yet
    static constexpr int64_t kNone = -2;   // known: there is none (written FF FF FF)
    struct Entry {
        uint64_t position;
        int64_t pts;
        // Output positions of the previous, next, backward and forward I pictures.
        std::array<int64_t, 4> offsets{kUnset, kUnset, kUnset, kUnset};
    };
    enum { kPrevious, kNext, kBackward, kForward };

    std::deque<Entry> _entries;
    bool _has_reference = false;
    uint64_t _reference = 0;  // position of the last backward reference
};

}  // namespace fw::mpeg
