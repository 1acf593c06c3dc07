#pragma once

// The state of one angle slot while its VOB is multiplexed: clocks, buffer models, picture and cell
// bookkeeping, and its three work files. Nine slots; menus use slot 0.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "disc/mux/mux_volume.h"
#include "platform/system/file.h"

namespace fw {

struct VBVPict {
    uint32_t pts = 0;
    uint32_t dts = 0;
    uint64_t size = 0;
};

struct MuxSpu {
    uint8_t stream = 0;
    uint32_t index = 0;
    uint32_t offset = 0;
    uint32_t pts = 0;
    uint32_t size = 0;
    uint32_t not_first = 0;  // 0 for the first unit of its stream in the VOB
};

struct MuxLastPicture {
    uint8_t type = 0;
    uint32_t repeat = 0;
    uint64_t size = 0;
    uint32_t pts = 0;
    uint32_t dts = 0;
};

struct MuxAudioState {
    uint32_t frames_begun = 0;
    uint32_t carried = 0;
    uint32_t frame_size = 0;
    uint32_t lpcm_frame_number = 0;
    uint32_t last_pts = kMuxStartPts;
    int32_t finished = 0;
    uint32_t lpcm_payload = 0;
    uint32_t framed_remainder = 0;
    uint32_t next_decode = kMuxStartPts;
    int64_t buffer_bytes = 0;
    uint32_t start_pts = kMuxStartPts;
    uint32_t due = 10;  // SCR base from which the first pack may go
    uint32_t frame_ticks = 2880;
    bool mpeg_framed_rate = false;  // 224 or 192 kbit/s layer II: packs cut on frame boundaries
    uint64_t read_position = 0;  // bytes of the input taken so far
};

struct MuxState {
    uint32_t pack_count = 0;
    int32_t video_standard = 3;
    int32_t mpeg2 = 1;
    int32_t ntsc_repeat_toggle = 0;
    int32_t sequence_end = 0;
    uint8_t scr_step = 0;
    int32_t merge = 0;
    uint32_t vobu_picture_count = 0;
    uint32_t mpeg_audio_packs = 0;
    uint32_t vobus_begun = 0;
    uint32_t frame_period = 3003;
    uint32_t repeat_period = 4504;
    uint32_t vobu_start_pack = 0;
    int32_t audio_only = 0;
    int32_t m_bStopMuxing = 0;
    int32_t end_of_input = 0;
    int32_t near_end = 0;
    MuxLastPicture last_displayed;
    MuxLastPicture last_coded;
    std::deque<VBVPict> vbv_queue;
    uint64_t vbv_level = 0;
    int32_t next_spu = 0;
    int32_t no_subpicture = 1;
    int32_t cell_index = 0;
    std::unique_ptr<CFile> nv_file, aud_file, spt_file;
    uint64_t read_position = 0;
    std::vector<uint8_t> video_carry;  // bytes read past the last VOBU: the next one begins with them
    uint32_t scr_base = 0;
    uint32_t scr_ext = 0;
    uint32_t vobu_pts = kMuxStartPts;
    uint32_t vobu_dts = 16678;
    std::array<uint32_t, 3> reference_ends{};
    std::array<MuxAudioState, kMaxAudioSlots> audio;
    int32_t all_audio_finished = 0;
    std::array<uint32_t, kMaxSubpictureStreams> spu_pts{};
    std::vector<MuxSpu> spu_list;
    uint32_t elapsed_origin = 0;
    uint32_t last_vobu_end = 0;
    int32_t cell_end_merge = 0;
    int32_t cell_changed = 0;
    uint32_t anchor_base = 0;
    uint64_t anchor_bytes = 0;
    uint32_t nv_scr = 0;
    int32_t pending_count = 0;
    std::array<uint32_t, 3> pending{};
    // Kept by the VOB loop.
    int32_t video_finished = 0;
    int32_t audio_finished = 0;
    int32_t subpicture_finished = 0;
    int32_t phase = 0;
    uint32_t last_vobu_start_sector = 0;
    int32_t frame_rate_code = 3;
    uint32_t end_vobu_pts = 0;
};

}  // namespace fw
