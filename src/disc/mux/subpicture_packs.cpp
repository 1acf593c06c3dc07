/*
 * Cuts subpicture units into DVD packs and writes them to the output where they fall due.
 * insertSPictPackCheck works through the angle's unit list from next_spu on and hands one unit at
 * a time to makingSPUPacks, which reads its bytes and builds the packs. next_spu is the state they
 * share, and it moves on only after all packs of a unit are written. Both return 0 on failure,
 * else 1.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "disc/mux/mux_bytes.h"
#include "disc/mux/mux_steps.h"
#include "disc/mux/pack_layer.h"

namespace fw {
namespace {

int makingSPUPacks(MuxContext& ctx, int angle, MuxVob& vob, CFile* output) {
    MuxState& s = ctx.slots[angle];
    if (s.next_spu < 0 || s.next_spu >= static_cast<int>(s.spu_list.size())) {
        return ctx.Fail(kErrMuxObject, output->GetFilePath(), "Error in getting pSPUObject Class on makingSPUPacks.");
    }
    const MuxSpu& u = s.spu_list[s.next_spu];
    s.spu_pts[u.stream] = u.pts;
    // Two 16-bit and three 32-bit fields fill the 16 bytes. VOB and cell count from 1, and
    // vob_packs is taken before this unit's first pack is made.
    if (s.spt_file) {
        uint8_t entry[16];
        mux::PutLe16(entry, static_cast<uint32_t>(ctx.vob_counter + 1));
        mux::PutLe16(entry + 2, u.stream);
        mux::PutLe32(entry + 4, ctx.vob_packs);
        mux::PutLe32(entry + 8, u.pts);
        mux::PutLe32(entry + 12, static_cast<uint32_t>(s.cell_index + 1));
        try {
            s.spt_file->Write(entry, 16);
        } catch (const CFileException&) {
            return ctx.Fail(kErrFileIo, output->GetFilePath(), "Error in writing of Subpicture information.\nPlease, check the disk space.");
        }
    }
    std::vector<uint8_t> unit(u.size);
    CFile* file = vob.subpicture_files[u.stream].get();
    try {
        // A missing file and a short read are thrown as well, so that every read failure ends in
        // the one report below.
        if (file == nullptr) {
            throw CFileException(CFileException::invalidFile, 0, vob.subpicture_paths[u.stream]);
        }
        file->Seek(u.offset, CFile::begin);
        if (file->Read(unit.data(), u.size) < u.size) {
            throw CFileException(CFileException::endOfFile, 0, file->GetFilePath());
        }
    } catch (const CFileException&) {
        return ctx.Fail(kErrFileIo, vob.subpicture_paths[u.stream], "Error in reading of SPU Data on makingSPUPacks.");
    }
    const uint8_t sub_stream = static_cast<uint8_t>(0x20 + u.stream);
    uint32_t g = 0;
    bool first = true;
    // Testing first lets an empty unit through once, so that it still yields one pack with its
    // PTS.
    while (first || g < u.size) {
        uint8_t pack[kPackSize];
        if (MakePackHeader(ctx, angle, pack, kPackSubpicture, 0, vob, output) == 0) {
            return 0;
        }
        uint8_t* p = pack + 14;
        p[0] = 0;
        p[1] = 0;
        p[2] = 1;
        p[3] = 0xBD;
        p[6] = 0x81;
        uint32_t header = 3;
        if (first) {
            // 0x81 also announces an extension, the three bytes written below, so the flag, the
            // bytes and the header count must change together. header is 11 in this case, 8 when
            // not_first is set and 3 in later packs.
            p[7] = u.not_first != 0 ? 0x80 : 0x81;
            PutTimeStamp(p + 9, u.pts, 0x20);
            header += 5;
            if (u.not_first == 0) {
                p[14] = 0x1E;
                p[15] = 0x60;
                p[16] = 0x3A;
                header += 3;
            }
        } else {
            p[7] = 0x00;
        }
        // 2028 bytes follow the packet's length field, and one of them is the sub-stream number.
        // That leaves 2016, 2019 or 2024 for data: with not_first 0, a unit of 5000 bytes is cut
        // into 2016, 2024 and 960.
        const uint32_t room = 2028 - header - 1;
        const uint32_t r = u.size - g;
        const uint32_t k = std::min(r, room);
        const uint32_t gap = room - k;
        // A padding packet spends 6 bytes on its own start, so a gap below 8 is filled with 0xFF
        // inside the header instead. With 2019 bytes left for a later pack, the gap and the header
        // data length are both 5.
        const uint32_t stuffing = gap > 0 && gap < 8 ? gap : 0;
        std::memset(p + 6 + header, 0xFF, stuffing);
        p[8] = static_cast<uint8_t>(header - 3 + stuffing);
        uint8_t* body = p + 6 + header + stuffing;
        body[0] = sub_stream;
        std::memcpy(body + 1, unit.data() + g, k);
        if (gap >= 8) {
            mux::PutBe16(p + 4, header + 1 + k);
            if (!PutPaddingPacket(ctx, body + 1 + k, static_cast<int>(gap) - 6, output->GetFilePath())) {
                return 0;
            }
        } else {
            mux::PutBe16(p + 4, 2028);
        }
        // Each kind of pack names itself when it cannot be written.
        static constexpr const char* kMessages[3][3] = {
            {"Error in writing of SPU channel first pack.\nPlease, check the disk space.",
             "Error in writing of SPU channel first stuffing pack.\nPlease, check the disk space.",
             "Error in writing of SPU channel first padding pack.\nPlease, check the disk space."},
            {"Error in writing of SPU PTS Stuffing Pack.\nPlease, check the disk space.",
             "Error in writing of SPU PTS Stuffing Pack.\nPlease, check the disk space.",
             "Error in writing of SPU PTS Padding pack.\nPlease, check the disk space."},
            {"Error in writing of SPU Pack.\nPlease, check the disk space.",
             "Error in writing of SPU Stuffing Pack.\nPlease, check the disk space.",
             "Error in writing of SPU Padding Pack.\nPlease, check the disk space."},
        };
        const int row = !first ? 2 : u.not_first != 0 ? 1 : 0;
        const int column = gap >= 8 ? 2 : gap > 0 ? 1 : 0;
        if (!WritePack(ctx, output, pack, kMessages[row][column])) {
            return 0;
        }
        g += k;
        first = false;
    }
    return 1;
}

}  // namespace

// Stops at the first unit due at or after window_end without looking behind it, so the list has to
// be in PTS order.
int insertSPictPackCheck(MuxContext& ctx, int angle, uint32_t window_end, const GopPictureTable& table, MuxVob& vob,
                         CFile* output) {
    MuxState& s = ctx.slots[angle];
    const uint32_t window_start = GetVOBUStartPTM(ctx, angle, table);
    while (s.next_spu < static_cast<int>(s.spu_list.size())) {
        const MuxSpu& u = s.spu_list[s.next_spu];
        // A unit timed before the window is late: it goes out at once instead of holding back the rest.
        if (u.pts >= window_end) {
            return 1;
        }
        (void)window_start;
        if (makingSPUPacks(ctx, angle, vob, output) == 0) {
            return 0;
        }
        ++s.next_spu;
    }
    return 1;
}

}  // namespace fw
