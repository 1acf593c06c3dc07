/*
 * Turns one VOBU of video, waiting in the temporary file, into packs for one angle. MakePacks
 * first decides whether the VOBU gets its own navigation pack or joins the one before, then
 * alternates audio checks with video pieces while AddVBVQ feeds the buffer model. After the video
 * it holds the clock if too many VOBUs are pending, writes the remaining audio at the end of input
 * and has makeNV_Inform handle the navigation data. The slot of the angle carries the clock, the
 * merge state and the picture counts from one call to the next, so VOBUs must come in stream
 * order.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "disc/mux/mux_steps.h"
#include "disc/mux/pack_layer.h"

namespace fw {
namespace {

constexpr uint32_t kMaxClockStep = 300;
constexpr uint32_t kMaxMuxRate = 10079999;

int FirstIPicture(const GopPictureTable& table) {
    for (int i = 0; i < table.count; ++i) {
        if (table.pictures[i].coding_type == 1) {
            return i;
        }
    }
    return 0;
}

// The VOBU's video as the builder wrote it to the temporary file, read back in one piece.
struct TempReader {
    // Filled only when the temporary file is on disk. For a memory file, bytes points into that
    // file's own buffer, which must stay unchanged while the reader is in use.
    std::vector<uint8_t> copy;
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t at = 0;

    int Load(MuxContext& ctx) {
        if (const auto* memory = dynamic_cast<const CMemFile*>(ctx.temp_file.get())) {
            bytes = memory->GetBuffer();
            size = memory->GetLength();
            return 1;
        }
        try {
            ctx.temp_file->SeekToBegin();
            copy.resize(ctx.temp_file->GetLength());
            // The second resize trims the copy to what was really read, so size never covers
            // unread bytes.
            copy.resize(ctx.temp_file->Read(copy.data(), static_cast<uint32_t>(copy.size())));
            bytes = copy.data();
            size = copy.size();
            return 1;
        } catch (const CFileException&) {
            return ctx.Fail(kErrFileIo, ctx.temp_path, "Error in reading of Temp File Data on MakePacks.");
        }
    }

    uint32_t Next(uint8_t* into, uint32_t count) {
        // A count below the one asked for marks the end of the data, and MakePacks ends its loop
        // on it.
        const size_t take = std::min<size_t>(count, size - at);
        std::memcpy(into, bytes + at, take);
        at += take;
        return static_cast<uint32_t>(take);
    }
};

}  // namespace

int AddVBVQ(MuxContext& ctx, int angle, int index, const GopPictureTable& table, const MuxVob& vob) {
    const GopPicture& picture = table.pictures[index];
    // Zero stands for a time that was not set, so it is refused rather than queued; a dts of 0
    // would also be drained at once.
    if (picture.pts == 0) {
        return ctx.Fail(kErrVideoStream, vob.video_path, "Time error in GetPTS() of GOP.");
    }
    if (picture.dts == 0) {
        return ctx.Fail(kErrVideoStream, vob.video_path, "Time error in GetDTS() of GOP.");
    }
    if (picture.size == 0) {
        return ctx.Fail(kErrVideoStream, vob.video_path, "Invalid Picture Size. Picture size is Zero.");
    }
    // Must be called in decoding order, since VbvDrain stops at the first picture whose dts is
    // still ahead.
    ctx.slots[angle].vbv_queue.push_back({picture.pts, picture.dts, picture.size});
    return 1;
}

int MakePacks(MuxContext& ctx, int kind, int angle_count, int angle, GopPictureTable& table, MuxVob& vob,
              CFile* output, int next_block, int mux_only, int phase) {
    MuxState& s = ctx.slots[angle];
    const int n = table.count;
    // A VOBU with fewer than k pictures counts as short and is a candidate for merging.
    const uint32_t k = s.video_standard == 3 ? 12 : 10;
    s.vobu_start_pack = ctx.vob_packs;
    s.audio_only = 0;
    s.cell_end_merge = 0;
    const int first_i = FirstIPicture(table);
    s.vobu_pts = table.pictures[first_i].pts;
    s.vobu_dts = table.pictures[first_i].dts;

    // With k = 12 and 5 pictures counted so far, a VOBU of 15 is merged and the count becomes 20.
    // A following VOBU of 6 then gets a navigation pack and restarts the count at 6, and the next
    // of 15 is merged again because 6 is below 12. Only the low byte of mux_only is tested; when
    // it is not zero no navigation pack is written.
    if ((mux_only & 0xFF) == 0) {
        bool nav = false;
        if (vob.video_mode == 1) {
            nav = true;
        } else if (!vob.begun || vob.begun_marker != vob.engine_id || ctx.vob_packs == 0) {
            vob.begun = true;
            vob.begun_marker = vob.engine_id;
            nav = true;
            if (static_cast<uint32_t>(n) < k) {
                s.vobu_picture_count += static_cast<uint32_t>(n);
            }
        } else {
            if (s.cell_index < static_cast<int>(vob.cells.size())) {
                const uint32_t cell_end = CellEndPts(vob.cells[s.cell_index], s.frame_period);
                const uint32_t vobu_end = GetVOBUEndPTM(ctx, angle, table, vob);
                const uint32_t left = cell_end > vobu_end ? cell_end - vobu_end : 0;
                // True when at most 36000 ticks, 0.4 s, remain to the cell's end. Such a short
                // VOBU joins the one before, as does one that already reaches past the end, since
                // left is then 0.
                if (left * 10 <= 90000 * 4 && static_cast<uint32_t>(n) < k) {
                    s.cell_end_merge = 1;
                }
            }
            if (s.cell_end_merge != 0) {
                s.merge = 1;
                s.vobu_picture_count += static_cast<uint32_t>(n);
            } else if (s.cell_changed != 0) {
                nav = true;
                s.vobu_picture_count = static_cast<uint32_t>(n);
                s.cell_changed = 0;
            } else if (static_cast<uint32_t>(n) < k) {
                if (s.vobu_picture_count < k) {
                    s.merge = 1;
                    s.vobu_picture_count += static_cast<uint32_t>(n);
                } else if (s.end_of_input == 1) {
                    s.merge = 1;
                    s.vobu_picture_count = 0;
                } else {
                    nav = true;
                    s.vobu_picture_count = static_cast<uint32_t>(n);
                }
            } else if (s.vobu_picture_count > 0 && s.vobu_picture_count < k) {
                s.merge = 1;
                s.vobu_picture_count += static_cast<uint32_t>(n);
            } else {
                nav = true;
                s.vobu_picture_count = static_cast<uint32_t>(n);
            }
        }
        if (nav) {
            s.merge = 0;
            if (WriteNavigationPack(ctx, angle, vob, output) == 0) {
                return 0;
            }
        }
    }
    // Copied before the video and audio packs are made, so makeNV_Inform gets these values even if
    // the slot changes meanwhile.
    const uint32_t nv_scr = s.nv_scr;
    const uint32_t start_pack = s.vobu_start_pack;

    // Mux rate: the video and every LPCM stream must fit 10.08 Mbit/s.
    uint32_t lpcm = 0;
    for (int i = 0; i < vob.audio_count; ++i) {
        lpcm += vob.audio[i].type == 3 ? 1 : 0;
    }
    // Rates are in units of 400 bit/s, and an LPCM stream counts as 3840 units, 1.536 Mbit/s. A
    // sum of 25199 passes and 25200 is refused, so one LPCM stream leaves at most 21359 units for
    // video.
    if (uint64_t{vob.video_bit_rate + 3840 * lpcm} * 400 > kMaxMuxRate) {
        ctx.Log("It is exceeded DVD Max Bitrate 10.08 Mbps.");
        return 0;
    }

    TempReader temp;
    if (temp.Load(ctx) == 0) {
        return 0;
    }
    std::vector<uint8_t> piece(2025);
    // Must equal the room WriteVideoPiece leaves after its 16- or 13-byte header; a larger piece
    // would not fit the pack.
    const uint32_t first_size = s.vobus_begun == 1 ? 2012 : 2015;
    uint32_t got = temp.Next(piece.data(), first_size);
    uint64_t vobu_bytes = got;
    int next_queue = 0;
    // The first picture is queued before its piece is written, so the buffer model already knows
    // it when that pack asks for room.
    if (got > 0 && n > 0 && table.pictures[0].offset < got) {
        if (AddVBVQ(ctx, angle, 0, table, vob) == 0) {
            return 0;
        }
        next_queue = 1;
    }
    if (got > 0) {
        if (WriteVideoPiece(ctx, angle, piece.data(), got, vob, output, s.vobus_begun == 1 ? 2 : 1) == 0) {
            return 0;
        }
    }
    ctx.processed += got;
    vob.processed += got;
    if (vob.subpicture_count > 0 && s.no_subpicture == 0) {
        const uint32_t display_end = GetDisplayEnd(ctx, angle, table, 1);
        if (display_end != 0 && insertSPictPackCheck(ctx, angle, display_end, table, vob, output) == 0) {
            return 0;
        }
    }
    auto queue_pictures = [&]() {
        while (next_queue < n && table.pictures[next_queue].offset <= vobu_bytes) {
            const uint8_t before = table.pictures[next_queue - 1].coding_type;
            if (before == 1 || before == 2) {
                for (uint32_t& end : s.reference_ends) {
                    if (end == 0) {
                        end = ctx.vob_packs;
                        break;
                    }
                }
            }
            if (AddVBVQ(ctx, angle, next_queue, table, vob) == 0) {
                return false;
            }
            ++next_queue;
        }
        return true;
    };
    if (next_queue > 0 && !queue_pictures()) {
        return 0;
    }
    // A short first piece has used up the data, so the loop is skipped. Otherwise it runs until a
    // short read: 5000 bytes after a 2015-byte first piece come as 2025 and 960. Data that ends
    // exactly on a piece gives one more read of 0 and no pack.
    uint32_t last_read = got == first_size ? 2025 : 0;
    while (s.m_bStopMuxing == 0 && last_read == 2025) {
        // Audio is checked before each further video piece, so a long VOBU does not hold it back.
        if (AudioPackChecks(ctx, angle, vob, output) == 0) {
            return 0;
        }
        last_read = temp.Next(piece.data(), 2025);
        if (last_read > 0) {
            vobu_bytes += last_read;
            if (WriteVideoPiece(ctx, angle, piece.data(), last_read, vob, output, 0) == 0) {
                return 0;
            }
            ctx.processed += last_read;
            vob.processed += last_read;
        }
        if (next_queue == 0 && n > 0 && table.pictures[0].offset < vobu_bytes) {
            if (AddVBVQ(ctx, angle, 0, table, vob) == 0) {
                return 0;
            }
            next_queue = 1;
        }
        if (next_queue > 0 && !queue_pictures()) {
            return 0;
        }
    }
    // The last reference picture of a short VOBU ends in its last video pack.
    for (int i = next_queue; i < n; ++i) {
        if (AddVBVQ(ctx, angle, i, table, vob) == 0) {
            return 0;
        }
    }

    // Keep at most three VOBUs ahead of their presentation.
    while (s.pending_count > 0 && s.pending[0] <= s.scr_base) {
        std::rotate(s.pending.begin(), s.pending.begin() + 1, s.pending.end());
        --s.pending_count;
    }
    if (s.pending_count == 3) {
        const uint32_t oldest = s.pending[0];
        while (s.scr_base < oldest) {
            const uint32_t step_end = oldest - s.scr_base > kMaxClockStep ? s.scr_base + kMaxClockStep : oldest;
            if (vob.audio_count > 0 && AudioFill(ctx, angle, step_end, vob, output) == 0) {
                return 0;
            }
            if (s.scr_base < step_end) {
                s.scr_base = step_end;
            }
        }
        std::rotate(s.pending.begin(), s.pending.begin() + 1, s.pending.end());
        --s.pending_count;
    }
    if (vob.video_mode == 1) {
        s.reference_ends = {ctx.vob_packs, 0, 0};
        // scr_ext and scr_step go back to zero together, as the 85 and 86 steps come out even only
        // over a full cycle from step 0.
        s.scr_ext = 0;
        s.scr_step = 0;
    }
    if (s.end_of_input != 0 && s.all_audio_finished == 0 && vob.audio_count > 0) {
        CFile* audio_out = ctx.title_vob && ctx.title_vob->IsOpen() && kind == 1 ? ctx.title_vob.get()
                                                                                  : vob.output_file.get();
        bool first_audio_vobu = true;
        // MakeAudioVOBU is repeated until it returns 2, which ends the audio; 0 is a failure. In
        // video mode 1 makeNV_Inform runs once before the first audio VOBU, and the condition
        // after the loop leaves that case out so that it does not run twice.
        for (;;) {
            if (vob.video_mode == 1 && first_audio_vobu && (mux_only & 0xFF) == 0) {
                if (makeNV_Inform(ctx, kind, angle_count, angle, start_pack, nv_scr, table, vob, next_block, phase) == 0) {
                    return 0;
                }
            }
            first_audio_vobu = false;
            const int result = MakeAudioVOBU(ctx, kind, vob, angle, audio_out, next_block, mux_only);
            if (result == 0) {
                return 0;
            }
            if (result == 2) {
                break;
            }
        }
    }
    if ((mux_only & 0xFF) == 0 && !(vob.video_mode == 1 && vob.audio_count > 0)) {
        if (makeNV_Inform(ctx, kind, angle_count, angle, start_pack, nv_scr, table, vob, next_block, phase) == 0) {
            return 0;
        }
    }
    const std::string text = kind == 0 ? vob.output_path : (output != nullptr ? output->GetFilePath() : vob.output_path);
    if (ctx.Progress(text) == 0) {
        ctx.Report(kErrStopped);
        if (ctx.title_vob) {
            ctx.title_vob->Abort();
        }
        // From here on MakePackHeader returns 0 for this angle, so later pack calls end as well.
        s.m_bStopMuxing = 1;
        return 0;
    }
    return 1;
}

}  // namespace fw
