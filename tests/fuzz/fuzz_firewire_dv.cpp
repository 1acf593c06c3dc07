// Feeds arbitrary bytes to what reads a DV camcorder on the FireWire bus: the frame assembler takes
// them as the payloads of isochronous packets, and every frame it hands on goes to the readers that
// the capture's scene detection applies to a frame (time code, recording time, brightness
// thumbnail); the same bytes are also read as AV/C response frames of the tape subunit. The first
// byte chooses the packets' sizes, whether the bus lost a packet or cut one short (once, inside the
// first frame, so that the next can be whole), whether each block's place is rewritten to the one it
// fills, so that small inputs make whole frames, and whether the bus carries enough for two frames
// of four channels rather than of one. A damaged stream must give whole frames of
// exactly their size (one, two or four channels of 525 or 625 lines) or none, and never a read
// outside what was sent.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/devices/dv_firewire/avc_tape.h"
#include "capture/devices/dv_firewire/dv_assembler.h"
#include "filters/video/dv_frame_info.h"

namespace {

using namespace fw::firewire;

constexpr size_t kBlocksPerSequence = 150;

// The DIF block ID of block `index` of a frame: section, sequence and number as a camcorder sends them.
void WritePlace(uint8_t* block, size_t index, bool pal) {
    const size_t sequence = index / kBlocksPerSequence, place = index % kBlocksPerSequence;
    uint8_t section = 0, number = 0;
    if (place == 0) {
        section = 0;
    } else if (place < 3) {
        section = 1, number = uint8_t(place - 1);
    } else if (place < 6) {
        section = 2, number = uint8_t(place - 3);
    } else if ((place - 6) % 16 == 0) {
        section = 3, number = uint8_t((place - 6) / 16);
    } else {
        section = 4, number = uint8_t((place - 6) / 16 * 15 + (place - 6) % 16 - 1);
    }
    block[0] = uint8_t(section << 5 | (block[0] & 0x1F));
    block[1] = uint8_t(sequence << 4 | (block[1] & 0x0F));
    block[2] = number;
    if (place == 0 && sequence == 0)
        block[3] = uint8_t(pal ? block[3] | 0x80 : block[3] & 0x7F);
}

// A frame of 25, 50 or 100 Mbit/s: one, two or four channels.
bool WholeFrameSize(size_t size) {
    for (size_t channels : {1, 2, 4})
        if (size == channels * kPalDvFrameBytes || size == channels * kNtscDvFrameBytes)
            return true;
    return false;
}

void ReadFrame(const uint8_t* frame, size_t size) {
    if (!WholeFrameSize(size))
        __builtin_trap();
    // The readers see exactly the frame's bytes.
    std::vector<uint8_t> exact(frame, frame + size);
    fw::video::ReadTimeCode(exact.data(), exact.size());
    fw::video::ReadRecordingTime(exact.data(), exact.size());
    const bool tall = size % kPalDvFrameBytes == 0;
    std::vector<uint8_t> cells(size_t(fw::video::kThumbnailColumns) * (tall ? 18 : 15));
    fw::video::DcThumbnail(exact.data(), exact.size(), tall, cells.data());
}

void ReadResponses(const uint8_t* data, size_t size) {
    for (size_t length = 0; length <= size && length <= 16; ++length) {
        const AvcFrame response(data, data + length);
        TransportModeOf(response);
        TimecodeOf(response);
        for (uint8_t type : {kAvcControl, kAvcStatus})
            Succeeded(response, type);
        const std::vector<uint32_t> quadlets = ToQuadlets(response);
        if (FromQuadlets(quadlets.data(), quadlets.size()).size() != (length + 3) / 4 * 4)
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t choice = data[0];
    ++data;
    --size;
    ReadResponses(data, size);

    const size_t blocks_per_packet = 1 + choice % 6;  // full packets carry six blocks
    const bool cut_short = choice & 0x10;
    const bool placed = choice & 0x40;
    const bool lost = choice & 0x80;
    const bool pal = choice & 0x20;
    const size_t channels = choice & 0x08 ? 4 : 1;
    DvFrameAssembler assembler(ReadFrame);
    // The input's blocks again and again, for two frames' worth and the next one's header: a short
    // input still fills frames.
    const size_t blocks = size / kDifBlockBytes;
    if (blocks == 0)
        return 0;
    const size_t frame_blocks = (pal ? kPalDvFrameBytes : kNtscDvFrameBytes) / kDifBlockBytes;
    std::vector<uint8_t> packet;
    size_t sent = 0, packets = 0;
    while (sent < 2 * channels * frame_blocks + 1) {
        packet.clear();
        for (size_t i = 0; i < blocks_per_packet; ++i, ++sent) {
            const uint8_t* block = data + (sent % blocks) * kDifBlockBytes;
            packet.insert(packet.end(), block, block + kDifBlockBytes);
            if (placed)
                WritePlace(packet.data() + packet.size() - kDifBlockBytes, sent % frame_blocks, pal);
        }
        // A packet cut inside a block, or one the bus lost, as a damaged bus can give: inside the
        // first frame, which a frame's worth of packets later leaves the second whole.
        const size_t cut = cut_short && packets == 96 ? packet.size() - 17 : packet.size();
        const unsigned dropped = lost && packets == 150 ? 1 : 0;
        assembler.AddPacket(packet.data(), cut, dropped);
        ++packets;
    }
    if (assembler.FramesDelivered() > 2 * channels)
        __builtin_trap();
    return 0;
}
