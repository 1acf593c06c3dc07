/*
 * Puts DV frames together from the DIF blocks that arrive in bus packets and passes the complete,
 * undamaged ones to the sink. AddPacket cuts a packet into blocks, and AddBlock finds the frame's
 * start, checks each block's place with DifBlockIndex and collects the bytes. A nonzero
 * _expected_bytes means that a frame is in progress; until a start is seen, blocks are ignored.
 */
#include "capture/devices/dv_firewire/dv_assembler.h"

#include "platform/multimedia/dv_kind.h"

namespace fw::firewire {
namespace {

// One header, two subcode and three VAUX blocks make 6, and nine runs of 16 make 144, together
// 150.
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
            // Video block 17 is the third of the second run: 6 + 16 + 1 + 2 gives place 25. In
            // sequence 2 its index is 2 * 150 + 25, or 325.
            place = number < 135 ? 6 + (number / 15) * 16 + 1 + number % 15 : -1;
            break;
        default:
            break;
    }
    return place < 0 ? -1 : sequence * kBlocksPerSequence + place;
}

void DvFrameAssembler::Abandon() {
    // A drop is counted only if a frame was in progress, so calling this at the start of a frame
    // after a complete one adds nothing.
    if (_expected_bytes != 0)
        ++_dropped;
    _expected_bytes = 0;
    _frame.clear();
    _damaged = false;
}

void DvFrameAssembler::AddPacket(const uint8_t* data, size_t size, unsigned dropped) {
    // Packets lost between frames harm nothing. If the lost ones held the end of this frame, the
    // next start abandons it and clears the mark.
    if (dropped > 0 && _expected_bytes != 0)
        _damaged = true;
    for (size_t at = 0; at + kDifBlockBytes <= size; at += kDifBlockBytes)
        AddBlock(data + at);
}

void DvFrameAssembler::AddBlock(const uint8_t* block) {
    const bool sequence_start = (block[0] >> 5) == kHeader && (block[1] >> 4) == 0;
    // At 50 and 100 Mbit/s the frame's next channel starts with a header block of sequence 0 too.
    const bool next_channel = sequence_start && _expected_bytes > _channel_bytes && !_frame.empty() &&
                              _frame.size() % _channel_bytes == 0;
    if (sequence_start && !next_channel) {
        Abandon();
        const bool pal = (block[3] & 0x80) != 0;
        _channel_bytes = pal ? kPalDvFrameBytes : kNtscDvFrameBytes;
        _expected_bytes = _channel_bytes;
        _frame.reserve(_expected_bytes);
    }
    if (_expected_bytes == 0)
        return;  // the middle of a frame whose start was missed
    const size_t channel_start = _frame.size() / _channel_bytes * _channel_bytes;
    const long place = DifBlockIndex(block, _channel_bytes == kPalDvFrameBytes);
    // A block out of place, or one without a valid place, marks the frame but is still stored, so
    // the byte count goes on and the frame is dropped when it is full.
    if (place != long((_frame.size() - channel_start) / kDifBlockBytes))
        _damaged = true;
    _frame.insert(_frame.end(), block, block + kDifBlockBytes);
    // With six blocks the header, subcode and VAUX blocks are in, enough to tell the number of
    // channels. Two channels double the expected size.
    if (_frame.size() == 6 * kDifBlockBytes)
        _expected_bytes = _channel_bytes * DvChannelsOfFrame(_frame.data(), _frame.size());
    if (_frame.size() < _expected_bytes)
        return;
    if (_damaged) {
        Abandon();
        return;
    }
    ++_delivered;
    // The sink must use or copy the bytes during the call, because the buffer is cleared right
    // after it and filled again by the next frame.
    _sink(_frame.data(), _frame.size());
    _expected_bytes = 0;
    _frame.clear();
}

}  // namespace fw::firewire
