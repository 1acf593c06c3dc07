/*
 * Prepares the output folders of a run, then multiplexes the volume's domains one after another.
 * RunMultiplexer binds the context, PrepareOutputFolders clears former output, names the new VOB
 * files and adds up the input sizes, and MakeDVDStream takes the menus and titles through MuxVOB
 * and the information writers. The domains share the counters and open files in the context, so
 * each must reset the counters before its first VOB and close its files before the next begins.
 * The steps answer 1 for success and 0 for failure, and a 0 is handed up until the run ends.
 */
#include <filesystem>
#include <system_error>

#include "disc/author/project.h"
#include "disc/mux/mux_steps.h"
#include "disc/mux/output_file.h"
#include "disc/mux/stream_probes.h"

namespace fw {
namespace {

// Bounds the loops over numbered files, which otherwise stop at the first number that is not
// there.
constexpr int kMaxNumbered = 999;

// The link itself is looked at, not its target, so a dangling link counts as present. An error
// while looking counts as absent unless the status still names an existing entry.
bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// Creates the folder unless something of that name exists.
int CreateFolder(MuxContext& ctx, const std::string& path, const char* message) {
    // A plain file of that name also passes here. Only one level is created below, so callers make
    // the parent folder first.
    if (Exists(path)) {
        return 1;
    }
    std::error_code error;
    if (!std::filesystem::create_directory(path, error) || error) {
        return ctx.Fail(kErrFolderCreate, path, "%s", message);
    }
    return 1;
}

std::string UpperVobName(int n, int k) { return FormatText("VTS_%02d_%d.VOB", n, k); }

}  // namespace

// The answer tells whether something of that name was found, not whether it is gone: a failed
// removal still gives 1. The loops over numbered files rely on this and end at the first 0.
int RemovePath(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    if (!std::filesystem::exists(status)) {
        return 0;
    }
    // An empty folder goes as a file does; one that still holds entries stays.
    std::filesystem::remove(path, error);
    return 1;
}

// Covers the information file, its backup and the title VOBs from number 1 up to the first gap.
// The menu VOB, number 0, is left to the callers, since menus and titles can be rebuilt
// separately.
void RemoveTitleSetFiles(MuxContext& ctx, int n) {
    const std::string folder = ctx.root + "/VIDEO_TS/";
    RemovePath(folder + FormatText("VTS_%02d_0.IFO", n));
    RemovePath(folder + FormatText("VTS_%02d_0.BUP", n));
    for (int k = 1; k < kMaxNumbered; ++k) {
        if (RemovePath(folder + UpperVobName(n, k)) == 0) {
            break;
        }
    }
}

// Removes what an earlier, larger project left beyond the present counts. With 3 menu VOBs in the
// volume, numbers 1 to 3 stay and deletion starts at 4. The title sets are dereferenced unchecked;
// PrepareOutputFolders has refused null ones before it calls this.
int RemoveStaleOutput(MuxContext& ctx) {
    const std::string& r = ctx.root;
    MuxVolume& volume = *ctx.volume;
    for (int k = static_cast<int>(volume.vmg.vobs.size()) + 1; k <= kMaxNumbered; ++k) {
        if (RemovePath(r + FormatText("/vmgm/video_ts%d.vob", k)) == 0) {
            break;
        }
    }
    int n = 0;
    for (const auto& vts : volume.vts) {
        ++n;
        for (int k = static_cast<int>(vts->menus.vobs.size()) + 1; k <= kMaxNumbered; ++k) {
            if (RemovePath(r + FormatText("/vts_%d/menu/vts_%dm%d.vob", n, n, k)) == 0) {
                break;
            }
        }
        RemovePath(r + FormatText("/VIDEO_TS/VTS_%02d_0.VOB", n));
        const int title_vobs = static_cast<int>(vts->titles.AllVobs().size());
        for (int k = title_vobs + 1; k <= kMaxNumbered; ++k) {
            if (RemovePath(r + "/VIDEO_TS/" + UpperVobName(n, k)) == 0) {
                break;
            }
        }
    }
    // Title sets past the volume's last one go entirely: with 2 in the volume the search starts at
    // vts_3 and ends at the first folder that does not exist. The subfolders are removed before
    // the folder that holds them.
    for (n = static_cast<int>(volume.vts.size()) + 1; Exists(r + FormatText("/vts_%d", n)); ++n) {
        RemoveFolderTree(r + FormatText("/vts_%d/menu", n));
        RemoveFolderTree(r + FormatText("/vts_%d/titles", n));
        RemoveFolderTree(r + FormatText("/vts_%d", n));
        RemovePath(r + FormatText("/VIDEO_TS/VTS_%02d_0.VOB", n));
        RemoveTitleSetFiles(ctx, n);
    }
    return 1;
}

// Proves that the inputs can be opened and adds their lengths to total_input, the divisor of the
// progress percentage. A file used by two VOBs is counted twice. Audio paths that IsMpgFile
// accepts are neither opened nor counted here.
int CheckVOBInputFiles(MuxContext& ctx, MuxVob& vob) {
    auto count = [&](const std::string& path) {
        CFile file;
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) {
            return ctx.Fail(kErrFileOpen, path, "%s file open failed.", path.c_str());
        }
        ctx.total_input += file.GetLength();
        return 1;
    };
    if (!vob.video_path.empty() && count(vob.video_path) == 0) {
        return 0;
    }
    for (int i = 0; i < vob.audio_count; ++i) {
        const std::string& path = vob.audio[i].path;
        if (!path.empty() && !IsMpgFile(path) && count(path) == 0) {
            return 0;
        }
    }
    return 1;
}

// The kind selects the naming: 0 for the volume's menus, 1 for a title set's menus, 2 for titles.
// Titles are numbered straight through the angle blocks, so blocks of 1 and 3 VOBs get number 1
// and then 2 to 4.
int AssignVOBFile(MuxContext& ctx, int kind, int n, const std::string& folder, MuxDomain& domain) {
    int k = 1;
    if (kind == 2) {
        for (const auto& block : domain.blocks) {
            if (!block) {
                return ctx.Fail(kErrMuxObject, FormatText("VTS%d_TITLES", n), "Error in AngleBlk on AssignVOBFile.");
            }
            for (const auto& vob : block->vobs) {
                vob->output_path = folder + FormatText("/vts_%02d_%d.vob", n, k++);
                if (CheckVOBInputFiles(ctx, *vob) == 0) {
                    return 0;
                }
            }
        }
        return 1;
    }
    for (const auto& vob : domain.vobs) {
        if (kind == 0) {
            vob->output_path = folder + FormatText("/video_ts%d.vob", k);
        } else {
            vob->output_path = folder + FormatText("/vts_%dm%d.vob", n, k);
        }
        ++k;
        if (CheckVOBInputFiles(ctx, *vob) == 0) {
            return 0;
        }
    }
    return 1;
}

int PrepareOutputFolders(MuxContext& ctx) {
    const std::string& r = ctx.root;
    CDiscAuth_Project& engine = *ctx.engine;
    MuxVolume& volume = *ctx.volume;
    if (CreateFolder(ctx, r + "/VIDEO_TS", "'VIDEO_TS' directory creation failed.\nPlease, check up the directory status.") == 0 ||
        CreateFolder(ctx, r + "/DVDTmp", "'DVDTmp' directory creation failed.\nPlease, check up the directory status.") == 0) {
        return 0;
    }
    // Old menu output is deleted only when the project has a menu; otherwise an existing vmgm
    // folder is kept as it is, and is created if absent.
    if (engine.vmg.has_menu == 1) {
        RemovePath(r + "/VIDEO_TS/VIDEO_TS.VOB");
        RemoveFolderTree(r + "/vmgm");
        if (CreateFolder(ctx, r + "/vmgm", "'vmgm' directory creation failed.\nPlease, check up the directory status.") == 0) {
            return 0;
        }
        if (!volume.vmg.vobs.empty()) {
            volume.vmg.vos_path = r + "/vmgm/video_ts.vos";
            if (AssignVOBFile(ctx, 0, 0, r + "/vmgm", volume.vmg) == 0) {
                ctx.Log("AssignVOBFile() with %s failed.", (r + "/vmgm").c_str());
                return 0;
            }
        }
    } else if (CreateFolder(ctx, r + "/vmgm", "'vmgm' directory creation failed.\nPlease, check up the directory status.") == 0) {
        return 0;
    }
    // Runs to the longer of the two lists, so that a title set known to only one side is reported
    // as an error instead of being passed over.
    for (size_t i = 0; i < engine.vts.size() || i < volume.vts.size(); ++i) {
        const int n = static_cast<int>(i + 1);
        CDiscAuth_VTS* engine_vts = i < engine.vts.size() ? engine.vts[i].get() : nullptr;
        MuxVts* vts = i < volume.vts.size() ? volume.vts[i].get() : nullptr;
        if (engine_vts == nullptr) {
            return ctx.Fail(kErrEngineObject, FormatText("VTS%d", n), "Error in getting EngVTS from API Class.");
        }
        if (vts == nullptr) {
            return ctx.Fail(kErrMuxObject, FormatText("VTS%d", n), "Error in getting VTS from Core Class.");
        }
        const std::string vts_folder = r + FormatText("/vts_%d", n);
        if ((engine_vts->has_menus == 1 || engine_vts->has_titles == 1) &&
            CreateFolder(ctx, vts_folder, "'vts' directory creation failed.\nPlease, check up the directory status") == 0) {
            return 0;
        }
        // The old menu folder goes even when the title set has no menu VOBs now; a new one and a
        // VOS path are made only if there are some. Titles below follow the same pattern.
        if (engine_vts->has_menus == 1) {
            const std::string menu_folder = vts_folder + "/menu";
            RemovePath(r + FormatText("/VIDEO_TS/VTS_%02d_0.VOB", n));
            RemoveFolderTree(menu_folder);
            if (!vts->menus.vobs.empty()) {
                if (CreateFolder(ctx, menu_folder, "'VTS Menu' directory creation failed.\nPlease, check up the directory status") == 0) {
                    return 0;
                }
                vts->menus.vos_path = menu_folder + FormatText("/vts_%dm.vos", n);
                if (AssignVOBFile(ctx, 1, n, menu_folder, vts->menus) == 0) {
                    return 0;
                }
            }
        }
        if (engine_vts->has_titles == 1) {
            const std::string title_folder = vts_folder + "/titles";
            RemoveFolderTree(title_folder);
            RemoveTitleSetFiles(ctx, n);
            if (!vts->titles.blocks.empty()) {
                if (CreateFolder(ctx, title_folder, "'VTS titles' directory creation failed.\nPlease, check up the directory status") == 0) {
                    return 0;
                }
                vts->titles.vos_path = title_folder + FormatText("/vts_%dt.vos", n);
                if (AssignVOBFile(ctx, 2, n, r + "/VIDEO_TS", vts->titles) == 0) {
                    return 0;
                }
            }
        }
    }
    return RemoveStaleOutput(ctx);
}

// Must run before OpenTitleVOBFile, which raises title_file_number first and so names the first
// file of the domain with 1. The piece sizes are not touched here; opening a title file resets
// them.
void ResetDomainCounters(MuxContext& ctx) {
    ctx.vob_packs = 0;
    ctx.last_video_pack = 0;
    ctx.vob_counter = 0;
    ctx.title_file_number = 0;
}

// Closing can still throw on a write error, so the result has to be checked before the file counts
// as written. An exception whose cause is none is taken as success.
int CloseVobOutput(MuxContext& ctx, CFile& file) {
    const std::string path = file.GetFilePath();
    try {
        file.Close();
        return 1;
    } catch (const CFileException& error) {
        file.Abort();
        if (error.m_cause == CFileException::none) {
            return 1;
        }
        return ctx.Fail(kErrFileIo, path, "Write failure into file %s", path.c_str());
    }
}

int OpenTitleVOBFile(MuxContext& ctx) {
    if (ctx.title_vob && ctx.title_vob->IsOpen() && CloseVobOutput(ctx, *ctx.title_vob) == 0) {
        return 0;
    }
    ++ctx.title_file_number;
    ctx.pieces.fill(0);
    ctx.piece_count = 1;
    auto file = std::make_unique<MuxOutputFile>();
    const std::string path = ctx.title_vob_base + FormatText("%d.VOB", ctx.title_file_number);
    if (!file->Open(path, CFile::modeCreate | CFile::modeReadWrite | CFile::shareDenyNone)) {
        ctx.title_vob.reset();
        return ctx.Fail(kErrFileCreate, ctx.title_vob_base, "%s file creation failed", ctx.title_vob_base.c_str());
    }
    ctx.title_vob = std::move(file);
    return 1;
}

int CheckTitleVOBSplit(MuxContext& ctx) {
    if (!ctx.title_vob || !ctx.title_vob->IsOpen()) {
        return 1;
    }
    uint64_t length = 0;
    try {
        // Taking the length writes out the packs gathered so far.
        length = ctx.title_vob->GetLength();
    } catch (const CFileException&) {
        const std::string path = ctx.title_vob->GetFilePath();
        return ctx.Fail(kErrFileIo, path, "Write failure into file %s", path.c_str());
    }
    // Only a length above the limit starts a new file. The default limit is exactly 460800 packs
    // of 2048 bytes, so a file of that size goes on and one pack more ends it. Packs written
    // between two calls can take a file past the limit.
    return length > ctx.split_limit ? OpenTitleVOBFile(ctx) : 1;
}

// Brings the last piece up to date with the packs of the given slots. With the default limit,
// 460800 packs fill piece 0 with 943718400 bytes. At 460900 packs the limit is passed: piece 0
// keeps its size and piece 1 opens with the 204800 bytes beyond it. At 461000 packs piece 1
// becomes 409600.
void UpdateVOBPieceSize(MuxContext& ctx, int slots) {
    uint64_t packs = 0;
    for (int i = 0; i < slots && i < 9; ++i) {
        packs += ctx.slots[i].pack_count;
    }
    const uint64_t bytes = packs * 2048;
    uint64_t before_last = 0;
    for (int i = 0; i + 1 < ctx.piece_count; ++i) {
        before_last += ctx.pieces[i];
    }
    const uint64_t rest = bytes - before_last;
    // Once all 32 entries are in use, the last piece simply keeps growing, so the index stays
    // inside the array.
    if (rest > ctx.split_limit && ctx.piece_count < static_cast<int>(ctx.pieces.size())) {
        const uint64_t all = before_last + ctx.pieces[ctx.piece_count - 1];
        ctx.pieces[ctx.piece_count] = bytes - all;
        ++ctx.piece_count;
    } else {
        ctx.pieces[ctx.piece_count - 1] = rest;
    }
}

namespace {

// Just one of the two domain pointers is set; the other is null.
int FinishDomain(MuxContext& ctx, MuxDomain* menus, MuxDomain* titles, int angle_count) {
    MuxDomain& domain = menus != nullptr ? *menus : *titles;
    // Each writer's failure fails the run; the files of the domain are closed either way.
    int ok = WriteVOBUEndAddress(ctx);
    // The call stands left of the && so that it runs even after an earlier failure. With the
    // operands swapped, one failure would skip the remaining writers and the closing of the VOS
    // file.
    ok = WriteC_ADTInfo(ctx, menus, titles) != 0 && ok != 0;
    ok = writePGCInfo(ctx, 0, angle_count, menus, titles) != 0 && ok != 0;
    ok = writeTMAPInfo(ctx, domain) != 0 && ok != 0;
    ok = CloseVOSInfoFile(ctx) != 0 && ok != 0;
    return ok;
}

int MuxMenuDomain(MuxContext& ctx, MuxDomain& domain) {
    const std::string& vos = domain.vos_path;
    if (OpenVOSInfoFile(ctx, vos) == 0) {
        ctx.Log("OpenVOSInfoFile failed in %s.", vos.c_str());
        CloseVOSInfoFile(ctx);
        return 0;
    }
    // Menus write their VOB count before multiplexing, while titles write their VOS entries after
    // it.
    if (WriteVOSInitialCount(ctx, static_cast<int>(domain.vobs.size())) == 0) {
        ctx.Log("WriteVOSInitialCount failed in %s.", vos.c_str());
        CloseVOSInfoFile(ctx);
        return 0;
    }
    ResetDomainCounters(ctx);
    ctx.vob_counter = 0;
    if (MuxVOB(ctx, 0, 0, vos, domain.AllVobs(), 0, 0) == 0) {
        ctx.Log("MuxVOB failed in %s.", vos.c_str());
        CloseVOSInfoFile(ctx);
        return 0;
    }
    return FinishDomain(ctx, &domain, nullptr, 1);
}

int MuxTitleDomain(MuxContext& ctx, MuxDomain& domain, int n) {
    const std::string& vos = domain.vos_path;
    if (OpenVOSInfoFile(ctx, vos) == 0) {
        ctx.Log("OpenVOSInfoFile failed in %s.", vos.c_str());
        CloseVOSInfoFile(ctx);
        return 0;
    }
    // The base path and the zeroed file number must both be in place before the file is opened, as
    // its name is built from them.
    ResetDomainCounters(ctx);
    ctx.title_vob_base = ctx.root + FormatText("/VIDEO_TS/VTS_%02d_", n);
    if (OpenTitleVOBFile(ctx) == 0) {
        ctx.Log("OpenTitleVOBFile failed in %s.", ctx.title_vob_base.c_str());
        CloseVOSInfoFile(ctx);
        return 0;
    }
    ctx.vob_counter = 0;
    for (size_t b = 0; b < domain.blocks.size(); ++b) {
        MuxAngleBlock* block = domain.blocks[b].get();
        if (block == nullptr) {
            ctx.Fail(kErrMuxObject, FormatText("VTS%d_TITLES", n), "Error in getting pAngleBlk Class on MakeDVDStream.");
            CloseVOSInfoFile(ctx);
            return 0;
        }
        int next_block = 0;
        if (b + 1 < domain.blocks.size()) {
            const MuxAngleBlock* next = domain.blocks[b + 1].get();
            // Set only when a block with a single VOB is directly followed by one with several
            // angles: blocks of 1, 3 and 1 VOBs give 1, 0, 0.
            next_block = block->vobs.size() == 1 && next != nullptr && next->vobs.size() > 1 ? 1 : 0;
        }
        std::vector<MuxVob*> vobs;
        for (const auto& vob : block->vobs) {
            vobs.push_back(vob.get());
        }
        if (MuxVOB(ctx, 1, static_cast<int>(vobs.size()), vos, vobs, next_block, 0) == 0) {
            ctx.Log("MuxVOB failed");
            if (ctx.title_vob) {
                ctx.title_vob->Abort();
            }
            CloseVOSInfoFile(ctx);
            return 0;
        }
    }
    if (ctx.title_vob && ctx.title_vob->IsOpen() && CloseVobOutput(ctx, *ctx.title_vob) == 0) {
        CloseVOSInfoFile(ctx);
        return 0;
    }
    const int angle_count = domain.blocks.empty() ? 1 : static_cast<int>(domain.blocks.back()->vobs.size());
    // Has to come before FinishDomain, which closes the VOS file. Its failure does not keep
    // FinishDomain from running, but still fails the domain.
    int ok = WriteTitleVOSEntries(ctx);
    ok = FinishDomain(ctx, nullptr, &domain, angle_count) != 0 && ok != 0;
    return ok;
}

}  // namespace

// Goes through the volume's menus first, then the menus and titles of each title set. Empty
// domains are skipped, and the first failure leaves the later ones undone.
int MakeDVDStream(MuxContext& ctx) {
    MuxVolume& volume = *ctx.volume;
    if (!volume.vmg.vobs.empty() && MuxMenuDomain(ctx, volume.vmg) == 0) {
        return 0;
    }
    int n = 0;
    for (const auto& vts : volume.vts) {
        ++n;
        if (!vts) {
            return ctx.Fail(kErrMuxObject, FormatText("VTS%d", n), "Error in getting pVTS Class on MakeDVDStream.");
        }
        if (!vts->menus.vobs.empty() && MuxMenuDomain(ctx, vts->menus) == 0) {
            return 0;
        }
        if (!vts->titles.blocks.empty() && MuxTitleDomain(ctx, vts->titles, n) == 0) {
            return 0;
        }
    }
    return 1;
}

int RunMultiplexer(MuxContext& ctx, MuxVolume& volume, CDiscAuth_Project& engine) {
    ctx.root = volume.root;
    ctx.volume = &volume;
    ctx.engine = &engine;
    // Zeroed before PrepareOutputFolders, which adds the input lengths to it. The context keeps
    // plain pointers to the volume and the engine, so both must outlive its use.
    ctx.total_input = 0;
    ctx.processed = 0;
    // A project whose folders cannot be prepared is not built: the run fails.
    if (PrepareOutputFolders(ctx) == 0) {
        return 0;
    }
    return MakeDVDStream(ctx);
}

}  // namespace fw
