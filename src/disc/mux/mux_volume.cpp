/*
 * Builds the multiplexer's tree of domains, angle blocks, VOBs and program chains from the
 * authoring engine's project, probing video and audio on the way. Control starts in
 * MakeVolumeStructure, which handles the volume menus first and then each title set. Within a
 * domain the VOBs are filled before the program chains, because probing a VOB writes the
 * television standard back into the engine's video object and the program chains read it from
 * there. A failure is passed up as 0 and leaves the tree partly filled.
 */
#include "disc/mux/mux_volume.h"

#include <cmath>

#include "disc/author/project.h"
#include "disc/mux/mux_context.h"
#include "disc/mux/stream_probes.h"
#include "disc/mux/title_feed_supplier.h"

namespace fw {
namespace {

// The suffix is joined straight onto base, so base must already end with its dot:
// "/disc/vmgm/video_ts." gives "/disc/vmgm/video_ts.pgc".
void SetWorkFiles(CDiscAuth_WorkFiles& files, const std::string& base) {
    files.pgc = base + "pgc";
    files.map = base + "map";
    files.cel = base + "cel";
    files.vbu = base + "vbu";
    files.vos = base + "vos";
    files.pal = base + "pal";
}

// Counts at the whole rate without any drop-frame correction: 100000 frames at 30 are 3333 seconds
// and 10 frames, so 00:55:33:10. A negative count would wrap in the unsigned bytes, which is why
// callers deal with an open end before calling.
void SplitFrames(int64_t frames, int rate, uint8_t& hh, uint8_t& mm, uint8_t& ss, uint8_t& ff) {
    hh = static_cast<uint8_t>(frames / rate / 3600);
    mm = static_cast<uint8_t>(frames / rate / 60 % 60);
    ss = static_cast<uint8_t>(frames / rate % 60);
    ff = static_cast<uint8_t>(frames % rate);
}

// Needs the VOB's final ntsc value, since it selects both the frame rate and the way the engine's
// times become frame numbers.
void FillCellTimes(const CDiscAuth_CellRef& ref, MuxCellPlayback& cell, int32_t ntsc) {
    int64_t start = 0;
    int64_t end = 0;
    int rate = 25;
    if (ntsc == 1) {
        start = ref.GetStartFrameNumber();
        end = ref.GetEndFrameNumber();
        rate = 30;
    } else {
        // The cast drops a partial frame, so a start of 1.5 seconds is 37.5 frames and becomes 37.
        // A negative duration marks a cell without a fixed end and is carried on as -1.
        start = static_cast<int64_t>(ref.start * 25);
        end = ref.duration < 0 ? -1 : static_cast<int64_t>((ref.start + ref.duration) * 25);
    }
    MuxCellTime& t = cell.time;
    SplitFrames(start, rate, t.start_hh, t.start_mm, t.start_ss, t.start_ff);
    // An open end is stored as 24:00:00:00, which keeps it later than any start within a day.
    if (end == -1) {
        t.end_hh = 24;
        t.end_mm = t.end_ss = t.end_ff = 0;
    } else {
        SplitFrames(end, rate, t.end_hh, t.end_mm, t.end_ss, t.end_ff);
    }
    // The length is taken from the split fields so that the 24-hour end needs no special case.
    // From 00:00:10:05 to 00:01:00:00 at 25 is 50 seconds, and 50 * 25 + 0 - 5 gives 1245 frames.
    const int64_t seconds = (t.end_hh * 3600 + t.end_mm * 60 + t.end_ss) - (t.start_hh * 3600 + t.start_mm * 60 + t.start_ss);
    const int64_t frames = seconds * rate + t.end_ff - t.start_ff;
    // An end before the start counts as length 0 instead of wrapping in the unsigned conversion.
    // The second argument is the rate code, 3 for 30 frames and 1 for 25.
    cell.playback_time = FramesToBcdTime(static_cast<uint32_t>(frames < 0 ? 0 : frames), ntsc == 1 ? 3 : 1);
    cell.category = uint32_t{ref.category} << 8;
    cell.frame_rate = static_cast<uint8_t>(rate);
}

// Stores the probe's findings twice: in the VOB for the multiplexer and in the engine's video
// object. FillMuxPgc later picks its frame rate from the pal flag written here.
int FillMuxVideo(MuxContext& ctx, CDiscAuth_Video& video, MuxVob& vob) {
    vob.video_start = video.start;
    vob.video_end = video.end;
    VideoProbe probe;
    if (ProbeVideoStream(ctx, vob.video_path, &probe) == 0) {
        return 0;
    }
    vob.mpeg2 = probe.mpeg2;
    vob.ntsc = probe.ntsc;
    vob.aspect = probe.aspect;
    // The engine's flags have the opposite sense to the probe's, hence the inversions: an aspect
    // of 0 means 16:9 and sets wide to 1.
    video.mpeg1 = probe.mpeg2 == 0 ? 1 : 0;
    video.pal = probe.ntsc == 0 ? 1 : 0;
    video.wide = probe.aspect == 0 ? 1 : 0;
    return 1;
}

// Fills one slot from one engine audio entry and writes the probed format back to that entry. The
// VOB's video must have been probed already, because the frame count below depends on vob.ntsc.
int FillMuxAudio(MuxContext& ctx, CDiscAuth_Audio& audio, MuxVob& vob, int slot_count, int slot) {
    if (slot_count < 1) {
        vob.audio_count = 0;
        return 1;
    }
    MuxAudioSlot& a = vob.audio[slot];
    a.engine_start = audio.start;
    a.engine_end = audio.end;
    a.stream_selector = audio.stream;
    // The span from start to end in whole frames, rounded down: 10 seconds give 299 for NTSC and
    // 250 otherwise.
    a.offset_frames = static_cast<int32_t>((a.engine_end - a.engine_start) * (vob.ntsc == 1 ? 29.97002997 : 25.0));
    a.path = audio.path;
    a.start_offset = 0;
    a.second_value = 0;
    AudioProbe probe;
    if (ProbeAudioStream(ctx, a.path, &probe, a.stream_selector) == 0) {
        return 0;
    }
    a.type = probe.type;
    a.byte_order = probe.byte_order;
    a.ac3_prefix = probe.ac3_prefix;
    a.channels = probe.channels;
    a.data_offset = probe.data_offset;
    a.data_length = probe.data_length;
    a.container_bytes = probe.container_bytes;
    // Codes other than 0 and 2 are taken as 96 kHz. In the same way, bit codes other than 1 and 2
    // mean 16 bits.
    a.rate = probe.rate_code == 0 ? 48 : probe.rate_code == 2 ? 44100 : 96;
    a.bits = probe.bits_code == 1 ? 20 : probe.bits_code == 2 ? 24 : 16;
    // Translates the probe's type into the engine's encoding number, so linear PCM, type 3,
    // becomes 4. A type outside 0 to 3 must not index the table and is passed on unchanged.
    static constexpr int32_t kEncoding[4] = {0, 3, 2, 4};
    audio.encoding = probe.type >= 0 && probe.type < 4 ? kEncoding[probe.type] : probe.type;
    audio.bits = probe.bits_code == 3 ? 0 : probe.bits_code;
    if (probe.rate_code == 0) {
        audio.rate = 0;
    } else if (probe.rate_code == 1) {
        audio.rate = 1;
    }
    audio.channels = probe.channels;
    return 1;
}

CDiscAuth_VOB* VobAt(const std::vector<std::unique_ptr<CDiscAuth_VOB>>& list, size_t i) {
    return i < list.size() ? list[i].get() : nullptr;
}

// Menu VOBs are numbered from 1 in list order. An empty entry stops the build, since skipping it
// would shift the numbers after it.
int AddMenuVobs(MuxContext& ctx, MuxDomain& domain, const std::vector<std::unique_ptr<CDiscAuth_VOB>>& list,
                const char* step, const char* message) {
    for (size_t i = 0; i < list.size(); ++i) {
        const CDiscAuth_VOB* engine_vob = VobAt(list, i);
        if (engine_vob == nullptr) {
            return ctx.Fail(kErrEngineObject, step, "%s", message);
        }
        auto vob = std::make_unique<MuxVob>();
        vob->number = static_cast<uint16_t>(i + 1);
        // The domain takes ownership before the VOB is filled, so the plain pointer is kept for
        // the call. It stays valid when the vector grows, because only the owning pointers move.
        MuxVob* raw = vob.get();
        domain.vobs.push_back(std::move(vob));
        if (FillMuxVob(ctx, *raw, *engine_vob) == 0) {
            return 0;
        }
    }
    return 1;
}

// A menu or title without a single program chain is an error, not an empty result.
int AddPgcs(MuxContext& ctx, MuxDomain& domain, const std::vector<CDiscAuth_PGC>& pgcs, CDiscAuth_Project& engine,
            const char* none_message) {
    if (pgcs.empty()) {
        return ctx.Fail(kErrEngineObject, "", "%s", none_message);
    }
    for (const CDiscAuth_PGC& engine_pgc : pgcs) {
        auto pgc = std::make_unique<MuxPgc>();
        MuxPgc* raw = pgc.get();
        domain.pgcs.push_back(std::move(pgc));
        if (FillMuxPgc(ctx, *raw, engine_pgc, engine) == 0) {
            return 0;
        }
    }
    return 1;
}

}  // namespace

// The pointers are borrowed from the domain and dangle once ClearStreamLists has run. The builders
// fill either vobs or blocks of a domain, so in practice one of the two loops adds nothing.
std::vector<MuxVob*> MuxDomain::AllVobs() const {
    std::vector<MuxVob*> all;
    for (const auto& vob : vobs) {
        all.push_back(vob.get());
    }
    for (const auto& block : blocks) {
        for (const auto& vob : block->vobs) {
            all.push_back(vob.get());
        }
    }
    return all;
}

// The video comes first because the cell times and audio frame counts below use the standard it
// establishes. Cells are appended, so the VOB must be a new one.
int FillMuxVob(MuxContext& ctx, MuxVob& vob, const CDiscAuth_VOB& engine_vob) {
    vob.engine_id = engine_vob.id;
    CDiscAuth_Video* video = engine_vob.GetVideo();
    if (video == nullptr) {
        return ctx.Fail(kErrEngineObject, "Getting Video from VOB", "Error in GetVideo in API_CORE_VOB.");
    }
    vob.has_video = 1;
    vob.video_path = video->path;
    vob.video_mode = video->mode == 1 ? 1 : 0;
    // A VOB without a video path is not probed and keeps the defaults, among them NTSC.
    if (!vob.video_path.empty() && FillMuxVideo(ctx, *video, vob) == 0) {
        return 0;
    }
    for (const CDiscAuth_CellRef& ref : engine_vob.cell_refs) {
        MuxCellPlayback cell;
        FillCellTimes(ref, cell, vob.ntsc);
        vob.cells.push_back(cell);
    }
    const int slot_count = static_cast<int>(engine_vob.audio_groups.size());
    // Groups beyond the eighth are dropped, which keeps the slot index inside the fixed array.
    vob.audio_count = slot_count > kMaxAudioSlots ? kMaxAudioSlots : slot_count;
    for (int i = 0; i < vob.audio_count; ++i) {
        // Every entry of a group that has a path goes to the same slot, so the last one remains.
        // Each is still probed, and a failure of any of them ends the build.
        for (const CDiscAuth_Audio& audio : engine_vob.audio_groups[i].audios) {
            if (audio.path.empty()) {
                continue;
            }
            // The VOB arrives as const, but FillMuxAudio has to store the probed encoding, bits,
            // rate and channels in the engine's entry.
            CDiscAuth_Audio& writable = const_cast<CDiscAuth_Audio&>(audio);
            if (FillMuxAudio(ctx, writable, vob, vob.audio_count, i) == 0) {
                return 0;
            }
        }
    }
    const int spu_count = static_cast<int>(engine_vob.subpicture_groups.size());
    vob.subpicture_count = spu_count > kMaxSubpictureStreams ? kMaxSubpictureStreams : spu_count;
    for (int i = 0; i < vob.subpicture_count; ++i) {
        for (const CDiscAuth_Subpicture& spu : engine_vob.subpicture_groups[i].subpictures) {
            vob.subpicture_paths[i] = spu.path;
        }
    }
    return 1;
}

// Resolves the engine's VOB and cell identifiers to numbers counted from 1. Programs are numbered
// through the whole chain, and cell_count sums the cells of all its programs.
int FillMuxPgc(MuxContext& ctx, MuxPgc& pgc, const CDiscAuth_PGC& engine_pgc, CDiscAuth_Project& engine) {
    pgc.program_count = static_cast<uint16_t>(engine_pgc.programs.size());
    uint16_t program_number = 0;
    for (const CDiscAuth_Program& engine_program : engine_pgc.programs) {
        ++program_number;
        MuxProgram program;
        program.flag = engine_program.flag == 1 ? 1 : 0;
        for (const CDiscAuth_Cell& engine_cell : engine_program.cells) {
            MuxPgcCell cell;
            ++pgc.cell_count;
            uint32_t vob_number = 0;
            CDiscAuth_VOB* vob = engine.ProjGetVOB(engine_cell.vob_id, &vob_number);
            if (vob == nullptr) {
                return ctx.Fail(kErrEngineObject, "Getting VOB on GetVOB()", "Error in getting EngVOB from API for VOB_ID.");
            }
            cell.vob_number = static_cast<uint16_t>(vob_number);
            uint32_t unused = 0;
            cell.cell_number = static_cast<uint16_t>(engine.GetCellIndex(engine_cell.vob_id, engine_cell.cell_id, &unused));
            cell.program_number = program_number;
            const CDiscAuth_Video* video = vob->GetVideo();
            if (video == nullptr) {
                return ctx.Fail(kErrEngineObject, "", "Error in getting EngVideo from API Class on API_CORE_PGC.");
            }
            const int rate = video->pal == 1 ? 25 : 30;
            cell.frame_rate = static_cast<uint8_t>(rate);
            // An index of 0 means the cell was not found. Both limits are checked because
            // cell_number - 1 is used as an index right after.
            if (cell.cell_number == 0 || cell.cell_number > vob->cell_refs.size()) {
                return ctx.Fail(kErrEngineObject, "Getting Cell from Program of PGC",
                                "Error in getting EngCell from API Class.");
            }
            const CDiscAuth_CellRef& ref = vob->cell_refs[cell.cell_number - 1];
            cell.flag = ref.flag == 1 ? 1 : 0;
            int64_t start = 0, end = 0;
            if (rate == 30) {
                start = ref.GetStartFrameNumber();
                end = ref.GetEndFrameNumber();
            } else {
                start = static_cast<int64_t>(ref.start * 25);
                end = ref.duration < 0 ? -1 : static_cast<int64_t>((ref.start + ref.duration) * 25);
            }
            SplitFrames(start, rate, cell.time.start_hh, cell.time.start_mm, cell.time.start_ss, cell.time.start_ff);
            if (end < 0) {
                // The other end fields are still 0 from their initializers, so this alone gives
                // 24:00:00:00.
                cell.time.end_hh = 24;
            } else {
                SplitFrames(end, rate, cell.time.end_hh, cell.time.end_mm, cell.time.end_ss, cell.time.end_ff);
            }
            program.cells.push_back(cell);
        }
        pgc.programs.push_back(std::move(program));
    }
    return 1;
}

// Only appends to the volume, so the lists must be empty on entry; a second run needs
// ClearStreamLists first.
int MakeVolumeStructure(MuxContext& ctx, MuxVolume& volume, CDiscAuth_Project& engine) {
    ctx.engine = &engine;
    std::string root = engine.root_path;
    // One trailing slash is removed because the paths below begin with their own. A root of "/" is
    // left as it is.
    if (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    volume.root = root;
    ctx.root = root;
    if (!engine.vmg.menu_vobs.empty() && engine.vmg.has_menu == 1) {
        SetWorkFiles(engine.vmg.files, root + "/vmgm/video_ts.");
        if (AddMenuVobs(ctx, volume.vmg, engine.vmg.menu_vobs, "Getting VOB from VMG", "Error in Get VMG VOB from API Class") == 0) {
            return 0;
        }
        for (const CDiscAuth_Menu& menu : engine.vmg.menus) {
            if (AddPgcs(ctx, volume.vmg, menu.pgcs, engine, "None of PGCs for VMG") == 0) {
                return 0;
            }
        }
    }
    int n = 0;
    for (const auto& engine_vts : engine.vts) {
        ++n;
        if (!engine_vts) {
            return ctx.Fail(kErrEngineObject, "Getting VTS", "Error in getting DiscAuth_VTS class on MakeVolumeStructure.");
        }
        // The work file names are set even for a title set without menus or titles. With n as 1
        // the menu base is "/vts_1/menu/vts_1m." below the root.
        SetWorkFiles(engine_vts->menu_files, root + FormatText("/vts_%d/menu/vts_%dm.", n, n));
        SetWorkFiles(engine_vts->title_files, root + FormatText("/vts_%d/titles/vts_%dt.", n, n));
        auto vts = std::make_unique<MuxVts>();
        MuxVts* raw = vts.get();
        volume.vts.push_back(std::move(vts));
        if (engine_vts->has_menus == 1) {
            if (AddMenuVobs(ctx, raw->menus, engine_vts->menu_vobs, "Getting VOB from VTS Menu",
                            "Error in getting VMG VOB from API Class") == 0) {
                return 0;
            }
            for (const CDiscAuth_Menu& menu : engine_vts->menus) {
                if (AddPgcs(ctx, raw->menus, menu.pgcs, engine, "None of PGCs for VTS Menu") == 0) {
                    return 0;
                }
            }
        }
        if (engine_vts->has_titles == 1) {
            for (const CDiscAuth_TitleVOB& title_vob : engine_vts->title_vobs) {
                // Every title VOB becomes a block, also when it has just one angle. The VOBs
                // inside keep number 0, since that field counts menu VOBs only.
                auto block = std::make_unique<MuxAngleBlock>();
                MuxAngleBlock* block_raw = block.get();
                raw->titles.blocks.push_back(std::move(block));
                for (const auto& engine_vob : title_vob.vobs) {
                    if (!engine_vob) {
                        return ctx.Fail(kErrEngineObject, "Getting VOB from TitleVOB",
                                        "Error in getting VTS VOB of Angle block from API Class");
                    }
                    auto vob = std::make_unique<MuxVob>();
                    MuxVob* vob_raw = vob.get();
                    block_raw->vobs.push_back(std::move(vob));
                    if (FillMuxVob(ctx, *vob_raw, *engine_vob) == 0) {
                        return 0;
                    }
                }
            }
            for (const CDiscAuth_Title& title : engine_vts->titles) {
                if (AddPgcs(ctx, raw->titles, title.pgcs, engine, "None of PGCs for VTS Titles") == 0) {
                    return 0;
                }
            }
        }
    }
    return 1;
}

// Destroying the VOBs also releases the files and suppliers they own. The root path stays.
void ClearStreamLists(MuxVolume& volume) {
    volume.vmg.vobs.clear();
    volume.vmg.pgcs.clear();
    volume.vts.clear();
}

}  // namespace fw
