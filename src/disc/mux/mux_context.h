#pragma once

// The run context of one multiplexer run: the root folder, the engine that receives errors and
// progress, the volume, the open information and output files, the counters of the domain being
// multiplexed and the nine angle slots. One object, handed down to every step; one run at a time.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disc/author/error_log.h"
#include "disc/mux/mux_state.h"
#include "disc/mux/mux_volume.h"
#include "platform/system/file.h"

namespace fw {

class CDiscAuth_Project;

// Engine error codes that the multiplexer files.
enum MuxError : int32_t {
    kErrEngineObject = 4,
    kErrMuxObject = 53,
    kErrFolderCreate = 54,
    kErrFileCreate = 55,
    kErrFileOpen = 56,
    kErrFileIo = 57,
    kErrVideoStream = 58,
    kErrAudioStream = 59,
    kErrStopped = 61,
    kErrBitRate = 62,
    kErrPictureCount = 63,
    kErrPictureType = 64,
    kErrGopSyntax = 65,
};

inline constexpr uint64_t kTitleVobSplit = 943718400;  // bytes after which a title VOB file is continued

struct MuxContext {
    MuxContext();
    ~MuxContext();
    MuxContext(const MuxContext&) = delete;
    MuxContext& operator=(const MuxContext&) = delete;

    std::string root;
    CDiscAuth_Project* engine = nullptr;
    MuxVolume* volume = nullptr;
    uint64_t total_input = 0;
    uint64_t processed = 0;
    uint64_t input_read = 0;  // bytes read from the input files and suppliers

    // Title domain output.
    std::unique_ptr<CFile> title_vob;
    std::string title_vob_base;  // root + "/VIDEO_TS/VTS_nn_"
    int title_file_number = 0;
    uint64_t split_limit = kTitleVobSplit;
    int vob_counter = 0;
    std::array<uint64_t, 32> pieces{};
    int piece_count = 1;

    // The domain's information files.
    std::unique_ptr<CFile> vos_file, pgc_file, cel_file, map_file, vbu_file, nvt_file;
    std::string vos_text;  // the VOS information, written out when the domain closes
    std::string info_base;  // the VOS path up to and including its last "."

    // Packs written in the domain, and the count after the last video pack.
    uint32_t vob_packs = 0;
    uint32_t last_video_pack = 0;
    int mux_only = 0;

    std::array<MuxState, 9> slots;

    // The VOBU builder's temporary file and the stream position counters of the start-code scan.
    std::unique_ptr<CFile> temp_file;
    std::string temp_path;
    uint32_t seq_number = 0, gop_number = 0, pic_number = 0;

    // Files `code` and `text` with the engine (if any); always 0, so a failure path can return it.
    int Report(int32_t code, const std::string& text);
    int Report(int32_t code);
    // Writes one line to the mux error log.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Both, then 0.
    int Fail(int32_t code, const std::string& text, const char* format, ...) __attribute__((format(printf, 4, 5)));
    MuxLogTarget LogTarget() const;
    // The engine's progress answer: 0 is stop. With no engine, go on.
    int Progress(const std::string& text);
    bool EngineStopped() const;
};

}  // namespace fw
