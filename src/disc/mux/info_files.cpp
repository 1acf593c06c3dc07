/*
 * Writes the side files that describe a mux, next to the VOS file: a text list, PGC data, cell
 * addresses, a time map and VOBU addresses, plus three files for each mux slot. OpenVOSInfoFile
 * comes first, since the later steps write through the handles it leaves in the MuxContext. Text
 * lines gather in ctx.vos_text and reach the disk only in CloseVOSInfoFile. The pgc, cel and map
 * tables are built in memory and written whole. The time map, and the PGC data of titles, are
 * worked out from records read back from the nvt file, so those must be complete by then.
 */
#include <algorithm>

#include "disc/author/project.h"
#include "disc/mux/mux_bytes.h"
#include "disc/mux/mux_steps.h"

namespace fw {
namespace {

using mux::Bytes;
using mux::NavRecord;

// Reports failure as a null pointer, so each caller can name the file in its own ctx.Fail message.
// The caller owns the handle.
std::unique_ptr<CFile> CreateFile(const std::string& path) {
    auto file = std::make_unique<CFile>();
    if (!file->Open(path, CFile::modeCreate | CFile::modeReadWrite | CFile::shareDenyNone)) {
        return nullptr;
    }
    return file;
}

// Replaces the whole content of the file. SetLength after the write cuts off any tail left by a
// longer earlier content. A CFileException becomes false here, so the callers handle a missing
// handle and a failed write in one condition.
bool WriteAll(CFile* file, const Bytes& bytes) {
    try {
        file->SeekToBegin();
        file->Write(bytes.data.data(), static_cast<uint32_t>(bytes.size()));
        file->SetLength(bytes.size());
        return true;
    } catch (const CFileException&) {
        return false;
    }
}

// Keeps the closing slash so that a file name can be appended directly: "out/a/t.vos" gives
// "out/a/". A bare name gives an empty string, and the result of appending stays relative.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name after the last "/" up to and including its last ".".
std::string StemWithDot(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // The dot is kept because callers append a bare extension: "tmp/clip.one.vob" gives
    // "clip.one.", and "tmp/clip" gives "clip.". Searching only the name keeps a dot in a folder
    // from being taken for the extension.
    return dot == std::string::npos ? name + "." : name.substr(0, dot + 1);
}

// Counts frames from start up to but not including end, with every second holding exactly `rate`
// frames. At rate 30, 00:00:01:00 to 00:00:03:15 is 105 - 30 = 75. An end at or before the start
// gives 0 instead of wrapping in the unsigned result.
uint32_t CellFrames(const MuxCellTime& t, int rate) {
    const int64_t start = ((t.start_hh * 60 + t.start_mm) * 60 + t.start_ss) * int64_t{rate} + t.start_ff;
    const int64_t end = ((t.end_hh * 60 + t.end_mm) * 60 + t.end_ss) * int64_t{rate} + t.end_ff;
    return end > start ? static_cast<uint32_t>(end - start) : 0;
}

// Loads every whole record of the nvt file; a partial record at the end is ignored. A missing file
// or a read failure is not reported: the caller just gets an empty list, and its measured times
// come out as 0.
std::vector<NavRecord> ReadNavRecords(MuxContext& ctx) {
    std::vector<NavRecord> records;
    if (!ctx.nvt_file) {
        return records;
    }
    try {
        const uint64_t length = ctx.nvt_file->GetLength();
        std::vector<uint8_t> bytes(length);
        ctx.nvt_file->SeekToBegin();
        const uint32_t got = ctx.nvt_file->Read(bytes.data(), static_cast<uint32_t>(length));
        for (size_t at = 0; at + NavRecord::kSize <= got; at += NavRecord::kSize) {
            NavRecord record;
            record.Read(bytes.data() + at);
            records.push_back(record);
        }
        // Puts the file position back at the end, so that records written after this read are
        // appended and do not overwrite earlier ones.
        ctx.nvt_file->SeekToEnd();
    } catch (const CFileException&) {
    }
    return records;
}

bool IsCellStart(const NavRecord& r) { return r.a[4] == 0xC0 || r.a[4] == 0x40; }
// a[1] is the record's start time and a[2] its end time. The time line of each VOB begins at
// kMuxStartPts, so a record starting exactly there opens a new VOB.
bool IsVobStart(const NavRecord& r) { return r.a[1] == kMuxStartPts; }

// Several PGCs may play the same cell, so the search does not stop at the first match: every PGC
// cell with this VOB and cell number receives the time.
void CopyCellTimes(MuxDomain& domain, uint16_t v, uint16_t c, const MuxCellTime& time) {
    for (auto& pgc : domain.pgcs) {
        for (auto& program : pgc->programs) {
            for (auto& cell : program.cells) {
                if (cell.vob_number == v && cell.cell_number == c) {
                    cell.time = time;
                }
            }
        }
    }
}

// Decides whether playback may run from one VOB into the next without a break. Both need audio and
// a video_mode other than 1, no audio stream of the next VOB may start late, and each audio stream
// of the previous one must end within one frame of its video.
bool JoinSeamlessly(const MuxVob& previous, const MuxVob& next) {
    if (previous.video_mode == 1 || next.video_mode == 1 || previous.audio_count == 0 || next.audio_count == 0) {
        return false;
    }
    for (int i = 0; i < next.audio_count; ++i) {
        if (next.audio[i].start_offset > 0) {
            return false;
        }
    }
    const int64_t period = previous.ntsc == 1 ? 3003 : 3600;
    for (int i = 0; i < previous.audio_count; ++i) {
        // Widened to signed 64 bits because audio may end before video, and an unsigned difference
        // would wrap. For NTSC a gap of 3003 ticks either way still passes, and 3004 does not.
        const int64_t gap = int64_t{previous.audio[i].end_pts} - int64_t{previous.end_pts};
        if (gap > period || gap < -period) {
            return false;
        }
    }
    return true;
}

// The measured playback ticks of the c-th cell of the p-th VOB recorded in the domain.
uint32_t MeasuredCellTicks(const std::vector<NavRecord>& records, size_t vob_position, size_t cell_position) {
    // Both positions count from 1. If the wanted VOB is not in the records, i reaches the end, the
    // later loops do nothing and the result is 0.
    size_t vob = 0;
    size_t i = 0;
    for (; i < records.size(); ++i) {
        if (IsVobStart(records[i]) && ++vob == vob_position) {
            break;
        }
    }
    size_t cell = 0;
    for (; i < records.size(); ++i) {
        // A new VOB before the wanted cell means the VOB has too few cells, so the answer is 0 and
        // not a cell of its neighbour. The test on cell > 0 lets the VOB's own first record
        // through, as that one also satisfies IsVobStart.
        if (cell > 0 && IsVobStart(records[i]) && cell < cell_position) {
            return 0;
        }
        if (IsCellStart(records[i]) && ++cell == cell_position) {
            break;
        }
    }
    uint32_t ticks = 0;
    // Adds up record durations from the cell's first record to the next cell or VOB start. Records
    // 19681 to 64726 and 64726 to 109771 give 45045 + 45045 = 90090 ticks, which is 30 frames of
    // 3003.
    for (size_t j = i; j < records.size(); ++j) {
        if (j > i && (IsCellStart(records[j]) || IsVobStart(records[j]))) {
            break;
        }
        ticks += records[j].a[2] - records[j].a[1];
    }
    return ticks;
}

}  // namespace

int OpenVOSInfoFile(MuxContext& ctx, const std::string& vos_path) {
    const size_t slash = vos_path.rfind('/');
    const size_t dot = vos_path.rfind('.');
    // A dot before the last slash belongs to a folder name, so "a.b/title" counts as having no
    // extension and is refused before any file is created.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return 0;
    }
    const std::string base = vos_path.substr(0, dot + 1);
    ctx.info_base = base;
    ctx.vos_text.clear();
    struct Target {
        const char* extension;
        std::unique_ptr<CFile>* file;
    };
    const Target targets[] = {{"vos", &ctx.vos_file}, {"pgc", &ctx.pgc_file}, {"cel", &ctx.cel_file},
                              {"map", &ctx.map_file}, {"vbu", &ctx.vbu_file}};
    for (const Target& target : targets) {
        *target.file = CreateFile(base + target.extension);
        // Files created before the failing one stay open in ctx. CloseVOSInfoFile releases them,
        // and it copes with handles that were never set.
        if (!*target.file) {
            return ctx.Fail(kErrFileCreate, base + target.extension, "Failed to create a file %s",
                            (base + target.extension).c_str());
        }
    }
    try {
        // Reserves the first four bytes of the vbu file for the end address, which is known only
        // after the last entry. WriteVOBUEndAddress fills them in; without the gap it would
        // overwrite the first entry.
        const uint8_t placeholder[4] = {};
        ctx.vbu_file->Write(placeholder, 4);
    } catch (const CFileException&) {
        return ctx.Fail(kErrFileIo, base + "vbu", "Write failure into file %s", (base + "vbu").c_str());
    }
    ctx.nvt_file = CreateFile(base + "nvt");
    if (!ctx.nvt_file) {
        return ctx.Fail(kErrFileCreate, base + "nvt", "Failed to create file %s", (base + "nvt").c_str());
    }
    return 1;
}

// Writes out the collected text, then closes everything. A failed write is remembered in ok and
// does not return early, so all handles are released in either case. Handles that are null are
// skipped, which makes a call after a partly failed open possible.
int CloseVOSInfoFile(MuxContext& ctx) {
    int ok = 1;
    if (ctx.vos_file) {
        try {
            ctx.vos_file->SeekToBegin();
            ctx.vos_file->Write(ctx.vos_text.data(), static_cast<uint32_t>(ctx.vos_text.size()));
            ctx.vos_file->SetLength(ctx.vos_text.size());
        } catch (const CFileException&) {
            ok = ctx.Fail(kErrFileIo, "Writing in VOS", "Error in Writing of VOS File Size.\nPlease, check the disk space.");
        }
    }
    for (std::unique_ptr<CFile>* file : {&ctx.vos_file, &ctx.pgc_file, &ctx.cel_file, &ctx.map_file, &ctx.vbu_file,
                                         &ctx.nvt_file}) {
        if (*file) {
            (*file)->Abort();
            file->reset();
        }
    }
    ctx.temp_file.reset();
    return ok;
}

int OpenNVInfoFile(MuxContext& ctx, const std::string& vos_path, const MuxVob& vob, int slot) {
    MuxState& s = ctx.slots[slot];
    // Lets go of files the slot still holds from an earlier VOB before their handles are replaced.
    CloseMuxSlotFiles(ctx, slot);
    // The folder comes from the VOS path and the name from the VOB's output: "out/t.vos" with
    // "tmp/m1.vob" gives "out/m1.nv", "out/m1.aud" and "out/m1.spt".
    const std::string base = FolderOf(vos_path) + StemWithDot(vob.output_path);
    s.nv_file = CreateFile(base + "nv");
    if (!s.nv_file) {
        return ctx.Fail(kErrFileOpen, base + "nv", "Failed to Open file %s in OpenNVInfoFile.", (base + "nv").c_str());
    }
    s.aud_file = CreateFile(base + "aud");
    if (!s.aud_file) {
        return ctx.Fail(kErrFileOpen, base + "aud", "Failed to Open file %s in OpenNVInfoFile.", (base + "aud").c_str());
    }
    s.spt_file = CreateFile(base + "spt");
    if (!s.spt_file) {
        return ctx.Fail(kErrFileOpen, base + "spt", "%s file open failed", (base + "spt").c_str());
    }
    return 1;
}

int WriteVOSInitialCount(MuxContext& ctx, int count) {
    ctx.vos_text += std::to_string(count) + "\n";
    return 1;
}

// Opens one entry of the text list and resets the piece sizes, so it must run before the pieces of
// that file are counted. writeVOSFileSize then completes the entry with the piece count and one
// size per line.
int writeVOSFileName(MuxContext& ctx, const std::string& path) {
    ctx.vos_text += path + "\n";
    ctx.pieces.fill(0);
    ctx.piece_count = 1;
    return 1;
}

int writeVOSFileSize(MuxContext& ctx) {
    ctx.vos_text += std::to_string(ctx.piece_count) + "\n";
    for (int i = 0; i < ctx.piece_count; ++i) {
        ctx.vos_text += std::to_string(static_cast<uint32_t>(ctx.pieces[i])) + "\n";
    }
    return 1;
}

int WriteTitleVOSEntries(MuxContext& ctx) {
    ctx.vos_text += std::to_string(ctx.title_file_number) + "\n";
    for (int k = 1; k <= ctx.title_file_number; ++k) {
        const std::string path = ctx.title_vob_base + FormatText("%d.VOB", k);
        CFileStatus status;
        if (!CFile::GetStatus(path, status)) {
            return ctx.Fail(kErrFileOpen, path, "%s open failed.", path.c_str());
        }
        // Same layout as the entries made by writeVOSFileName and writeVOSFileSize, with the piece
        // count fixed at 1 and the size taken from the file on disk. The title files must
        // therefore have their final size when this runs.
        ctx.vos_text += path + "\n1\n" + std::to_string(status.m_size) + "\n";
    }
    return 1;
}

int WriteVOBUEndAddress(MuxContext& ctx) {
    if (!ctx.vbu_file) {
        return 0;
    }
    try {
        const uint64_t length = ctx.vbu_file->GetLength();
        uint8_t end[4];
        // The end address is the position of the file's last byte, with the reserved four bytes
        // included: a file of 16 bytes stores 15. It must be taken after the last VOBU entry is
        // written. The reserved bytes also keep length - 1 from wrapping on a file without
        // entries.
        mux::PutBe32(end, static_cast<uint32_t>(length - 1));
        ctx.vbu_file->SeekToBegin();
        ctx.vbu_file->Write(end, 4);
        ctx.vbu_file->SeekToEnd();
        return 1;
    } catch (const CFileException&) {
        return ctx.Fail(kErrFileIo, ctx.info_base + "vbu", "Error in Writing of VOBU End Address.\nPlease, check the disk space.");
    }
}

int WriteC_ADTInfo(MuxContext& ctx, MuxDomain* menus, MuxDomain* titles) {
    // Menus win when both domains are given, and titles must be non-null when menus is null.
    MuxDomain& domain = menus != nullptr ? *menus : *titles;
    const std::vector<MuxVob*> vobs = domain.AllVobs();
    Bytes entries;
    uint32_t count = 0;
    uint16_t v = 0;
    for (MuxVob* vob : vobs) {
        // VOB and cell numbers count from 1 in AllVobs order. writePGCInfo uses the same order to
        // turn a vob_number back into an index, so the two must stay in step.
        ++v;
        uint16_t c = 0;
        for (const MuxCellPlayback& cell : vob->cells) {
            ++c;
            entries.Be16(v);
            entries.U8(c);
            entries.U8(0);
            entries.Be32(cell.first_vobu_start);
            entries.Be32(cell.last_vobu_end);
            ++count;
            // Besides writing the table, this updates the domain: the PGC cells take over the
            // times of the VOB cells. writePGCInfo computes its frame totals from those copies, so
            // it sees them only when it runs afterwards.
            CopyCellTimes(domain, v, c, cell.time);
        }
    }
    Bytes file;
    file.Be16(static_cast<uint32_t>(vobs.size()));
    file.Be16(0);
    // Position of the last byte of the table: 8 header bytes plus 12 per cell, less one. Three
    // cells give 12 * 3 + 7 = 43 in a file of 44 bytes.
    file.Be32(12 * count + 7);
    file.data.insert(file.data.end(), entries.data.begin(), entries.data.end());
    if (!ctx.cel_file || !WriteAll(ctx.cel_file.get(), file)) {
        return ctx.Fail(kErrFileIo, ctx.info_base + "cel",
                        "Error in writing of C_ADT Information File - %s.\nPlease, check the disk space.",
                        (ctx.info_base + "cel").c_str());
    }
    return 1;
}

int writePGCInfo(MuxContext& ctx, int /*zero*/, int angle_count, MuxDomain* menus, MuxDomain* titles) {
    const bool title = titles != nullptr;
    MuxDomain& domain = title ? *titles : *menus;
    const std::vector<MuxVob*> vobs = domain.AllVobs();
    // The rate of slot 0 is applied to every PGC. This is the code stored in the playback time,
    // where 3 goes with frames of 3003 ticks; it is not the MPEG sequence header's number, where 3
    // means 25 Hz.
    const int rate_code = ctx.slots[0].frame_rate_code;
    const uint32_t period = rate_code == 3 ? 3003 : 3600;
    const std::vector<NavRecord> records = title ? ReadNavRecords(ctx) : std::vector<NavRecord>{};
    const bool angles = title && angle_count >= 2;

    Bytes header;
    Bytes body;
    const uint32_t n = static_cast<uint32_t>(domain.pgcs.size());
    header.Le32(n);
    uint32_t offset = 4 + 4 * n;
    size_t pgc_position = 0;
    for (const auto& pgc_ptr : domain.pgcs) {
        MuxPgc& pgc = *pgc_ptr;
        ++pgc_position;
        header.Le32(offset);
        const uint32_t programs = static_cast<uint32_t>(pgc.programs.size());
        uint32_t cells = 0;
        for (const MuxProgram& program : pgc.programs) {
            cells += static_cast<uint32_t>(program.cells.size());
        }
        // Twelve bytes of counts and time, one byte per program padded to an even number, then 24
        // bytes of playback data and 4 of position per cell. With two PGCs the first starts at 4 +
        // 8 = 12; if it has 3 programs and 5 cells it takes 12 + 4 + 140 = 156 bytes, and the
        // second starts at 168.
        offset += 12 + programs + (programs & 1) + 28 * cells;

        // Playback time from the cells' nominal lengths; a title cell open to the end of its VOB
        // (ending at 24:00:00:00) runs to the end of the VOB's video.
        auto open = [](const MuxPgcCell& cell) { return cell.time.end_hh == 24 && cell.time.end_mm == 0; };
        uint32_t frames = 0;
        for (const MuxProgram& program : pgc.programs) {
            // The cells of a flagged title program are alternatives to each other, so only the
            // first one adds to the playing time.
            if (title && program.flag != 0) {
                if (program.cells.empty()) {
                    return ctx.Fail(kErrMuxObject, domain.vos_path, "There is no first Cell of Program.");
                }
                if (!open(program.cells.front())) {
                    frames += CellFrames(program.cells.front().time, program.cells.front().frame_rate);
                }
                continue;
            }
            for (const MuxPgcCell& cell : program.cells) {
                if (!(title && open(cell))) {
                    frames += CellFrames(cell.time, cell.frame_rate);
                }
            }
        }
        const uint32_t written_programs = angles ? programs / 2 + (programs & 1) : programs;
        body.Le32(written_programs);
        body.Le32(cells);
        // Remembers where the time stands, because the length of open cells is found only in the
        // cell loop below. The value is then patched in place.
        const size_t time_at = body.size();
        body.Be32(FramesToBcdTime(frames, static_cast<uint32_t>(rate_code)));
        uint32_t first = 1;
        for (uint32_t p = 0; p < programs; ++p) {
            if (!angles || first <= programs / 2 || p == 0) {
                // Each byte is the 1-based number of the program's first cell within the PGC.
                // Programs of 2, 3 and 1 cells give 1, 3, 6, followed by a zero to make the count
                // even.
                body.U8(first);
            }
            first += static_cast<uint32_t>(pgc.programs[p].cells.size());
        }
        if (programs & 1) {
            body.U8(0);
        }
        if (angles && ((programs / 2) & 1)) {
            body.U8(0);
        }

        // Cell playback table.
        Bytes positions;
        const MuxVob* previous_vob = nullptr;
        uint16_t previous_vob_number = 0;
        uint16_t previous_cell_number = 0;
        bool first_cell = true;
        uint32_t open_frames = 0;
        size_t cell_in_pgc = 0;
        for (MuxProgram& program : pgc.programs) {
            for (size_t ci = 0; ci < program.cells.size(); ++ci) {
                MuxPgcCell& pcell = program.cells[ci];
                ++cell_in_pgc;
                if (angles && cell_in_pgc == 2) {
                    // This changes the PGC cell in the domain itself, so later steps see the
                    // raised number and a second run would raise it again. The range check comes
                    // after it and covers the new value.
                    ++pcell.vob_number;
                }
                if (pcell.vob_number == 0 || pcell.vob_number > vobs.size()) {
                    return ctx.Fail(kErrMuxObject, domain.vos_path, "Error in getting pVOB Class on writePGCInfo.");
                }
                MuxVob& vob = *vobs[pcell.vob_number - 1];
                if (pcell.cell_number == 0 || pcell.cell_number > vob.cells.size()) {
                    return ctx.Fail(kErrMuxObject, domain.vos_path, "Error in getting pC_PBIT Class on writePGCInfo.");
                }
                MuxCellPlayback& entry = vob.cells[pcell.cell_number - 1];
                // 0x02 stays for the first cell of a PGC and for any jump. A cell that follows its
                // predecessor in the same VOB gets 0x08, or 0x0A for a title cell flagged 1. The
                // first cell of the next VOB gets 0x0A if the join holds: by JoinSeamlessly for
                // titles, and for menus when the previous VOB was played to its last cell.
                uint32_t flags = 0x02;
                if (!first_cell) {
                    const bool same_vob_next = pcell.vob_number == previous_vob_number &&
                                               pcell.cell_number == previous_cell_number + 1;
                    const bool next_vob_first = pcell.cell_number == 1 && pcell.vob_number == previous_vob_number + 1;
                    if (title) {
                        if (same_vob_next) {
                            flags = pcell.flag == 1 ? 0x0A : 0x08;
                        } else if (next_vob_first && previous_vob != nullptr && JoinSeamlessly(*previous_vob, vob)) {
                            flags = 0x0A;
                        }
                    } else {
                        if (same_vob_next) {
                            flags = 0x08;
                        } else if (next_vob_first && previous_vob != nullptr &&
                                   previous_cell_number == previous_vob->cells.size()) {
                            flags = 0x0A;
                        }
                    }
                }
                uint32_t category = entry.category;
                if (title && program.flag != 0) {
                    // The upper four bits tell the first, last and middle cells of the block
                    // apart. The lower four are all set, so the join flags merged in below change
                    // nothing for these cells.
                    const uint32_t block = ci == 0 ? 0x5F : ci + 1 == program.cells.size() ? 0xDF : 0x9F;
                    category |= block << 24;
                } else if (!title || angle_count <= 1) {
                    entry.first_ilvu_end = 0;
                }
                category |= flags << 24;
                if (title) {
                    uint32_t ticks = 0;
                    if (vob.video_mode != 1 || vob.audio_count == 0) {
                        ticks = MeasuredCellTicks(records, pgc_position, vob.video_mode == 1 ? 1 : cell_in_pgc);
                    } else {
                        ticks = MeasuredCellTicks(records, pgc_position, 1);
                        // Worked example with a period of 3003: 990990 measured ticks less 45045
                        // leave 945945, or 315 frames. If the cell's nominal length is 300 frames,
                        // the time is cut to 300. Ticks of 45045 or fewer become 0 and do not
                        // wrap.
                        ticks = ticks > 45045 ? ticks - 45045 : 0;
                        const uint32_t nominal = CellFrames(entry.time, entry.frame_rate);
                        if (nominal < ticks / period) {
                            ticks = nominal * period;
                        }
                    }
                    entry.playback_time = FramesToBcdTime(ticks / period, static_cast<uint32_t>(rate_code));
                    // Supplies the frames left out of the total above, again counting only the
                    // first cell of a flagged program. At 25 frames per second, a start of
                    // 00:00:10:00 is frame 250; an end_pts 3600000 ticks past kMuxStartPts is
                    // frame 1000, so 750 are added.
                    if (open(pcell) && (program.flag == 0 || ci == 0)) {
                        const MuxCellTime& t = pcell.time;
                        const uint32_t start = ((t.start_hh * 60u + t.start_mm) * 60u + t.start_ss) * pcell.frame_rate + t.start_ff;
                        const uint32_t end = vob.end_pts > kMuxStartPts ? (vob.end_pts - kMuxStartPts) / period : 0;
                        open_frames += end > start ? end - start : 0;
                    }
                }
                body.Be32(category);
                body.Be32(entry.playback_time);
                body.Be32(entry.first_vobu_start);
                body.Be32(entry.first_ilvu_end);
                body.Be32(entry.last_vobu_start);
                body.Be32(entry.last_vobu_end);
                positions.Be16(pcell.vob_number);
                positions.U8(0);
                positions.U8(pcell.cell_number);
                previous_vob = &vob;
                previous_vob_number = pcell.vob_number;
                previous_cell_number = pcell.cell_number;
                first_cell = false;
            }
        }
        if (open_frames != 0) {
            mux::PutBe32(body.data.data() + time_at, FramesToBcdTime(frames + open_frames, static_cast<uint32_t>(rate_code)));
        }
        // The position table follows all playback entries of the PGC, which is why it was gathered
        // separately during the loop.
        body.data.insert(body.data.end(), positions.data.begin(), positions.data.end());
    }
    header.data.insert(header.data.end(), body.data.begin(), body.data.end());
    if (!ctx.pgc_file || !WriteAll(ctx.pgc_file.get(), header)) {
        return ctx.Fail(kErrFileIo, ctx.info_base + "pgc",
                        "Error in writing of PGC Information File - %s.\nPlease, check the disk space.",
                        (ctx.info_base + "pgc").c_str());
    }
    return 1;
}

int writeTMAPInfo(MuxContext& ctx, MuxDomain& domain) {
    const uint32_t n = static_cast<uint32_t>(domain.pgcs.size());
    Bytes file;
    file.Le32(n);
    for (auto& pgc_ptr : domain.pgcs) {
        MuxPgc& pgc = *pgc_ptr;
        // The flag stays 1 only while the cells run on without a gap: each must be the next cell
        // of the same VOB or cell 1 of the next VOB. Cells 1/1, 1/2, 2/1 (VOB/cell) keep it, while
        // 1/1, 1/3 clear it.
        uint32_t flag = 1;
        bool first = true;
        uint16_t vob = 0, cell = 0;
        for (const MuxProgram& program : pgc.programs) {
            if (program.cells.empty()) {
                return ctx.Fail(kErrMuxObject, "Writing in Time Map Search Information.",
                                "There is no PGC Cell Object in Program.");
            }
            if (program.flag != 0) {
                const MuxPgcCell& head = program.cells.front();
                if (!first && !(head.cell_number == 1 && head.vob_number == vob + 1)) {
                    flag = 0;
                    break;
                }
                first = false;
                vob = program.cells.back().vob_number;
                cell = head.cell_number;
                continue;
            }
            for (const MuxPgcCell& c : program.cells) {
                if (first) {
                    first = false;
                } else if (!((c.vob_number == vob && c.cell_number == cell + 1) ||
                             (c.cell_number == 1 && c.vob_number == vob + 1))) {
                    flag = 0;
                    break;
                }
                vob = c.vob_number;
                cell = c.cell_number;
            }
            // The break above leaves only the cell loop, so the flag is tested again here to leave
            // the program loop too.
            if (flag == 0) {
                break;
            }
        }
        pgc.time_map = flag;
        file.U8(flag);
    }
    const size_t offsets_at = file.size();
    for (uint32_t i = 0; i < n; ++i) {
        file.Le32(0);
    }
    const std::vector<NavRecord> records = ReadNavRecords(ctx);
    for (uint32_t i = 0; i < n; ++i) {
        MuxPgc& pgc = *domain.pgcs[i];
        // Takes the buffer address anew for each PGC, since appending may have moved it. A PGC
        // without a time map still gets an offset, equal to the point where the next PGC's data
        // begins.
        mux::PutLe32(file.data.data() + offsets_at + 4 * i, static_cast<uint32_t>(file.size()));
        if (pgc.time_map != 1) {
            continue;
        }
        size_t at = 0;
        bool matched_any = false;
        for (const MuxProgram& program : pgc.programs) {
            auto matches = [](const NavRecord& r, const MuxPgcCell& c) {
                return r.b[6] == c.vob_number && r.b[7] == c.cell_number;
            };
            if (program.flag != 0) {
                const MuxPgcCell& head = program.cells.front();
                for (; at < records.size(); ++at) {
                    if (matches(records[at], head)) {
                        file.Le32(records[at].a[1]);
                        file.Le32(records[at].a[0]);
                    }
                }
                continue;
            }
            for (const MuxPgcCell& c : program.cells) {
                for (; at < records.size(); ++at) {
                    if (matches(records[at], c)) {
                        matched_any = true;
                        file.Le32(records[at].a[1]);
                        file.Le32(records[at].a[0]);
                    } else if (matched_any) {
                        break;
                    }
                }
            }
        }
    }
    if (!ctx.map_file || !WriteAll(ctx.map_file.get(), file)) {
        return ctx.Fail(kErrFileIo, ctx.info_base + "map",
                        "Error in writing of TMAP Information File - %s.\nPlease, check the disk space.",
                        (ctx.info_base + "map").c_str());
    }
    return 1;
}

}  // namespace fw
