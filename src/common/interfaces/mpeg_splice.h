#pragma once

// The splice library's face: the settings record that the splicer filter, the file writer and the
// library share, the record that goes with every buffer pushed in either direction, and the one
// named entry point that makes a splicer. A splicer joins pieces of MPEG video into one stream
// with fixed target settings, copying whole GOPs where they fit and re-encoding around cuts.

#include <cstddef>
#include <cstdint>

#include "common/interfaces/mpeg_push.h"
#include "platform/graph/formats.h"
#include "platform/object/gdi_types.h"

namespace tlvnSplicer {

inline constexpr const char* kSpliceLibraryFile = "MpegSpliceLib.dll";
inline constexpr const char* kCreateSplicerEntry = "CreateSplicer";

// Stream modes of the settings record.
inline constexpr int32_t kModeVideo = 0;
inline constexpr int32_t kModePcm = 1;
inline constexpr int32_t kModeMpegAudio = 2;
inline constexpr int32_t kModeProgram = 3;
inline constexpr int32_t kModeTransport = 4;
inline constexpr int32_t kModeAudio = 6;
inline constexpr int32_t kModeVideoAndAudio = 7;

#pragma pack(push, 1)
// 604 bytes, little-endian, zero-filled before use. The engine fields repeat the encoding engine's
// numbered parameters (named beside each); the splicer filter fills them from its engine.
struct SpliceParamBlock {
    uint16_t size = sizeof(SpliceParamBlock);
    uint16_t version = 2;             // 1: the engine fields end at `video_format`
    int32_t mode = kModeVideoAndAudio;
    int32_t video_present = 0;
    int32_t audio_present = 0;
    int32_t quality = 10000;          // 0-10000; engine quality x 1350
    int32_t frame_rate = 25000;       // frames per second x 1000
    int32_t drop_frame = 0;
    uint8_t start_time_code[4]{};     // hours, minutes, seconds, frames
    BITMAPINFOHEADER video{};         // width and height are the target's
    int32_t second_mode = 0;
    int32_t mpeg2 = 1;
    int32_t profile = 4;              // 1 high ... 5 simple
    int32_t level = 8;                // 4 high, 6 high-1440, 8 main, 10 low
    int32_t gop_length = 12;          // N
    int32_t anchor_distance = 3;      // M
    int32_t chroma = 5;               // 5 4:2:0, 7 4:2:2
    int32_t field_order = 1;          // 0 progressive, 1 or 2 top first, 3 bottom first
    int32_t open_gop = 0;
    int32_t average_rate = 0;         // bit/s
    int32_t bit_rate = 0;             // bit/s; the peak for variable rate
    int32_t dc_precision = 8;
    int32_t aspect_x = 4;             // negative: keep the sequence's own parameters
    int32_t aspect_y = 3;
    int32_t vbv_size = 112;           // units of 16384 bits
    int32_t variable_rate = 0;
    int32_t min_quantiser = 0;
    int32_t search_range = 0;
    int32_t run_end_mode = 0;
    int32_t reserved_148 = 0;
    int32_t constraint_value = 0;
    int32_t constraint_code = 0;
    int32_t video_format = 5;         // version 2 on
    int32_t colour_primaries = 0;
    int32_t transfer_characteristics = 0;
    int32_t matrix_coefficients = 0;
    int32_t engine_44 = 0;
    uint8_t reserved_180[148]{};
    WAVEFORMATEX audio{};             // 1 PCM, 80 MPEG audio, 146 AC-3
    uint16_t reserved_346 = 0;
    int32_t audio_bit_rate = 0;       // bit/s
    int32_t audio_crc = 0;
    int32_t audio_mode = 2;           // MPEG audio: 0 dual, 1 mono, 2 stereo; AC-3 also 7 and 135
    int32_t plain_stereo = 0;
    uint8_t reserved_364[240]{};
};
#pragma pack(pop)
static_assert(sizeof(SpliceParamBlock) == 604);
static_assert(offsetof(SpliceParamBlock, video) == 32 && offsetof(SpliceParamBlock, second_mode) == 72);
static_assert(offsetof(SpliceParamBlock, field_order) == 100 && offsetof(SpliceParamBlock, aspect_x) == 120);
static_assert(offsetof(SpliceParamBlock, run_end_mode) == 144 && offsetof(SpliceParamBlock, video_format) == 160);
static_assert(offsetof(SpliceParamBlock, audio) == 328 && offsetof(SpliceParamBlock, audio_bit_rate) == 348);
static_assert(offsetof(SpliceParamBlock, plain_stereo) == 360);

// The splice library's name for the same record: the settings it encodes to.
using MpegEncodeParams = SpliceParamBlock;

// Kinds of buffer.
inline constexpr uint32_t kSampleFrames = 0;      // uncompressed video frames
inline constexpr uint32_t kSampleVideo = 1;       // compressed video
inline constexpr uint32_t kSamplePcm = 2;
inline constexpr uint32_t kSampleAudio = 3;       // compressed audio
inline constexpr uint32_t kSampleSearchPoints = 4;

// Video unit kinds (low 4 bits of `flags`) and flags.
inline constexpr uint32_t kUnitBytes = 0;
inline constexpr uint32_t kUnitI = 1;
inline constexpr uint32_t kUnitP = 2;
inline constexpr uint32_t kUnitB = 6;
inline constexpr uint32_t kUnitGop = 8;
inline constexpr uint32_t kUnitClosedI = 0x41;    // output pictures: an I picture that opens a closed GOP
inline constexpr uint32_t kForceEncode = 0x10;
inline constexpr uint32_t kSlotTable = 0x20;
inline constexpr uint32_t kTableTag = 48;
inline constexpr int kTableEntries = 63;

#pragma pack(push, 1)
// The record that goes with every buffer: 84 bytes, or 340 for a GOP that carries its display-slot
// table. The same layout as tlvnMPEG::PushDescriptor, whose first word the splicer fills with
// size and version.
struct PushSampleInfo {
    uint16_t size = 84;
    uint16_t version = 2;
    uint32_t kind = 0;
    uint32_t bytes = 0;
    int32_t count = 0;        // frames or samples in the buffer
    int32_t first = -1;       // first frame or sample that belongs to the output; -1 or 0 from the start
    int32_t last = -1;        // last one that belongs to the output; -1 to the end
    uint32_t list_offset = 0; // 28 or more: an embedded search-point list at this offset of the record
    uint32_t flags = 0;       // video: unit kind and kForce*; audio: channel mode
    uint32_t field_order = 0; // video: 0 progressive, 2 top first, 3 bottom first; audio: plain stereo
    union {
        uint32_t stride;      // uncompressed video: bytes per row
        uint8_t audio[44];    // audio: a WAVEFORMATEX at 36
        struct {
            uint32_t stride_;
            BITMAPINFOHEADER video;  // at 40
        } v;
    };
    uint32_t table_tag = 0;   // kTableTag when the table follows
    uint32_t table_bytes = 0; // 4 + 4 x entries
    int32_t table[kTableEntries]{};

    PushSampleInfo() : audio{} {}
    const WAVEFORMATEX& Audio() const { return *reinterpret_cast<const WAVEFORMATEX*>(audio); }
    WAVEFORMATEX& Audio() { return *reinterpret_cast<WAVEFORMATEX*>(audio); }
};
#pragma pack(pop)
static_assert(offsetof(PushSampleInfo, flags) == 28 && offsetof(PushSampleInfo, stride) == 36);
static_assert(offsetof(PushSampleInfo, v.video) == 40 && offsetof(PushSampleInfo, table_tag) == 80);
static_assert(offsetof(PushSampleInfo, table) == 88 && sizeof(PushSampleInfo) == 340);

// What the splicer filter hands the library with each GOP.
using SpliceGopDescriptor = PushSampleInfo;

// Fills `*splicer` (null first) with a new splicer; E_POINTER for a null address, E_NOINTERFACE
// when a component it needs is missing.
using CreateSplicerFunction = HRESULT (*)(ISplicer** splicer);

// Log levels of the splice library.
inline constexpr int kLogBasic = 16;
inline constexpr int kLogDetail = 32;
inline constexpr int kLogDecision = 48;

}  // namespace tlvnSplicer
