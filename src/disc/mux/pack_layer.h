#pragma once

// The pack and packet layer shared by the video, audio, subpicture and navigation packs: every pack
// is 2048 bytes with an MPEG-2 pack header at 10.08 Mbit/s.

#include <cstdint>

#include "disc/mux/gop_table.h"
#include "disc/mux/mux_context.h"

namespace fw {

inline constexpr uint32_t kPackSize = 2048;

enum PackKind : int {
    kPackVideo = 10,
    kPackAc3 = 11,
    kPackMpegAudio = 12,
    kPackLpcm = 14,
    kPackSubpicture = 15,
    kPackNavigation = 16,
};

// Writes the 14-byte pack header into `pack` and advances the angle's clock. 0 when the video buffer
// cannot make room or the angle must stop.
int MakePackHeader(MuxContext& ctx, int angle, uint8_t* pack, int kind, uint32_t video_payload, MuxVob& vob,
                   CFile* output);
// A 5-byte time stamp field: prefix 0x30 (PTS before a DTS), 0x10 (that DTS), 0x20 (PTS alone).
void PutTimeStamp(uint8_t* at, uint32_t value, uint8_t prefix);
// 00 00 01 BE, the length, `length` bytes 0xFF; false below 1 (reported).
bool PutPaddingPacket(MuxContext& ctx, uint8_t* at, int length, const std::string& output_path);
// Writes a finished pack; false after reporting error 57 with `message`.
bool WritePack(MuxContext& ctx, CFile* output, const uint8_t* pack, const char* message);

// The video packs of a VOBU piece of `length` bytes (Part of the scheduler's main loop).
int WriteVideoPiece(MuxContext& ctx, int angle, const uint8_t* data, uint32_t length, MuxVob& vob, CFile* output,
                    int first_kind);

// The video buffer model.
int VbvWait(MuxContext& ctx, int angle, uint32_t payload, MuxVob& vob, CFile* output);
void VbvDrain(MuxContext& ctx, int angle);
int AddVBVQ(MuxContext& ctx, int angle, int picture, const GopPictureTable& table, const MuxVob& vob);

// Audio: the fill run while the clock is held, the pack checks and the buffer step.
int AudioFill(MuxContext& ctx, int angle, uint32_t until, MuxVob& vob, CFile* output);
int AudioPackChecks(MuxContext& ctx, int angle, MuxVob& vob, CFile* output);
int AudioBufferStep(MuxContext& ctx, int angle, int stream, MuxVob& vob);
uint32_t AudioPts(MuxContext& ctx, int angle, int stream, const MuxVob& vob);

// Navigation.
int WriteNavigationPack(MuxContext& ctx, int angle, MuxVob& vob, CFile* output);
int makeNV_Inform(MuxContext& ctx, int kind, int angle_count, int angle, uint32_t start_pack, uint32_t nv_scr,
                  const GopPictureTable& table, MuxVob& vob, int next_block, int phase);
int makeAudioNV_Inform(MuxContext& ctx, int angle, int kind, uint32_t start_pack, uint32_t start_scr, uint32_t limit,
                       MuxVob& vob, int next_block);

// Subpictures due in the window [start of the VOBU, window_end).
int insertSPictPackCheck(MuxContext& ctx, int angle, uint32_t window_end, const GopPictureTable& table, MuxVob& vob,
                         CFile* output);

// Cell times on the 90 kHz line.
uint32_t CellStartPts(const MuxCellPlayback& cell, uint32_t frame_period);
uint32_t CellEndPts(const MuxCellPlayback& cell, uint32_t frame_period);

}  // namespace fw
