#pragma once

// The DV frames of a camcorder's isochronous stream (IEC 61883-2): each packet carries whole DIF
// blocks of 80 bytes (six for a full packet of DV at 25 Mbit/s, none for an empty one). A frame starts
// with the header block of DIF sequence 0, whose DSF bit tells 525 lines (ten sequences, 120000
// bytes) from 625 (twelve, 144000), and the source pack of its VAUX blocks how many such channels
// it holds (two at 50 Mbit/s, four at 100, each starting with its own header block); every block names its place in the frame by its section type,
// sequence and block number. A frame is handed on when all its blocks arrived each in its place; one
// with a lost packet or a block out of place is dropped whole and counted.

#include <cstdint>
#include <functional>
#include <vector>

namespace fw::firewire {

inline constexpr size_t kDifBlockBytes = 80;
inline constexpr size_t kNtscDvFrameBytes = 120000;
inline constexpr size_t kPalDvFrameBytes = 144000;

class DvFrameAssembler {
public:
    using FrameSink = std::function<void(const uint8_t* frame, size_t size)>;
    explicit DvFrameAssembler(FrameSink sink) : _sink(std::move(sink)) {}

    // One packet's payload; `dropped` counts the packets the bus lost before it.
    void AddPacket(const uint8_t* data, size_t size, unsigned dropped);

    uint64_t FramesDelivered() const { return _delivered; }
    uint64_t FramesDropped() const { return _dropped; }

private:
    void AddBlock(const uint8_t* block);
    void Abandon();

    FrameSink _sink;
    std::vector<uint8_t> _frame;
    size_t _expected_bytes = 0;  // 0: waiting for a frame's start
    size_t _channel_bytes = 0;   // the bytes of one channel's sequences, by the line system
    bool _damaged = false;
    uint64_t _delivered = 0;
    uint64_t _dropped = 0;
};

// Where a DIF block lies in its frame (in blocks), from its ID; -1 for a block that names no place.
long DifBlockIndex(const uint8_t* block, bool pal);

}  // namespace fw::firewire
