/*
 * Produces the navigation pack that opens each VOBU, in two stages. During multiplexing a pack
 * with headers and blank bodies goes to the output, and a fixed-size record of the VOBU's times
 * and pack numbers goes to the information files. Once the PCI and DSI bodies exist in a file of
 * their own, InsertNVPackData copies them into the reserved places, using the records to find each
 * pack. The stages share the slot's MuxState: writing a pack clears the reference ends, which the
 * record for that VOBU reads later, and the current cell index advances as records are made.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "disc/author/project.h"
#include "disc/mux/mux_bytes.h"
#include "disc/mux/mux_steps.h"
#include "disc/mux/pack_layer.h"

namespace fw {
namespace {

using mux::NavRecord;

// The bodies fill what the two 7-byte packet headers leave free: 45 + 979 reaches 1024, where the
// DSI packet starts, and 1031 + 1017 reaches 2048, the end of the pack.
constexpr size_t kPciBody = 979;
constexpr size_t kDsiBody = 1017;

// Both files receive the same record so that they stay in step, which the merge path relies on
// when it steps each of them back by one record. A file that is not open is skipped.
bool AppendRecord(MuxContext& ctx, MuxState& s, const NavRecord& record, const char* message) {
    uint8_t bytes[NavRecord::kSize];
    record.Write(bytes);
    for (CFile* file : {ctx.nvt_file.get(), s.nv_file.get()}) {
        if (file == nullptr) {
            continue;
        }
        try {
            file->Write(bytes, NavRecord::kSize);
        } catch (const CFileException&) {
            ctx.Fail(kErrFileIo, file->GetFilePath(), "%s", message);
            return false;
        }
    }
    return true;
}

// Takes end as one past the last pack and returns that last pack's distance from the navigation
// pack: start 100 and end 105 give 4. The comparison keeps the unsigned subtraction from wrapping,
// so an end at or before start_pack + 1 gives 0.
uint32_t RelativeReference(uint32_t end, uint32_t start_pack) {
    return end > start_pack + 1 ? end - start_pack - 1 : 0;
}

}  // namespace

// Writes the pack with empty bodies and notes its clock value in nv_scr for the record made later.
int WriteNavigationPack(MuxContext& ctx, int angle, MuxVob& vob, CFile* output) {
    MuxState& s = ctx.slots[angle];
    // The queue holds up to three VOBU start times. When it is full and the clock is behind the
    // oldest, the clock jumps forward to it: with 9000, 12000 and 15000 queued and a clock of
    // 8000, the clock becomes 9000 and a place is freed for this VOBU's time. If the clock is not
    // behind, the queue stays full and the new time is not added.
    if (s.pending_count == 3 && s.scr_base < s.pending[0]) {
        s.scr_base = s.pending[0];
        std::rotate(s.pending.begin(), s.pending.begin() + 1, s.pending.end());
        --s.pending_count;
    }
    s.nv_scr = s.scr_base;
    if (s.pending_count < 3) {
        s.pending[s.pending_count++] = s.vobu_pts;
    }
    // The entry is taken before this pack is written, so it is the number of packs in front of it.
    // It is stored big-endian, unlike the records, whose pack number is read back as
    // little-endian.
    if (ctx.vbu_file) {
        uint8_t entry[4];
        mux::PutBe32(entry, ctx.vob_packs);
        try {
            ctx.vbu_file->Write(entry, 4);
        } catch (const CFileException&) {
            return ctx.Fail(kErrFileIo, ctx.vbu_file->GetFilePath(),
                            "Error in writing for VOBU Address data.\nPlease, check the disk space.");
        }
    }
    uint8_t pack[kPackSize] = {};
    if (MakePackHeader(ctx, angle, pack, kPackNavigation, 0, vob, output) == 0) {
        return 0;
    }
    // A nonzero anchor_base takes precedence over the clock noted above, and 0 keeps that clock.
    s.nv_scr = s.anchor_base != 0 ? s.anchor_base : s.nv_scr;
    static constexpr uint8_t kSystemHeader[] = {0x00, 0x00, 0x01, 0xBB, 0x00, 0x12, 0x80, 0xC4, 0xE1, 0x00, 0xE1, 0x7F,
                                                0xB9, 0xE0, 0xE8, 0xB8, 0xC0, 0x20, 0xBD, 0xE0, 0x3A, 0xBF, 0xE0, 0x02};
    // The 24 bytes follow the 14-byte pack header and end at 38, where the PCI packet begins.
    std::memcpy(pack + 14, kSystemHeader, sizeof kSystemHeader);
    // The audio stream count occupies the upper six bits of this byte, so 2 streams give 8.
    pack[14 + 9] = static_cast<uint8_t>(vob.audio_count << 2);
    static constexpr uint8_t kPci[] = {0x00, 0x00, 0x01, 0xBF, 0x03, 0xD4, 0x00};
    static constexpr uint8_t kDsi[] = {0x00, 0x00, 0x01, 0xBF, 0x03, 0xFA, 0x01};
    std::memcpy(pack + 38, kPci, sizeof kPci);
    std::memcpy(pack + 1024, kDsi, sizeof kDsi);
    // Cleared for the new VOBU; otherwise its record could pick up reference ends of the one
    // before.
    s.reference_ends = {0, 0, 0};
    return WritePack(ctx, output, pack, "Error in writing for NV Pack.\nPlease, check the disk space.") ? 1 : 0;
}

// Normally appends a record for the VOBU just packed. With merge set, it extends the last record
// instead, so that two stretches of packs count as one VOBU. Either way merge is 0 after success.
int makeNV_Inform(MuxContext& ctx, int kind, int angle_count, int angle, uint32_t start_pack, uint32_t nv_scr,
                  const GopPictureTable& table, MuxVob& vob, int next_block, int phase) {
    MuxState& s = ctx.slots[angle];
    const uint32_t end_time = GetVOBUEndPTM(ctx, angle, table, vob);
    const uint32_t rate_code = s.video_standard == 3 ? 3 : 1;
    const bool still = vob.video_mode == 1;
    // Holds only when both video input and audio are used up in a multi-angle, moving-picture VOB.
    const bool end_of_angle = s.end_of_input != 0 && s.all_audio_finished != 0 && angle_count > 1 && !still;
    // Closes the current cell once the VOBU reaches its end and opens the next one at the
    // following pack. At most one cell is closed per call. After the last cell the index equals
    // the list size, and later VOBUs are treated as lying outside any cell.
    auto cell_end_step = [&](NavRecord& record) {
        if (s.cell_index >= static_cast<int>(vob.cells.size())) {
            return;
        }
        MuxCellPlayback& c = vob.cells[s.cell_index];
        if (end_time >= CellEndPts(c, s.frame_period)) {
            c.last_vobu_end = ctx.vob_packs - 1;
            c.done = 1;
            ++s.cell_index;
            s.cell_changed = 1;
            if (s.cell_index < static_cast<int>(vob.cells.size())) {
                MuxCellPlayback& next = vob.cells[s.cell_index];
                next.first_vobu_start = ctx.vob_packs;
                next.start_pts = GetDisplayEnd(ctx, angle, table, 3);
                next.done = 1;
            }
        }
        (void)record;
    };

    if (s.merge != 0) {
        NavRecord record;
        try {
            // Both files must be open here. Each steps back over its last record; the read then
            // moves the first file forward again, so that one needs a second step back before the
            // record is overwritten.
            for (CFile* file : {ctx.nvt_file.get(), s.nv_file.get()}) {
                file->Seek(-static_cast<int64_t>(NavRecord::kSize), CFile::current);
            }
            uint8_t bytes[NavRecord::kSize];
            if (ctx.nvt_file->Read(bytes, NavRecord::kSize) < NavRecord::kSize) {
                return ctx.Fail(kErrFileIo, ctx.nvt_file->GetFilePath(),
                                "Error in writing for NV information data.\nPlease, check the disk space.");
            }
            ctx.nvt_file->Seek(-static_cast<int64_t>(NavRecord::kSize), CFile::current);
            record.Read(bytes);
        } catch (const CFileException&) {
            return ctx.Fail(kErrFileIo, ctx.info_base + "nvt",
                            "Error in writing for NV information data.\nPlease, check the disk space.");
        }
        record.a[2] = end_time;
        record.a[3] = still ? s.frame_period + kMuxStartPts : (s.sequence_end != 0 ? end_time : 0);
        // No 1 is subtracted, because the old value already points at the last pack. A record
        // starting at 100 with 49 ends at 149; if the added part runs from 150 to a count of 180,
        // the sum is 79, which is pack 179.
        record.b[2] += ctx.vob_packs - s.vobu_start_pack;
        // Only references still at 0 are filled, so those found in the first part are kept. They
        // are measured from the start of the merged VOBU, not of the added part.
        for (int i = 0; i < 3; ++i) {
            if (record.b[3 + i] == 0 && s.reference_ends[i] != 0) {
                record.b[3 + i] = RelativeReference(s.reference_ends[i], record.a[0]);
            }
        }
        s.last_vobu_end = end_time;
        // The VOBU now ends later: a cell that starts before this end does not start in the next VOBU.
        vob.previous_vobu_end[angle] = end_time;
        // Closing the cell is postponed to the merge only when the flag asks for it.
        if (s.cell_end_merge != 0) {
            cell_end_step(record);
        }
        if (end_of_angle && phase == 1) {
            record.a[5] = (record.a[5] & ~0xF0000u) | 0x100000u;
        }
        s.merge = 0;
        return AppendRecord(ctx, s, record, "Error in writing for NV information data.\nPlease, check the disk space.") ? 1 : 0;
    }

    NavRecord record;
    record.a[0] = start_pack;
    record.a[1] = GetVOBUStartPTM(ctx, angle, table);
    record.a[2] = end_time;
    record.a[3] = still ? s.frame_period + kMuxStartPts : (s.sequence_end != 0 ? end_time : 0);
    const uint32_t angle_bits = kind == 1 ? static_cast<uint32_t>(angle + 1) : static_cast<uint32_t>(angle);
    // Three fields share the word: the angle at the bottom, 2 or 3 from bit 8, and the phase from
    // bit 16. For kind 1, angle 1, a following block and phase 1 this is 0x10302.
    record.a[5] = angle_bits | (next_block != 0 ? 3u : 2u) << 8 | static_cast<uint32_t>(phase) << 16;
    record.b[0] = nv_scr;
    record.b[1] = start_pack;
    // Distance to the last pack written: start 100 and a count of 150 give 49.
    record.b[2] = ctx.vob_packs - 1 - start_pack;
    // A first reference that ended before this VOBU began rules out all three.
    if (s.reference_ends[0] >= start_pack) {
        for (int i = 0; i < 3; ++i) {
            record.b[3 + i] = s.reference_ends[i] != 0 ? RelativeReference(s.reference_ends[i], start_pack) : 0;
        }
    }
    record.b[6] = static_cast<uint32_t>(ctx.vob_counter + 1);
    // Read before cell_end_step can advance the index, so the record names the cell the VOBU
    // started in.
    record.b[7] = static_cast<uint32_t>(s.cell_index + 1);
    record.b[8] = end_time;
    s.last_vobu_end = end_time;
    uint32_t elapsed = 0;
    if (s.cell_index < static_cast<int>(vob.cells.size())) {
        MuxCellPlayback& c = vob.cells[s.cell_index];
        // Whole frames since the cell began: 90000 ticks at a frame period of 3003 give 29. A
        // still, or a start not later than the cell's, leaves 0 and avoids unsigned wrapping.
        if (!still && record.a[1] > c.start_pts) {
            elapsed = (record.a[1] - c.start_pts) / s.frame_period;
        }
        // Set once per cell, with 0 meaning not yet known. With several angles it waits for phase
        // 1.
        if (c.first_ilvu_end == 0 && (angle_count <= 1 || phase == 1)) {
            c.first_ilvu_end = ctx.vob_packs - 1;
        }
        // Must be read before it is overwritten below. The cell begins after the VOBU that crosses
        // its start time, so the next pack is noted, except for a still, which begins at this
        // VOBU. A value of 0 means no VOBU came before, and the cell keeps its start.
        const uint32_t previous_end = vob.previous_vobu_end[angle];
        const uint32_t cell_start = CellStartPts(c, s.frame_period);
        if (previous_end < cell_start && end_time >= cell_start && previous_end != 0) {
            c.first_vobu_start = still ? start_pack : ctx.vob_packs;
        }
        c.last_vobu_start = start_pack;
        vob.previous_vobu_end[angle] = end_time;
        record.a[4] = FramesToBcdTime(elapsed, rate_code);
        cell_end_step(record);
        // Remembers where the last cell's final VOBU ended, so that VOBUs beyond all cells can
        // count their elapsed time from there.
        s.elapsed_origin = end_time;
    } else {
        const uint32_t frames = end_time > s.elapsed_origin ? (end_time - s.elapsed_origin) / s.frame_period : 0;
        record.a[4] = FramesToBcdTime(frames, rate_code);
    }
    // Replaces the phase bits with bit 20 to mark the angle's end. The merge path does the same,
    // but for phase 1.
    if (end_of_angle && phase == 0) {
        record.a[5] = (record.a[5] & ~0xF0000u) | 0x100000u;
    }
    s.merge = 0;
    return AppendRecord(ctx, s, record, "Error in writing for NV information data.\nPlease, check the disk space.") ? 1 : 0;
}

// Counterpart of makeNV_Inform for a VOBU timed by audio: the start is limit and the end follows
// from the last time of audio slot 0. It always appends a new record.
int makeAudioNV_Inform(MuxContext& ctx, int angle, int kind, uint32_t start_pack, uint32_t start_scr, uint32_t limit,
                       MuxVob& vob, int next_block) {
    MuxState& s = ctx.slots[angle];
    if (vob.video_mode == 1 && vob.audio_count > 0) {
        s.audio[0].last_pts = limit;
    }
    NavRecord record;
    record.a[0] = start_pack;
    record.a[1] = limit;
    record.a[2] = s.audio[0].last_pts + 45045;
    record.a[5] = (kind == 1 ? static_cast<uint32_t>(angle + 1) : static_cast<uint32_t>(angle)) |
                  (next_block != 0 ? 0x100u : 0u);
    record.b[0] = start_scr;
    record.b[1] = start_pack;
    record.b[2] = ctx.vob_packs - 1 - start_pack;
    record.b[6] = static_cast<uint32_t>(ctx.vob_counter + 1);
    record.b[7] = static_cast<uint32_t>(s.cell_index + 1);
    record.b[8] = record.a[2];
    s.last_vobu_end = record.a[2];
    const uint32_t rate_code = s.video_standard == 3 ? 3 : 1;
    if (s.cell_index < static_cast<int>(vob.cells.size())) {
        MuxCellPlayback& c = vob.cells[s.cell_index];
        const uint32_t frames = limit > c.start_pts ? (limit - c.start_pts) / s.frame_period : 0;
        record.a[4] = FramesToBcdTime(frames, rate_code);
        if (c.first_ilvu_end == 0) {
            c.first_ilvu_end = ctx.vob_packs - 1;
        }
        c.last_vobu_start = start_pack;
        // The cell's end is compared with the audio time itself, without the amount added for the
        // record's end time.
        if (s.audio[0].last_pts >= CellEndPts(c, s.frame_period)) {
            c.last_vobu_end = ctx.vob_packs - 1;
            c.done = 1;
            ++s.cell_index;
            if (s.cell_index < static_cast<int>(vob.cells.size())) {
                MuxCellPlayback& next = vob.cells[s.cell_index];
                next.first_vobu_start = ctx.vob_packs;
                next.start_pts = s.audio[0].last_pts;
                next.done = 1;
            }
        }
    }
    return AppendRecord(ctx, s, record, "Error in writing for Audio NV information data.\nPlease, check the disk space.") ? 1 : 0;
}

// Expects one PCI and one DSI body per record, in the order of the records. With vob_file given,
// all packs lie in that file from base_pack on; without it they are spread over the numbered title
// files.
int InsertNVPackData(MuxContext& ctx, int slot, const std::string& nv_path, const std::string& body_path,
                     uint32_t base_pack, CFile* vob_file) {
    MuxState& s = ctx.slots[slot];
    CFile nv;
    if (!nv.Open(nv_path, CFile::modeRead | CFile::shareDenyNone)) {
        return ctx.Fail(kErrFileOpen, nv_path, ".NV Information file Open Failed on InsertNVPPack Generation.");
    }
    CFile bodies;
    if (!bodies.Open(body_path, CFile::modeRead | CFile::shareDenyNone)) {
        return ctx.Fail(kErrFileOpen, body_path, "NVP data file Open Failed on InsertNVPPack Generation.");
    }
    // The title VOB files and where each begins in the domain's bytes.
    std::vector<std::unique_ptr<CFile>> files;
    std::vector<uint64_t> starts;
    if (vob_file == nullptr) {
        uint64_t at = 0;
        // The files must have their final lengths by now, since each start is the sum of the
        // lengths before it. modeNoTruncate keeps the contents already written.
        for (int k = 1; k <= ctx.title_file_number; ++k) {
            auto file = std::make_unique<CFile>();
            const std::string path = ctx.title_vob_base + FormatText("%d.VOB", k);
            if (!file->Open(path, CFile::modeReadWrite | CFile::modeCreate | CFile::modeNoTruncate | CFile::shareDenyNone)) {
                return ctx.Fail(kErrFileOpen, path, ".VOB file Open Failed on InsertNVPPack Generation.");
            }
            starts.push_back(at);
            at += file->GetLength();
            files.push_back(std::move(file));
        }
    }
    std::vector<uint8_t> record(NavRecord::kSize), pci(kPciBody), dsi(kDsiBody);
    bool first = true;
    try {
        for (;;) {
            // A short read here is the normal end of the work, while a short read of the bodies
            // below is an error.
            if (nv.Read(record.data(), NavRecord::kSize) < NavRecord::kSize) {
                break;
            }
            const std::string text = vob_file != nullptr ? vob_file->GetFilePath() : ctx.title_vob_base;
            // A result of 0 is a request to stop. Bodies inserted up to then remain in the files.
            if (ctx.Progress(text) == 0) {
                ctx.Report(kErrStopped);
                s.m_bStopMuxing = 1;
                return 0;
            }
            if (bodies.Read(pci.data(), kPciBody) < kPciBody || bodies.Read(dsi.data(), kDsiBody) < kDsiBody) {
                return ctx.Fail(kErrFileIo, body_path, first ? "Error in reading of PCI/DSI data on InsertNVPPackData."
                                                             : "Error in reading of PCI/DSI Data on InsertNVPPackData.");
            }
            first = false;
            const uint32_t pack = mux::GetLe32(record.data());
            CFile* target = vob_file;
            uint64_t offset = 0;
            if (vob_file != nullptr) {
                // The difference is widened before multiplying, so offsets beyond 4 GiB do not
                // overflow. Pack 150 with base 100 lies at byte 102400.
                offset = uint64_t{pack - base_pack} * kPackSize;
            } else {
                const uint64_t absolute = uint64_t{pack} * kPackSize;
                // Searching from the last file finds the one with the greatest start not above the
                // address. With starts 0 and 2048000, pack 1200 is byte 2457600 and lies 409600
                // bytes into the second file.
                for (size_t i = files.size(); i-- > 0;) {
                    if (absolute >= starts[i]) {
                        target = files[i].get();
                        offset = absolute - starts[i];
                        break;
                    }
                }
                if (target == nullptr) {
                    continue;
                }
            }
            // Byte 45 is just past the PCI packet header. After that body the position is 1024,
            // and the step of 7 spares the DSI packet header written by WriteNavigationPack.
            target->Seek(static_cast<int64_t>(offset + 45), CFile::begin);
            target->Write(pci.data(), kPciBody);
            target->Seek(7, CFile::current);
            target->Write(dsi.data(), kDsiBody);
        }
    } catch (const CFileException& error) {
        return ctx.Fail(kErrFileIo, error.m_strFileName, "Error in Writing of NV Pack Data.\nPlease, check the disk space.");
    }
    return 1;
}

}  // namespace fw
