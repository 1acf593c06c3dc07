/*
 * Builds 2048-byte packs and keeps each angle's clock, scr_base and scr_ext, in step with the
 * bytes written. WriteVideoPiece asks MakePackHeader for the header, which first lets VbvWait hold
 * the clock until the video buffer has room and VbvDrain remove decoded pictures. It then lays out
 * the packet, fills the pack with stuffing or padding and hands it to WritePack. The pictures that
 * free the buffer come from vbv_queue, which must be in decoding order.
 */
#include "disc/mux/pack_layer.h"

#include <cstring>

#include "disc/mux/mux_bytes.h"

namespace fw {
namespace {

// One full 2025-byte continuation payload is held back from the 232 KiB buffer.
constexpr uint32_t kMpeg2VideoBuffer = 232 * 1024 - 2025;
constexpr uint32_t kMpeg1VideoBuffer = 46 * 1024;
constexpr uint32_t kMaxClockStep = 300;

void PutScr(uint8_t* p, uint32_t base, uint32_t ext) {
    // The SCR base has 33 bits in the stream but 32 here, so its top bit is written as zero. The
    // 0x44, 0x04 and 0x01 constants carry the marker bits between the pieces.
    p[0] = static_cast<uint8_t>(0x44 | ((base >> 30) & 3) << 3 | ((base >> 28) & 3));
    p[1] = static_cast<uint8_t>(base >> 20);
    p[2] = static_cast<uint8_t>(((base >> 15) & 0x1F) << 3 | 0x04 | ((base >> 13) & 3));
    p[3] = static_cast<uint8_t>(base >> 5);
    p[4] = static_cast<uint8_t>((base & 0x1F) << 3 | 0x04 | ((ext >> 7) & 3));
    p[5] = static_cast<uint8_t>((ext & 0x7F) << 1 | 0x01);
}

}  // namespace

void PutTimeStamp(uint8_t* at, uint32_t v, uint8_t prefix) {
    // Splits the value into 3, 15 and 15 bits, each group closed by a marker bit. For example,
    // 90000 with prefix 0x20 gives 21 00 05 BF 21.
    at[0] = static_cast<uint8_t>(prefix | ((v >> 30) & 3) << 1 | 0x01);
    at[1] = static_cast<uint8_t>(v >> 22);
    at[2] = static_cast<uint8_t>(((v >> 15) & 0x7F) << 1 | 0x01);
    at[3] = static_cast<uint8_t>(v >> 7);
    at[4] = static_cast<uint8_t>((v & 0x7F) << 1 | 0x01);
}

bool PutPaddingPacket(MuxContext& ctx, uint8_t* at, int length, const std::string& output_path) {
    if (length < 1) {
        ctx.Fail(kErrMuxObject, output_path, "Padding length Calc Error2.");
        return false;
    }
    at[0] = 0;
    at[1] = 0;
    at[2] = 1;
    at[3] = 0xBE;
    // The length field leaves out the six bytes before it, so the packet takes length + 6 bytes in
    // the pack.
    mux::PutBe16(at + 4, static_cast<uint32_t>(length));
    std::memset(at + 6, 0xFF, static_cast<size_t>(length));
    return true;
}

bool WritePack(MuxContext& ctx, CFile* output, const uint8_t* pack, const char* message) {
    try {
        output->Write(pack, kPackSize);
        return true;
    } catch (const CFileException& error) {
        // An exception whose cause is none counts as a successful write.
        if (error.m_cause == CFileException::none) {
            return true;
        }
        ctx.Fail(kErrFileIo, output->GetFilePath(), "%s", message);
        return false;
    }
}

void VbvDrain(MuxContext& ctx, int angle) {
    MuxState& s = ctx.slots[angle];
    while (!s.vbv_queue.empty() && s.vbv_queue.front().dts <= s.scr_base) {
        const uint32_t size = static_cast<uint32_t>(s.vbv_queue.front().size);
        // A picture is queued with its full size while part of it may still be unsent, so the size
        // can exceed the level; the clamp stops the subtraction from wrapping.
        s.vbv_level = s.vbv_level > size ? s.vbv_level - size : 0;
        s.vbv_queue.pop_front();
    }
}

int VbvWait(MuxContext& ctx, int angle, uint32_t payload, MuxVob& vob, CFile* output) {
    MuxState& s = ctx.slots[angle];
    const uint64_t capacity = vob.mpeg2 != 0 && s.mpeg2 != 0 ? kMpeg2VideoBuffer : kMpeg1VideoBuffer;
    if (s.vbv_queue.empty() || s.vbv_level + payload <= capacity) {
        return 1;
    }
    // Finds the first picture by whose decoding time at least payload bytes have left the buffer.
    // With queued sizes 900 and 1500 and a payload of 2025, the sum reaches 2400 at the second
    // picture, so its dts becomes the target. If the whole queue is too small, the wait fails.
    uint64_t sum = 0;
    uint32_t room_at = 0;
    bool found = false;
    for (const VBVPict& picture : s.vbv_queue) {
        sum += picture.size;
        if (sum >= payload) {
            room_at = picture.dts;
            found = true;
            break;
        }
    }
    if (!found) {
        return 0;
    }
    while (s.scr_base < room_at) {
        // The clock moves at most 300 ticks at a time so that AudioFill gets a turn within a long
        // wait. AudioFill may move the clock itself, hence the test before it is set; it must
        // never go back.
        const uint32_t step_end = room_at - s.scr_base > kMaxClockStep ? s.scr_base + kMaxClockStep : room_at;
        if (vob.audio_count > 0 && AudioFill(ctx, angle, step_end, vob, output) == 0) {
            return 0;
        }
        if (s.scr_base < step_end) {
            s.scr_base = step_end;
        }
    }
    return 1;
}

int MakePackHeader(MuxContext& ctx, int angle, uint8_t* pack, int kind, uint32_t video_payload, MuxVob& vob,
                   CFile* output) {
    MuxState& s = ctx.slots[angle];
    if (VbvWait(ctx, angle, video_payload, vob, output) == 0) {
        return 0;
    }
    // VbvWait only moves the clock. The level falls here, before this pack's payload is added
    // below.
    VbvDrain(ctx, angle);
    if (s.scr_base != 0) {
        const uint64_t bytes = uint64_t{s.pack_count} * kPackSize;
        // At 10.08 Mbit/s a byte lasts 9/126 of a 90 kHz tick, so a pack needs about 146.3 ticks.
        // The floor keeps the clock from running faster than the bytes since the last anchor
        // allow.
        const uint32_t floor = s.anchor_base + static_cast<uint32_t>(((bytes - s.anchor_bytes) * 9) / 126);
        if (s.scr_base < floor) {
            s.scr_base = floor;
        }
        s.anchor_base = s.scr_base;
        s.anchor_bytes = bytes;
    }
    pack[0] = 0;
    pack[1] = 0;
    pack[2] = 1;
    pack[3] = 0xBA;
    PutScr(pack + 4, s.scr_base, s.scr_ext);
    // A pack lasts 146 base ticks and 85 5/7 units of 1/300 tick. Two steps of 85 and five of 86
    // add up to 600, so seven packs advance the clock by exactly 1024 ticks with no drift.
    s.scr_ext += (s.scr_step == 0 || s.scr_step == 3) ? 85 : 86;
    s.scr_step = s.scr_step == 6 ? 0 : static_cast<uint8_t>(s.scr_step + 1);
    if (s.scr_ext > 299) {
        s.scr_ext %= 300;
        s.scr_base += 147;
    } else {
        s.scr_base += 146;
    }
    if (kind == kPackVideo) {
        s.vbv_level += video_payload;
    }
    // Mux rate 25200 in units of 50 bytes per second, with its marker bits, then a stuffing length
    // of zero.
    pack[10] = 0x01;
    pack[11] = 0x89;
    pack[12] = 0xC3;
    pack[13] = 0xF8;
    ++ctx.vob_packs;
    if (kind == kPackVideo) {
        ctx.last_video_pack = ctx.vob_packs;
    }
    ++s.pack_count;
    if (s.m_bStopMuxing != 0) {
        ctx.Log("m_angleStatus[%d].m_bStopMuxing is true", angle);
        return 0;
    }
    return 1;
}

// first_kind: 2 the first piece of the angle's first VOBU, 1 the first piece of another VOBU, 0 other.
int WriteVideoPiece(MuxContext& ctx, int angle, const uint8_t* data, uint32_t n, MuxVob& vob, CFile* output,
                    int first_kind) {
    MuxState& s = ctx.slots[angle];
    uint8_t pack[kPackSize];
    if (MakePackHeader(ctx, angle, pack, kPackVideo, n, vob, output) == 0) {
        return 0;
    }
    uint8_t* p = pack + 14;
    p[0] = 0;
    p[1] = 0;
    p[2] = 1;
    p[3] = 0xE0;
    // The header bytes after the packet length, then the stuffing that fills a short piece.
    uint32_t header = 3;
    uint8_t* flags = p + 6;
    flags[0] = 0x81;
    const char* message = "Error in writing of Video Pack(No TS/No Buf/No Stuf).\nPlease, check the disk space.";
    if (first_kind != 0) {
        flags[1] = first_kind == 2 ? 0xC1 : 0xC0;
        flags[2] = first_kind == 2 ? 0x0D : 0x0A;
        PutTimeStamp(flags + 3, s.vobu_pts, 0x30);
        PutTimeStamp(flags + 8, s.vobu_dts, 0x10);
        header = 13;
        if (first_kind == 2) {
            flags[13] = 0x1E;
            flags[14] = 0x60;
            // The buffer size field in units of 1024 bytes: 0xE8 is 232 and 0x2E is 46, matching
            // the two limits VbvWait uses.
            flags[15] = vob.mpeg2 != 0 && s.mpeg2 != 0 ? 0xE8 : 0x2E;
            header = 16;
        }
        message = first_kind == 2 ? "Error in writing of Video Pack(Buffer/TS).\nPlease, check the disk space."
                                  : "Error in writing of Video Pack(TS/No Buf/No Stuf).\nPlease, check the disk space.";
    } else {
        flags[1] = 0x00;
        flags[2] = 0x00;
    }
    // Gives 2025, 2015 or 2012 for header sizes 3, 13 and 16. The caller must not pass a larger n,
    // or gap wraps below zero.
    const uint32_t room = 2028 - header;  // payload of a packet that fills the pack
    const uint32_t gap = room - n;
    // A padding packet needs six bytes before its content, so a small gap is filled inside the
    // packet header, whose length byte grows with it. A 2020-byte continuation piece gets 5
    // stuffing bytes; a 1000-byte one leaves 1025 and gets a padding packet of length 1019.
    if (gap == 0 || gap <= 7) {
        if (gap > 0 && first_kind == 0) {
            message = "Error in writing of Stuffing Pack.\nPlease, check the disk space.";
        }
        std::memset(flags + header, 0xFF, gap);
        flags[2] = static_cast<uint8_t>(flags[2] + gap);
        mux::PutBe16(p + 4, 2028);
        std::memcpy(flags + header + gap, data, n);
    } else {
        mux::PutBe16(p + 4, header + n);
        std::memcpy(flags + header, data, n);
        if (!PutPaddingPacket(ctx, flags + header + n, static_cast<int>(gap) - 6, output->GetFilePath())) {
            return 0;
        }
        message = "Error in writing of Padding Pack.\nPlease, check the disk space.";
    }
    return WritePack(ctx, output, pack, message) ? 1 : 0;
}

uint32_t CellStartPts(const MuxCellPlayback& cell, uint32_t frame_period) {
    const MuxCellTime& t = cell.time;
    // Time is counted in whole frames first, so frame_rate must be the count per second that
    // start_ff runs in. One second at 25 with a frame_period of 3600 gives 90000 ticks past
    // kMuxStartPts.
    const uint32_t frames = ((t.start_hh * 60u + t.start_mm) * 60u + t.start_ss) * cell.frame_rate + t.start_ff;
    return frames * frame_period + kMuxStartPts;
}

uint32_t CellEndPts(const MuxCellPlayback& cell, uint32_t frame_period) {
    const MuxCellTime& t = cell.time;
    const uint32_t frames = ((t.end_hh * 60u + t.end_mm) * 60u + t.end_ss) * cell.frame_rate + t.end_ff;
    return frames * frame_period + kMuxStartPts;
}

}  // namespace fw
