#pragma once

// The steps of a multiplexer run, in the order the driver takes them. Every step returns 1 on
// success and 0 after it has filed the engine error and written its log line; nothing is thrown.

#include <cstdint>
#include <string>
#include <vector>

#include "disc/mux/mux_context.h"

namespace fw {

struct GopPictureTable;

// The driver.
int RunMultiplexer(MuxContext& ctx, MuxVolume& volume, CDiscAuth_Project& engine);
int PrepareOutputFolders(MuxContext& ctx);
int AssignVOBFile(MuxContext& ctx, int kind, int vts_number, const std::string& folder, MuxDomain& domain);
int CheckVOBInputFiles(MuxContext& ctx, MuxVob& vob);
int RemoveStaleOutput(MuxContext& ctx);
void RemoveTitleSetFiles(MuxContext& ctx, int vts_number);
int RemovePath(const std::string& path);
int MakeDVDStream(MuxContext& ctx);
int OpenTitleVOBFile(MuxContext& ctx);
// Closes a VOB being written; a write of its last packs that fails is filed as code 57.
int CloseVobOutput(MuxContext& ctx, CFile& file);
int CheckTitleVOBSplit(MuxContext& ctx);
void UpdateVOBPieceSize(MuxContext& ctx, int slots);
void ResetDomainCounters(MuxContext& ctx);

// The information files of a domain.
int OpenVOSInfoFile(MuxContext& ctx, const std::string& vos_path);
int CloseVOSInfoFile(MuxContext& ctx);
int OpenNVInfoFile(MuxContext& ctx, const std::string& vos_path, const MuxVob& vob, int slot);
int WriteVOSInitialCount(MuxContext& ctx, int count);
int writeVOSFileName(MuxContext& ctx, const std::string& path);
int writeVOSFileSize(MuxContext& ctx);
int WriteTitleVOSEntries(MuxContext& ctx);
int WriteC_ADTInfo(MuxContext& ctx, MuxDomain* menus, MuxDomain* titles);
int writePGCInfo(MuxContext& ctx, int zero, int angle_count, MuxDomain* menus, MuxDomain* titles);
int writeTMAPInfo(MuxContext& ctx, MuxDomain& domain);
int WriteVOBUEndAddress(MuxContext& ctx);

// Highlight, palette and subpicture units.
int MakeHighlightFile(MuxContext& ctx, const std::string& vos_path, int vob_number, MuxVob& vob);
int MakeSPUList(MuxContext& ctx, const std::string& vos_path, MuxVob& vob, int slot);
int sortSPUList(MuxContext& ctx, std::vector<MuxSpu>& units, int slot, const MuxVob& vob);

// The VOB loop and its inputs.
int MuxVOB(MuxContext& ctx, int kind, int angle_count, const std::string& vos_path, std::vector<MuxVob*> vobs,
           int next_block, int mux_only);
int OpenVOBFiles(MuxContext& ctx, const std::vector<MuxVob*>& vobs, int kind, int mux_only);
int CloseVOBFiles(MuxContext& ctx, const std::vector<MuxVob*>& vobs, int kind, int keep_title_file);
void InitMuxSlot(MuxContext& ctx, int slot, const MuxVob& vob);
void FreeMuxSlotLists(MuxContext& ctx, int slot);
void CloseMuxSlotFiles(MuxContext& ctx, int slot);
int MakeC_PBITInfo(MuxContext& ctx, int slot, int angle_count, MuxVob& vob);
// The packs written so far in the domain become the cell's first VOBU start sector.
void MarkFirstCellStart(MuxContext& ctx, MuxCellPlayback& cell);
// Files the error with the engine (if any); always 0, so that a failure path can return it.
int ReportEngineError(MuxContext& ctx, int32_t code, const std::string& text);

// One VOBU of video (0 failed, 1 more follow, 2 the stream ended) and its packs.
int MakeVOBU(MuxContext& ctx, int kind, int angle_count, MuxVob& vob, int angle, CFile* output, int next_block,
             int mux_only, int phase);
int MakePacks(MuxContext& ctx, int kind, int angle_count, int angle, GopPictureTable& table, MuxVob& vob,
              CFile* output, int next_block, int mux_only, int phase);
int MakeAudioVOBU(MuxContext& ctx, int kind, MuxVob& vob, int angle, CFile* output, int next_block, int mux_only);

// Navigation.
int InsertNVPackData(MuxContext& ctx, int slot, const std::string& nv_path, const std::string& body_path,
                     uint32_t base_pack, CFile* vob_file);

// Workers of the engine's operations.
int BuildDvdImageWorker(CDiscAuth_Project& engine);
int MuxOnlyVobWorker(const std::vector<std::string>& names, CDiscAuth_Project& engine);
int32_t CheckVideoFileWorker(const std::string& path);
int32_t CheckAudioFileWorker(const std::string& path, int32_t stream);

}  // namespace fw
