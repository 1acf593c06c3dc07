#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "disc/author/dis_doc.h"
#include "disc/author/project.h"
#include "disc/mux/audio_frames.h"
#include "disc/mux/mux_bytes.h"
#include "disc/mux/mux_steps.h"
#include "disc/mux/output_file.h"
#include "disc/mux/pack_layer.h"
#include "disc/mux/stream_probes.h"
#include "disc/mux/title_feed_supplier.h"

namespace fw {
namespace {

std::unique_ptr<CFile> OpenShared(const std::string& path) {
    auto file = std::make_unique<CFile>();
    if (!file->Open(path, CFile::modeRead | CFile::shareDenyNone)) {
        return nullptr;
    }
    return file;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string StemWithDot(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name + "." : name.substr(0, dot + 1);
}

// Copies the PCM file's header and its whole 1/30-second blocks into a work file.
int TruncatePcm(MuxContext& ctx, MuxVob& vob, int slot, uint64_t blocks, uint32_t block) {
    MuxAudioSlot& a = vob.audio[slot];
    const std::string copy = vob.output_path.substr(0, vob.output_path.size() - 3) + std::to_string(slot + 1) + "tm";
    CFile out;
    if (!out.Open(copy, CFile::modeCreate | CFile::modeReadWrite)) {
        return ctx.Fail(kErrFileCreate, copy, "Failed to open %s in PCMTruncate Open.", copy.c_str());
    }
    try {
        a.file->SeekToBegin();
        std::vector<uint8_t> buffer(std::max<uint64_t>(block, 65536));
        uint64_t left = a.data_offset;
        while (left > 0) {
            const uint32_t got = a.file->Read(buffer.data(), static_cast<uint32_t>(std::min<uint64_t>(left, buffer.size())));
            if (got == 0) break;
            out.Write(buffer.data(), got);
            left -= got;
        }
        for (uint64_t b = 0; b < blocks; ++b) {
            const uint32_t got = a.file->Read(buffer.data(), block);
            out.Write(buffer.data(), got);
            if (ctx.EngineStopped()) {
                return 0;
            }
        }
        out.Close();
    } catch (const CFileException&) {
        return ctx.Fail(kErrFileCreate, copy, "Failed to open %s in PCMTruncate Open.", copy.c_str());
    }
    a.file = OpenShared(copy);
    if (!a.file) {
        return ctx.Fail(kErrFileOpen, copy, "Failed to open file %s.", copy.c_str());
    }
    // The copy stays beside the output until the disc's producer clears the folder.
    a.path = copy;
    return 1;
}

int OpenAudio(MuxContext& ctx, MuxVob& vob, int i) {
    MuxAudioSlot& a = vob.audio[i];
    if (a.path.empty()) {
        return 1;
    }
    if (IsMpgFile(a.path)) {
        a.supplier = std::make_unique<CTitleFeedSupplier>();
        if (a.supplier->Open(a.path, kMmAudio, 0xC0, a.engine_start, a.engine_end, a.stream_selector) < 0) {
            return ctx.Fail(kErrFileOpen, a.path, "Failed to open %s in Audio Sample Provider.", a.path.c_str());
        }
        return 1;
    }
    a.file = OpenShared(a.path);
    if (!a.file) {
        return ctx.Fail(kErrFileOpen, a.path, "Failed to open %s in Audio Sample Provider.", a.path.c_str());
    }
    const uint64_t length = a.file->GetLength();
    if (a.type == 2) {
        uint8_t h[3] = {};
        a.file->Read(h, 3);
        a.file->SeekToBegin();
        a.unit_count = 0;
        a.remainder = 0;
        if (h[0] == 0xFF && h[1] >= 0xF0) {
            const uint32_t frame = mux::MpegFrameSize(h);
            if (frame > 0) {
                a.end_pts = static_cast<uint32_t>(length / frame * 2160 + kMuxStartPts);
            }
        }
    } else if (a.type == 3) {
        const uint32_t khz = a.rate == 96 ? 96 : 48;
        const uint32_t g = khz * 1000 / 600 * static_cast<uint32_t>(a.bits) * static_cast<uint32_t>(a.channels) / 8;
        const uint32_t g_in = khz * 1000 / 600 * static_cast<uint32_t>(a.container_bytes * a.channels);
        const uint32_t block = 20 * g_in;
        a.block_size = 20 * g;
        const uint64_t data = std::min<uint64_t>(a.data_length != 0 ? a.data_length : length - a.data_offset,
                                                 length > a.data_offset ? length - a.data_offset : 0);
        const uint64_t blocks = block != 0 ? data / block : 0;
        a.remainder = block != 0 ? data % block : 0;
        if (a.remainder != 0) {
            if (TruncatePcm(ctx, vob, i, blocks, block) == 0) {
                return 0;
            }
            a.data_length = blocks * block;
        }
        a.file->Seek(static_cast<int64_t>(a.data_offset), CFile::begin);
        const uint64_t units = g_in != 0 ? a.data_length / g_in : 0;
        a.unit_count = static_cast<uint32_t>(units / 20);
        a.end_pts = static_cast<uint32_t>(units * 150 + kMuxStartPts);
    } else {
        a.file->SeekToBegin();
        if (a.ac3_prefix != 0) {
            a.file->Seek(16, CFile::current);
        }
        uint8_t h[5] = {};
        a.file->Read(h, 5);
        a.file->SeekToBegin();
        a.remainder = 0;
        if (h[0] == 0x0B && h[1] == 0x77) {
            const uint32_t frame = mux::Ac3FrameSize(h[4]) + (a.ac3_prefix != 0 ? 16 : 0);
            if (frame > 16) {
                const uint64_t frames = length / frame;
                a.unit_count = static_cast<uint32_t>(static_cast<double>(frames) * 0.96);
                a.end_pts = static_cast<uint32_t>(frames * 2880 + kMuxStartPts);
            }
        }
    }
    return 1;
}

}  // namespace

int OpenVOBFiles(MuxContext& ctx, const std::vector<MuxVob*>& vobs, int /*kind*/, int /*mux_only*/) {
    for (MuxVob* vob : vobs) {
        if (vob == nullptr) {
            return ctx.Fail(kErrMuxObject, "", "Error in getting pVOB Class on OpenVOBFiles.");
        }
        vob->processed = 0;
        if (!vob->video_path.empty()) {
            if (IsMpgFile(vob->video_path)) {
                vob->video_supplier = std::make_unique<CTitleFeedSupplier>();
                if (vob->video_supplier->Open(vob->video_path, kMmVideo, 0xE0, vob->video_start, vob->video_end) < 0) {
                    return ctx.Fail(kErrFileOpen, vob->video_path, "File Open failure in Feed Supplier - %s",
                                    vob->video_path.c_str());
                }
            } else {
                vob->video_file = OpenShared(vob->video_path);
                if (!vob->video_file) {
                    return ctx.Fail(kErrFileOpen, vob->video_path, "Failed to open file %s.", vob->video_path.c_str());
                }
            }
        } else if (vob->audio_count == 0) {
            return ctx.Fail(kErrMuxObject, vob->output_path, "Video object %s has no Video and Audio information.",
                            vob->output_path.c_str());
        }
        for (int i = 0; i < vob->audio_count; ++i) {
            try {
                if (OpenAudio(ctx, *vob, i) == 0) {
                    return 0;
                }
            } catch (const CFileException&) {
                return ctx.Fail(kErrFileIo, vob->audio[i].path, "Failed to open %s in Audio Sample Provider.",
                                vob->audio[i].path.c_str());
            }
        }
        if (ctx.EngineStopped()) {
            return 0;
        }
        for (int i = 0; i < vob->subpicture_count; ++i) {
            vob->subpicture_files[i] = OpenShared(vob->subpicture_paths[i]);
            if (!vob->subpicture_files[i]) {
                return ctx.Fail(kErrFileOpen, vob->subpicture_paths[i], "%s open failed.", vob->subpicture_paths[i].c_str());
            }
        }
    }
    return 1;
}

int CloseVOBFiles(MuxContext& ctx, const std::vector<MuxVob*>& vobs, int kind, int keep_title_file) {
    for (MuxVob* vob : vobs) {
        if (vob == nullptr) {
            return ctx.Fail(kErrMuxObject, "", "Error in getting pVOB Class on CloseVOBFiles.");
        }
        if (vob->video_supplier && !vob->video_supplier->GetFileName().empty()) {
            vob->video_supplier->Close();
        }
        if (vob->video_file) {
            vob->video_file->Abort();
        }
        for (MuxAudioSlot& a : vob->audio) {
            if (a.supplier) {
                a.supplier->Close();
            }
            if (a.file) {
                a.file->Abort();
            }
        }
        for (auto& file : vob->subpicture_files) {
            if (file) {
                file->Abort();
            }
        }
        if (kind == 1 && keep_title_file == 0 && ctx.title_vob) {
            ctx.title_vob->Abort();
        }
        if (kind == 0 && vob->output_file) {
            vob->output_file->Abort();
        }
    }
    return 1;
}

void InitMuxSlot(MuxContext& ctx, int slot, const MuxVob& vob) {
    MuxState& s = ctx.slots[slot];
    std::unique_ptr<CFile> nv = std::move(s.nv_file), aud = std::move(s.aud_file), spt = std::move(s.spt_file);
    s = MuxState();
    s.nv_file = std::move(nv);
    s.aud_file = std::move(aud);
    s.spt_file = std::move(spt);
    s.video_finished = vob.video_path.empty() ? 1 : 0;
    s.end_of_input = s.video_finished;
    s.audio_finished = vob.audio_count == 0 ? 1 : 0;
    s.all_audio_finished = s.audio_finished;
    s.subpicture_finished = vob.subpicture_count == 0 ? 1 : 0;
    s.no_subpicture = vob.subpicture_count == 0 ? 1 : 0;
    s.frame_rate_code = 3;
    s.frame_period = 3003;
    s.repeat_period = 4504;
    s.vobu_pts = kMuxStartPts;
    s.vobu_dts = 16678;
    s.spu_pts.fill(kMuxStartPts);
}

void FreeMuxSlotLists(MuxContext& ctx, int slot) {
    ctx.slots[slot].vbv_queue.clear();
    ctx.slots[slot].spu_list.clear();
}

void CloseMuxSlotFiles(MuxContext& ctx, int slot) {
    MuxState& s = ctx.slots[slot];
    for (std::unique_ptr<CFile>* file : {&s.nv_file, &s.aud_file, &s.spt_file}) {
        if (*file) {
            (*file)->Abort();
            file->reset();
        }
    }
}

void MarkFirstCellStart(MuxContext& ctx, MuxCellPlayback& cell) { cell.first_vobu_start = ctx.vob_packs; }

int MakeC_PBITInfo(MuxContext& ctx, int slot, int angle_count, MuxVob& vob) {
    MuxState& s = ctx.slots[slot];
    const uint32_t rate_code = s.video_standard == 3 ? 3 : 1;
    for (MuxCellPlayback& cell : vob.cells) {
        if (vob.video_mode != 1 && cell.last_vobu_start == 0) {
            cell.last_vobu_start = s.last_vobu_start_sector;
        }
        if (angle_count > 1) {
            cell.category = slot == 0 ? 0x57000000u : 0xD7000000u;
        }
        if (cell.last_vobu_end == 0) {
            cell.last_vobu_end = ctx.vob_packs - 1;
        }
        const MuxCellTime& t = cell.time;
        const int64_t start = ((t.start_hh * 60 + t.start_mm) * 60 + t.start_ss) * int64_t{cell.frame_rate} + t.start_ff;
        const int64_t end = ((t.end_hh * 60 + t.end_mm) * 60 + t.end_ss) * int64_t{cell.frame_rate} + t.end_ff;
        cell.playback_time = FramesToBcdTime(static_cast<uint32_t>(end > start ? end - start : 0), rate_code);
    }
    return 1;
}

namespace {

// Reads the slot's navigation records, sets their last field to the slot's last VOBU end, and
// returns the first record's VOBU start pack.
int FinishNavRecords(MuxContext& ctx, int slot, uint32_t* start_value, bool take_start, const char* message) {
    MuxState& s = ctx.slots[slot];
    if (!s.nv_file) {
        return 0;
    }
    try {
        const uint64_t length = s.nv_file->GetLength();
        std::vector<uint8_t> bytes(length);
        s.nv_file->SeekToBegin();
        s.nv_file->Read(bytes.data(), static_cast<uint32_t>(length));
        if (take_start) {
            if (length < 24) {
                throw CFileException(CFileException::endOfFile, 0, s.nv_file->GetFilePath());
            }
            *start_value = mux::GetLe32(bytes.data());
        }
        for (size_t at = 0; at + 60 <= length; at += 60) {
            mux::PutLe32(bytes.data() + at + 56, s.last_vobu_end);
        }
        s.nv_file->SeekToBegin();
        s.nv_file->Write(bytes.data(), static_cast<uint32_t>(length));
        return 1;
    } catch (const CFileException&) {
        return ctx.Fail(kErrFileIo, s.nv_file->GetFilePath(), "%s", message);
    }
}

// The highlight merge of the engine turns the records into PCI and DSI bodies ("nvp"), which then
// go into the packs. A merge that fails fails the VOB: packs without their bodies do not play.
int FillNavigationPacks(MuxContext& ctx, int slot, const std::string& nv_path, const MuxVob& vob, uint32_t start_value,
                        CFile* vob_file) {
    const std::string body_path = nv_path + "p";
    std::error_code ignored;
    std::filesystem::remove(body_path, ignored);
    CDisDoc doc(ctx.LogTarget());
    if (!doc.LoadNavigationFiles(nv_path, vob.highlight_path.empty() ? nullptr : vob.highlight_path.c_str())) {
        return ctx.Report(kAuthErrNavigation, doc.LastError());
    }
    return InsertNVPackData(ctx, slot, nv_path, body_path, start_value, vob_file);
}

int FailVob(MuxContext& ctx, const std::vector<MuxVob*>& vobs, int kind, int slots) {
    for (int i = 0; i < slots && i < 9; ++i) {
        CloseMuxSlotFiles(ctx, i);
        FreeMuxSlotLists(ctx, i);
    }
    CloseVOBFiles(ctx, vobs, kind, 0);
    return 0;
}

std::string NvPath(const std::string& vos_path, const MuxVob& vob) {
    return FolderOf(vos_path) + StemWithDot(vob.output_path) + "nv";
}

}  // namespace

int MuxVOB(MuxContext& ctx, int kind, int angle_count, const std::string& vos_path, std::vector<MuxVob*> vobs,
           int next_block, int mux_only) {
    ctx.mux_only = mux_only;
    if (OpenVOBFiles(ctx, vobs, kind, mux_only) == 0) {
        CloseVOBFiles(ctx, vobs, kind, 0);
        for (int i = 0; i < 9; ++i) {
            FreeMuxSlotLists(ctx, i);
        }
        ctx.Log("OpenVOBFiles failed.");
        return 0;
    }
    if (kind == 1) {
        angle_count = static_cast<int>(vobs.size());
        if (vobs.empty()) {
            return ctx.Fail(kErrMuxObject, vos_path, "MuxVOB() ; Empty VOB List.");
        }
        std::vector<bool> pending(vobs.size(), true);
        const int first_counter = ctx.vob_counter;
        for (;;) {
            ctx.vob_counter = first_counter;
            bool all_done = true;
            for (int k = 0; k < angle_count; ++k) {
                MuxVob& vob = *vobs[k];
                MuxState& s = ctx.slots[k];
                if (pending[k]) {
                    InitMuxSlot(ctx, k, vob);
                    if (OpenNVInfoFile(ctx, vos_path, vob, k) == 0) {
                        return FailVob(ctx, vobs, kind, angle_count);
                    }
                    if (vob.subpicture_count > 0 &&
                        (MakeHighlightFile(ctx, vos_path, ctx.vob_counter + 1, vob) == 0 ||
                         MakeSPUList(ctx, vos_path, vob, k) == 0)) {
                        return FailVob(ctx, vobs, kind, angle_count);
                    }
                    pending[k] = false;
                    if (mux_only == 0) {
                        if (vob.cells.empty()) {
                            ctx.Fail(kErrMuxObject, vos_path, "There is no first Cell_ID Object for setting offset.");
                            return FailVob(ctx, vobs, kind, angle_count);
                        }
                        MarkFirstCellStart(ctx, vob.cells.front());
                    }
                }
                const bool video_done = s.end_of_input != 0;
                if (video_done && (s.all_audio_finished != 0 || vob.audio_count == 0)) {
                    ++ctx.vob_counter;
                    continue;
                }
                all_done = false;
                if (!ctx.title_vob || !ctx.title_vob->IsOpen()) {
                    ctx.Log("MakeVOBU returned false()");
                    return FailVob(ctx, vobs, kind, angle_count);
                }
                int result = 1;
                if (!video_done) {
                    if (CheckTitleVOBSplit(ctx) == 0) {
                        return FailVob(ctx, vobs, kind, angle_count);
                    }
                    if (angle_count > 1) {
                        for (int phase = 0; phase < 2 && result != 0 && s.end_of_input == 0; ++phase) {
                            s.phase = phase;
                            result = MakeVOBU(ctx, 1, angle_count, vob, k, ctx.title_vob.get(), next_block, mux_only, phase);
                        }
                        s.phase = 0;
                    } else {
                        result = MakeVOBU(ctx, 1, angle_count, vob, k, ctx.title_vob.get(), next_block, mux_only, 0);
                    }
                } else {
                    if (CheckTitleVOBSplit(ctx) == 0) {
                        return FailVob(ctx, vobs, kind, angle_count);
                    }
                    result = MakeAudioVOBU(ctx, 1, vob, k, ctx.title_vob.get(), next_block, mux_only);
                }
                if (result == 0) {
                    ctx.Log("MakeVOBU returned false()");
                    return FailVob(ctx, vobs, kind, angle_count);
                }
                s.last_vobu_start_sector = s.vobu_start_pack;
                UpdateVOBPieceSize(ctx, angle_count);
                ++ctx.vob_counter;
            }
            if (all_done) {
                break;
            }
        }
        for (int k = 0; k < angle_count; ++k) {
            if (MakeC_PBITInfo(ctx, k, angle_count, *vobs[k]) == 0) {
                ctx.Log("MakeC_PBITInfo() returned false.");
                return FailVob(ctx, vobs, kind, angle_count);
            }
        }
        uint32_t start_value = 0;
        for (int g = 0; g < angle_count; ++g) {
            const std::string nv_path = NvPath(vos_path, *vobs[g]);
            if (FinishNavRecords(ctx, g, &start_value, g == 0, "Error in reading of NV Information on MuxVOB.") == 0) {
                return FailVob(ctx, vobs, kind, angle_count);
            }
            CloseMuxSlotFiles(ctx, g);
            if (mux_only == 0) {
                const std::string title_path = ctx.title_vob ? ctx.title_vob->GetFilePath() : std::string();
                if (ctx.title_vob && ctx.title_vob->IsOpen() && CloseVobOutput(ctx, *ctx.title_vob) == 0) {
                    return FailVob(ctx, vobs, kind, angle_count);
                }
                if (FillNavigationPacks(ctx, g, nv_path, *vobs[g], start_value, nullptr) == 0) {
                    ctx.Log("InsertNVPackData() returned false.");
                    return FailVob(ctx, vobs, kind, angle_count);
                }
                if (!title_path.empty()) {
                    ctx.title_vob = std::make_unique<MuxOutputFile>();
                    if (!ctx.title_vob->Open(title_path, CFile::modeReadWrite | CFile::shareDenyNone)) {
                        return ctx.Fail(kErrFileOpen, title_path, "%s open failed.", title_path.c_str());
                    }
                    ctx.title_vob->SeekToEnd();
                }
            }
        }
        for (int k = 0; k < angle_count; ++k) {
            FreeMuxSlotLists(ctx, k);
        }
        return CloseVOBFiles(ctx, vobs, kind, 1);
    }

    for (MuxVob* vob_ptr : vobs) {
        MuxVob& vob = *vob_ptr;
        vob.output_file = std::make_unique<MuxOutputFile>();
        if (!vob.output_file->Open(vob.output_path, CFile::modeCreate | CFile::modeReadWrite)) {
            ctx.Fail(kErrFileCreate, vob.output_path, "%s open failed.", vob.output_path.c_str());
            return FailVob(ctx, vobs, kind, 1);
        }
        InitMuxSlot(ctx, 0, vob);
        writeVOSFileName(ctx, vob.output_path);
        if (OpenNVInfoFile(ctx, vos_path, vob, 0) == 0 ||
            (vob.subpicture_count > 0 && (MakeHighlightFile(ctx, vos_path, ctx.vob_counter + 1, vob) == 0 ||
                                          MakeSPUList(ctx, vos_path, vob, 0) == 0))) {
            return FailVob(ctx, vobs, kind, 1);
        }
        if (mux_only == 0) {
            if (vob.cells.empty()) {
                ctx.Fail(kErrMuxObject, vos_path, "There is no first Cell_ID Object for setting offset.");
                return FailVob(ctx, vobs, kind, 1);
            }
            MarkFirstCellStart(ctx, vob.cells.front());
        }
        MuxState& s = ctx.slots[0];
        while (!(s.end_of_input != 0 && (s.all_audio_finished != 0 || vob.audio_count == 0))) {
            const int result = s.end_of_input == 0
                                   ? MakeVOBU(ctx, 0, angle_count, vob, 0, vob.output_file.get(), next_block, mux_only, 0)
                                   : MakeAudioVOBU(ctx, 0, vob, 0, vob.output_file.get(), next_block, mux_only);
            if (result == 0) {
                ctx.Log(s.end_of_input == 0 ? "MakeVOBU() returned false." : "MakeAudioVOBU() returned false.");
                return FailVob(ctx, vobs, kind, 1);
            }
            s.last_vobu_start_sector = s.vobu_start_pack;
            UpdateVOBPieceSize(ctx, 1);
        }
        if (MakeC_PBITInfo(ctx, 0, angle_count, vob) == 0) {
            ctx.Log("MakeC_PBITInfo() returned false.");
            return FailVob(ctx, vobs, kind, 1);
        }
        uint32_t start_value = 0;
        const std::string nv_path = NvPath(vos_path, vob);
        if (FinishNavRecords(ctx, 0, &start_value, true, "Error in reading of PCI Information on MuxVOB.") == 0) {
            return FailVob(ctx, vobs, kind, 1);
        }
        CloseMuxSlotFiles(ctx, 0);
        if (mux_only == 0) {
            if (FillNavigationPacks(ctx, 0, nv_path, vob, start_value, vob.output_file.get()) == 0) {
                ctx.Log("InsertNVPackData() returned false - %s", (nv_path + "p").c_str());
                return FailVob(ctx, vobs, kind, 1);
            }
            writeVOSFileSize(ctx);
        }
        ++ctx.vob_counter;
        FreeMuxSlotLists(ctx, 0);
        if (CloseVobOutput(ctx, *vob.output_file) == 0) {
            return FailVob(ctx, vobs, kind, 1);
        }
    }
    return CloseVOBFiles(ctx, vobs, 0, 1);
}

int MakeHighlightFile(MuxContext& ctx, const std::string& vos_path, int vob_number, MuxVob& vob) {
    CFile* file = vob.subpicture_files[0].get();
    if (file == nullptr) {
        return ctx.Fail(kErrFileOpen, vob.subpicture_paths[0], "%s open failed.", vob.subpicture_paths[0].c_str());
    }
    const std::string base = FolderOf(vos_path) + StemWithDot(vob.output_path);
    try {
        uint8_t head[12] = {};
        file->SeekToBegin();
        file->Read(head, 12);
        const uint32_t start = mux::GetLe32(head + 4);
        const uint32_t end = mux::GetLe32(head + 8);
        file->SeekToBegin();
        if (start == 0 || end == 0 || end < start) {
            return 1;
        }
        CFile data;
        if (!data.Open(base + "hlt", CFile::modeCreate | CFile::modeReadWrite)) {
            return ctx.Fail(kErrFileOpen, base + "hlt", "Cannot Create Highlight File");
        }
        std::vector<uint8_t> bytes(end - start + 1);
        file->Seek(start, CFile::begin);
        file->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
        data.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        data.Close();
        file->SeekToBegin();
        CFile info;
        if (!info.Open(base + "hli", CFile::modeCreate | CFile::modeReadWrite)) {
            return ctx.Fail(kErrFileCreate, base + "hli", "%s file creation failed", (base + "hli").c_str());
        }
        // The data's path follows whole, with its terminator, in no fewer than 256 bytes: a
        // working folder may lie deeper than those hold.
        const std::string path = base + "hlt";
        std::vector<uint8_t> descriptor(4 + std::max<size_t>(256, path.size() + 1), 0);
        mux::PutLe16(descriptor.data(), 1);
        mux::PutLe16(descriptor.data() + 2, static_cast<uint32_t>(vob_number));
        std::memcpy(descriptor.data() + 4, path.data(), path.size());
        info.Write(descriptor.data(), static_cast<uint32_t>(descriptor.size()));
        info.Close();
        vob.highlight_path = base + "hli";
        return 1;
    } catch (const CFileException& error) {
        return ctx.Fail(kErrFileIo, error.m_strFileName, "Error in reading/writing of HL File - %s.\nPlease, check the disk space.",
                        error.m_strFileName.c_str());
    }
}

int sortSPUList(MuxContext& ctx, std::vector<MuxSpu>& units, int slot, const MuxVob& vob) {
    if (units.empty()) {
        return ctx.Fail(kErrMuxObject, vob.output_path, "sortSPUList(): Numbert of SPU is 0.");
    }
    std::vector<MuxSpu>& list = ctx.slots[slot].spu_list;
    for (const MuxSpu& unit : units) {
        const auto at = std::upper_bound(list.begin(), list.end(), unit.pts,
                                         [](uint32_t pts, const MuxSpu& other) { return pts < other.pts; });
        list.insert(at, unit);
    }
    return 1;
}

int MakeSPUList(MuxContext& ctx, const std::string& vos_path, MuxVob& vob, int slot) {
    for (int s = 0; s < vob.subpicture_count; ++s) {
        CFile* file = vob.subpicture_files[s].get();
        const std::string& path = vob.subpicture_paths[s];
        if (file == nullptr) {
            return ctx.Fail(kErrFileOpen, path, "%s open failed.", path.c_str());
        }
        try {
            uint8_t head[12 + 64] = {};
            file->SeekToBegin();
            if (file->Read(head, sizeof head) < sizeof head) {
                return ctx.Fail(kErrFileIo, path, "Error in reading of Palette Information on MakeSPUList - %s.", path.c_str());
            }
            const uint32_t n = mux::GetLe32(head);
            if (n == 0) {
                return ctx.Fail(kErrMuxObject, path, "MakeSPUList(): Number of Subpicture Unit is 0.");
            }
            if (s == 0) {
                const size_t dot = vos_path.rfind('.');
                const std::string palette = vos_path.substr(0, dot + 1) + "pal";
                CFile out;
                if (!out.Open(palette, CFile::modeCreate | CFile::modeReadWrite)) {
                    return ctx.Fail(kErrFileCreate, palette, "Cannot Create Palette File - %s", palette.c_str());
                }
                out.Write(head + 12, 64);
            }
            const uint64_t length = file->GetLength();
            if (uint64_t{n} * 12 > length) {
                return ctx.Fail(kErrFileIo, path, "Error in reading of SPU on MakeSPUList.");
            }
            std::vector<uint8_t> entries(size_t{n} * 12);
            if (file->Read(entries.data(), static_cast<uint32_t>(entries.size())) < entries.size()) {
                return ctx.Fail(kErrFileIo, path, "Error in reading of SPU on MakeSPUList.");
            }
            std::vector<MuxSpu> units;
            for (uint32_t i = 0; i < n; ++i) {
                const uint8_t* e = entries.data() + 12 * i;
                MuxSpu unit;
                unit.stream = static_cast<uint8_t>(s);
                unit.index = i;
                unit.offset = mux::GetLe32(e);
                const uint32_t end = mux::GetLe32(e + 4);
                unit.pts = mux::GetLe32(e + 8) + kMuxStartPts;
                unit.not_first = i == 0 ? 0 : 1;
                if (end < unit.offset || end >= length) {
                    return ctx.Fail(kErrFileIo, path, "Error in reading of SPU on MakeSPUList.");
                }
                unit.size = end - unit.offset + 1;
                units.push_back(unit);
            }
            if (sortSPUList(ctx, units, slot, vob) == 0) {
                return 0;
            }
        } catch (const CFileException&) {
            return ctx.Fail(kErrFileIo, path, "Error in reading of SPU on MakeSPUList.");
        }
    }
    ctx.slots[slot].no_subpicture = 0;
    return 1;
}

}  // namespace fw
