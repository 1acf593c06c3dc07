#include "capture/devices/dv_firewire/dv_assembler.h"

namespace fw::firewire {
namespace {

constexpr long kBlocksPerSequence = 150;

enum Section : uint8_t { kHeader = 0, kSubcode = 1, kVaux = 2, kAudio = 3, kVideo = 4 };

}  // namespace

// A sequence is the header, two subcode and three VAUX blocks, then nine runs of one audio block
// and fifteen video blocks.
long DifBlockIndex(const uint8_t* block, bool pal) {
    const uint8_t section = block[0] >> 5;
    const long sequence = block[1] >> 4;
    const long number = block[2];
    if (sequence >= (pal ? 12 : 10))
        return -1;
    long place = -1;
    switch (section) {
        case kHeader:
            place = number == 0 ? 0 : -1;
            break;
        case kSubcode:
            place = number < 2 ? 1 + number : -1;
            break;
        case kVaux:
            place = number < 3 ? 3 + number : -1;
            break;
        case kAudio:
            place = number < 9 ? 6 + number * 16 : -1;
            break;
        case kVideo:
            place = number < 135 ? 6 + (number / 15) * 16 + 1 + number % 15 : -1;
            break;
        default:
            break;
    }
    return place < 0 ? -1 : sequence * kBlocksPerSequence + place;
}

void DvFrameAssembler::Abandon() {
    if (_expected_bytes != 0)
        ++_dropped;
    _expected_bytes = 0;
    _frame.clear();
    _damaged = false;
}

void DvFrameAssembler::AddPacket(const uint8_t* data, size_t size, unsigned dropped) {
    if (dropped > 0 && _expected_bytes != 0)
        _damaged = true;
    for (size_t at = 0; at + kDifBlockBytes <= size; at += kDifBlockBytes)
        AddBlock(data + at);
}

void DvFrameAssembler::AddBlock(const uint8_t* block) {
    const bool frame_start = (block[0] >> 5) == kHeader && (block[1] >> 4) == 0;
    if (frame_start) {
        Abandon();
        const bool pal = (block[3] & 0x80) != 0;
        _expected_bytes = pal ? kPalDvFrameBytes : kNtscDvFrameBytes;
        _frame.reserve(_expected_bytes);
    }
    if (_expected_bytes == 0)
        return;  // the middle of a frame whose start was missed
    const long place = DifBlockIndex(block, _expected_bytes == kPalDvFrameBytes);
    if (place != long(_frame.size() / kDifBlockBytes))
        _damaged = true;
    _frame.insert(_frame.end(), block, block + kDifBlockBytes);
    if (_frame.size() < _expected_bytes)
        return;
    if (_damaged) {
        Abandon();
        return;
    }
    ++_delivered;
    _sink(_frame.data(), _frame.size());
    _expected_bytes = 0;
    _frame.clear();
}

}  // namespace fw::firewire
