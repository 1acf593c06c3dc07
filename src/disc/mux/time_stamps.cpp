/*
 * Gives the pictures of a GOP their presentation and decoding times and derives the start and end
 * times of a VOBU from them. The table is in coded order, while display order comes from the
 * temporal references. MakePTSDTS continues from the pictures kept in the angle's MuxState, so
 * SaveLastPictures has to run after it and before the next GOP. The other functions read the
 * finished table and leave it unchanged.
 */
#include "disc/author/project.h"
#include "disc/mux/gop_table.h"
#include "disc/mux/mux_context.h"

namespace fw {
namespace {

bool Strict(const MuxContext& ctx) { return ctx.engine != nullptr && ctx.engine->IsQuvCompatibleMode(); }

// Returns the coded index of the first picture with this reference, or -1; a duplicate further on
// is not found.
int FindReference(const GopPictureTable& table, int t) {
    for (int i = 0; i < table.count; ++i) {
        if (table.pictures[i].temporal_reference == t) {
            return i;
        }
    }
    return -1;
}

}  // namespace

int MakePTSDTS(MuxContext& ctx, int angle, GopPictureTable& table, const MuxVob& vob) {
    MuxState& s = ctx.slots[angle];
    const int n = table.count;
    const bool ntsc = s.video_standard == 3;
    const uint32_t p = s.frame_period;
    const uint32_t r = s.repeat_period;
    const std::string& name = vob.video_path;
    int largest = -1;
    // n pictures that cover all references from 0 to n - 1 can hold neither a duplicate nor a gap,
    // so looking up each one is a full check. In strict mode a miss ends the work here, otherwise
    // it is only reported.
    for (int t = 0; t < n; ++t) {
        for (int i = 0; i < n; ++i) {
            largest = std::max<int>(largest, table.pictures[i].temporal_reference);
        }
        if (FindReference(table, t) < 0) {
            ctx.Fail(kErrGopSyntax, name,
                     "Error: Invalid GOP Syntax at Seq #%d, GOP #%d, Pic #%d- maybe \t\t\t\tduplicate/missing Temp. Ref, in total %d pictures.",
                     ctx.seq_number, ctx.gop_number, ctx.pic_number, n);
            if (Strict(ctx)) {
                return 0;
            }
            break;
        }
    }
    // 0 stands for "not timed" in the checks below, so old values have to go first.
    for (int i = 0; i < n; ++i) {
        table.pictures[i].pts = 0;
        table.pictures[i].dts = 0;
    }
    const int first = FindReference(table, 0);
    if (first >= 0) {
        uint32_t pts = 0;
        if (s.vobus_begun <= 1) {
            pts = p + (ntsc ? 16678 : 16081);
        } else if (s.last_displayed.repeat != 0) {
            // For NTSC the carried repeat period is r and r + 1 in turn, so two of them add up to
            // 2r + 1.
            if (ntsc && s.ntsc_repeat_toggle != 0) {
                pts = s.last_displayed.pts + r + 1;
                s.ntsc_repeat_toggle = 0;
            } else {
                pts = s.last_displayed.pts + r;
                s.ntsc_repeat_toggle = 1;
            }
        } else {
            pts = s.last_displayed.pts + p;
        }
        table.pictures[first].pts = pts;
        // Outside strict mode the references may run past n. With 0, 1 and 3, largest + 1 makes m
        // 4; reference 2 is skipped, and 3 follows directly on 1.
        const int m = Strict(ctx) ? n : std::max(n, largest + 1);
        int earlier = first;
        for (int t = 1; t < m; ++t) {
            const int i = FindReference(table, t);
            if (i < 0) {
                continue;
            }
            const GopPicture& before = table.pictures[earlier];
            table.pictures[i].pts = before.pts + (before.repeat_first_field != 0 ? r : p);
            earlier = i;
        }
    }
    // Needs the finished PTS, because B pictures (type 3) are decoded when shown; the others
    // follow the previous DTS by one period. With references 0, 3, 1, 2, a period of 3600 and a
    // first PTS of 19681, the DTS are 16081, 19681, 23281 and 26881.
    for (int i = 0; i < n; ++i) {
        GopPicture& picture = table.pictures[i];
        if (i == 0) {
            picture.dts = s.vobus_begun <= 1 ? (ntsc ? 16678 : 16081) : s.last_coded.dts + p;
        } else if (picture.coding_type == 3) {
            picture.dts = picture.pts;
        } else {
            picture.dts = table.pictures[i - 1].dts + p;
        }
        if (picture.dts == 0) {
            ctx.Fail(kErrGopSyntax, name,
                     "Error: Invalid GOP Syntax - invalid DTS at Seq #%d, GOP #%d, Pic #%d \t\t\t\t in total %d of pictures.",
                     ctx.seq_number, ctx.gop_number, ctx.pic_number, n);
            if (Strict(ctx)) {
                return 0;
            }
        }
    }
    // Applies outside strict mode too: a duplicate, or a GOP without reference 0, leaves a PTS at
    // 0 and is refused here.
    for (int i = 0; i < n; ++i) {
        const GopPicture& picture = table.pictures[i];
        if (picture.pts == 0 || picture.dts == 0 || picture.size == 0) {
            return ctx.Fail(kErrVideoStream, name,
                            "Error! Making PTS DTS time at Seq #%d, GOP #%d, Pic #%d \t\t\t\t %d in total %d pictures.\n GetPTS() = %d, GetDTS() = %d, PictureSize = %d\n",
                            ctx.seq_number, ctx.gop_number, ctx.pic_number, i, n, picture.pts, picture.dts,
                            static_cast<int>(static_cast<uint32_t>(picture.size)));
        }
    }
    return 1;
}

// Keeps two pictures because PTS continues from the last one shown and DTS from the last one
// coded. An empty table changes neither.
int SaveLastPictures(MuxContext& ctx, int angle, const GopPictureTable& table) {
    MuxState& s = ctx.slots[angle];
    const int n = table.count;
    auto save = [](MuxLastPicture& to, const GopPicture& from) {
        to.type = from.coding_type;
        to.repeat = from.repeat_first_field;
        to.size = from.size;
        to.pts = from.pts;
        to.dts = from.dts;
    };
    const int last_displayed = FindReference(table, n - 1);
    if (last_displayed >= 0) {
        save(s.last_displayed, table.pictures[last_displayed]);
    }
    if (n > 0) {
        save(s.last_coded, table.pictures[n - 1]);
    }
    return 1;
}

uint32_t GetVOBUStartPTM(const MuxContext& /*ctx*/, int /*angle*/, const GopPictureTable& table) {
    const int first = FindReference(table, 0);
    return first >= 0 ? table.pictures[first].pts : 0;
}

// The end is that of the picture shown last, wherever it was coded; without one, the latest end in
// the table is used. In video_mode 1 the table is not consulted.
uint32_t GetVOBUEndPTM(const MuxContext& ctx, int angle, const GopPictureTable& table, const MuxVob& vob) {
    const MuxState& s = ctx.slots[angle];
    if (vob.video_mode == 1) {
        return s.video_standard == 3 ? 64726 : 62881;
    }
    uint32_t largest = 0;
    for (int i = 0; i < table.count; ++i) {
        const GopPicture& picture = table.pictures[i];
        const uint32_t end = picture.pts + (picture.repeat_first_field != 0 ? s.repeat_period : s.frame_period);
        if (picture.temporal_reference == table.count - 1) {
            return end;
        }
        largest = std::max(largest, end);
    }
    return largest;
}

// Without the last reference, the picture coded last stands in with a plain frame period. An empty
// table gives 0 before the mode 1 addition.
uint32_t GetDisplayEnd(const MuxContext& ctx, int angle, const GopPictureTable& table, int mode) {
    const MuxState& s = ctx.slots[angle];
    const int last = FindReference(table, table.count - 1);
    uint32_t end = 0;
    if (last >= 0) {
        const GopPicture& picture = table.pictures[last];
        end = picture.pts + (picture.repeat_first_field != 0 ? s.repeat_period : s.frame_period);
    } else if (table.count > 0) {
        end = table.pictures[table.count - 1].pts + s.frame_period;
    }
    return mode == 1 ? end + 2 * s.repeat_period : end;
}

}  // namespace fw
