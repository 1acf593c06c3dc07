#pragma once

// The multiplexer's own copy of the engine project: domains, title sets, angle blocks, VOBs, program
// chains, programs and cells. Built from the engine before every run and walked by every later step;
// the engine's objects are not read again except through the few calls named in the builders.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/file.h"

namespace fw {

class CDiscAuth_Project;
class CTitleFeedSupplier;
struct MuxContext;

inline constexpr uint32_t kMuxStartPts = 19681;  // the first picture of a VOB, 0x4CE1 at 90 kHz
inline constexpr int kMaxAudioSlots = 8;
inline constexpr int kMaxSubpictureStreams = 32;

struct MuxCellTime {
    uint8_t start_hh = 0, start_mm = 0, start_ss = 0, start_ff = 0;
    uint8_t end_hh = 0, end_mm = 0, end_ss = 0, end_ff = 0;
};

struct MuxPgcCell {
    uint16_t vob_number = 0;
    uint16_t cell_number = 0;
    uint16_t program_number = 0;
    uint32_t flag = 0;
    MuxCellTime time;
    uint8_t frame_rate = 30;
};

struct MuxProgram {
    uint32_t flag = 0;
    std::vector<MuxPgcCell> cells;
};

struct MuxPgc {
    uint16_t program_count = 0;
    uint16_t cell_count = 0;
    uint32_t time_map = 0;
    std::vector<MuxProgram> programs;
};

// The cell playback information of one cell of a VOB. Sectors are counted from the domain's first pack.
struct MuxCellPlayback {
    uint32_t category = 0;
    uint32_t playback_time = 0xC0000000;
    uint32_t first_vobu_start = 0;
    uint32_t first_ilvu_end = 0;
    uint32_t last_vobu_start = 0;
    uint32_t last_vobu_end = 0;
    uint32_t start_pts = kMuxStartPts;  // the cell's start on the time line
    uint32_t done = 0;
    MuxCellTime time;
    uint8_t frame_rate = 30;
};

// One audio slot of a VOB: the probe's results and what the input step derives from the file.
struct MuxAudioSlot {
    std::string path;
    int32_t type = 0;  // 0 AC-3, 2 MPEG-1 audio, 3 linear PCM
    int32_t byte_order = 0;  // 1: WAVE data, little-endian
    int32_t ac3_prefix = 0;  // 1: every AC-3 frame follows a 16-byte header
    int32_t offset_frames = 0;
    int32_t bits = 16;
    int32_t rate = 48;  // 48 or 96 (kHz), 44100 for 44.1 kHz
    int32_t channels = 2;
    uint64_t data_offset = 0;
    uint64_t data_length = 0;
    int32_t container_bytes = 2;  // bytes of one sample in the file (20-bit WAVE keeps 3)
    double engine_start = 0, engine_end = 0;
    int32_t stream_selector = 0;
    double start_offset = 0;  // seconds; above 0 delays the stream
    uint64_t second_value = 0;
    // Derived when the inputs are opened.
    uint32_t end_pts = kMuxStartPts;
    uint32_t unit_count = 0;
    uint64_t remainder = 0;
    uint32_t block_size = 0;
    bool temporary = false;  // the input is a truncated work copy, deleted after its last pack
    std::unique_ptr<CFile> file;
    std::unique_ptr<CTitleFeedSupplier> supplier;
};

struct MuxVob {
    MuxVob();
    ~MuxVob();
    MuxVob(const MuxVob&) = delete;
    MuxVob& operator=(const MuxVob&) = delete;

    int32_t has_video = 1;
    uint16_t number = 0;  // in its menu domain, from 1
    std::string video_path;
    int32_t video_mode = 0;  // 1: a still-picture VOB
    int32_t mpeg2 = 1;
    int32_t ntsc = 1;  // 1 for 29.97 frames per second
    int32_t aspect = 1;  // 0 for 16:9
    int32_t audio_count = 0;
    std::array<MuxAudioSlot, kMaxAudioSlots> audio;
    uint32_t video_bit_rate = 0;  // 400 bit/s units, from the sequence header that opens a VOBU
    uint32_t end_pts = 0;  // the presentation end of the video
    std::array<uint32_t, 9> time_stamps{};
    int32_t subpicture_count = 0;
    std::array<std::string, kMaxSubpictureStreams> subpicture_paths;
    std::string output_path;
    std::string highlight_path;
    double video_start = 0, video_end = 0;
    uint32_t engine_id = 0;
    uint32_t begun_marker = 0;  // the engine identifier once the VOB's first VOBU is packed
    bool begun = false;
    uint64_t processed = 0;
    std::unique_ptr<CFile> video_file;
    std::array<std::unique_ptr<CFile>, kMaxSubpictureStreams> subpicture_files;
    std::unique_ptr<CFile> output_file;
    std::unique_ptr<CTitleFeedSupplier> video_supplier;
    std::vector<MuxCellPlayback> cells;
    // The end time of each angle's previous VOBU, for the cell bookkeeping.
    std::array<uint32_t, 9> previous_vobu_end{};
};

struct MuxAngleBlock {
    std::vector<std::unique_ptr<MuxVob>> vobs;
};

struct MuxDomain {
    std::string vos_path;
    std::vector<std::unique_ptr<MuxVob>> vobs;  // menu domains
    std::vector<std::unique_ptr<MuxAngleBlock>> blocks;  // title domains
    std::vector<std::unique_ptr<MuxPgc>> pgcs;
    // All VOBs in domain order (a title domain's blocks one after another).
    std::vector<MuxVob*> AllVobs() const;
};

struct MuxVts {
    MuxDomain menus;
    MuxDomain titles;
};

struct MuxVolume {
    std::string root;
    MuxDomain vmg;
    std::vector<std::unique_ptr<MuxVts>> vts;
};

// Fills `volume` from the engine project and probes every stream. 1 or 0 (reported).
int MakeVolumeStructure(MuxContext& ctx, MuxVolume& volume, CDiscAuth_Project& engine);
int FillMuxVob(MuxContext& ctx, MuxVob& vob, const class CDiscAuth_VOB& engine_vob);
int FillMuxPgc(MuxContext& ctx, MuxPgc& pgc, const struct CDiscAuth_PGC& engine_pgc, CDiscAuth_Project& engine);
// Frees every object that the volume's lists hold.
void ClearStreamLists(MuxVolume& volume);

}  // namespace fw
