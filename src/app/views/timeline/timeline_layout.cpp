/*
 * Pure arithmetic for the timeline: rows, header buttons, labels, link pictures and drop markers
 * are placed from the sizes passed in, and nothing is stored or drawn here. Rectangles leave out
 * their right and bottom edges, so a row that ends at 50 with a separator of 2 is followed by one
 * that starts at 52. The row functions return changed copies and leave their arguments as they
 * are. A separate test decides which dropped files a track takes.
 */
#include "app/views/timeline/timeline_layout.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fw::timeline_layout {

namespace {

int Height(const RECT& r) { return r.bottom - r.top; }
int Width(const RECT& r) { return r.right - r.left; }

RECT Make(int left, int top, int right, int bottom) {
    RECT r{};
    r.left = left, r.top = top, r.right = right, r.bottom = bottom;
    return r;
}

}  // namespace

// Stacks from both ends: Video_1 to Audio_2 downwards from Video_1's top, Music and Sound_Effect
// upwards from Music's bottom, and Graphic gets what is left. With video height 50, audio height
// 30, separator 2, the Menu row shown, a top of 0 and a bottom of 300, the rows run 0-50, 52-82,
// 84-134, 136-166, Graphic 168-236, Sound_Effect 238-268, Music 270-300.
Rows WithOverlayRows(const Rows& rows, int separator, int compact_width, bool menu_shown) {
    const int s = separator, w = compact_width;
    const int h2v = Height(rows[kVideo2]), h2a = Height(rows[kAudio2]), hm = Height(rows[kMenu]);
    Rows out = rows;
    const RECT& v1 = rows[kVideo1];
    // A hidden Menu row lends its height to Video_1, which moves the three rows below it down by
    // as much.
    out[kVideo1] = Make(v1.left, v1.top, v1.right - w, v1.top + h2v + (menu_shown ? 0 : hm));
    const int left = out[kVideo1].left, right = out[kVideo1].right;
    out[kAudio1] = Make(left, out[kVideo1].bottom + s, right, out[kVideo1].bottom + s + h2a);
    out[kVideo2] = Make(left, out[kAudio1].bottom + s, right, out[kAudio1].bottom + s + h2v);
    out[kAudio2] = Make(left, out[kVideo2].bottom + s, right, out[kVideo2].bottom + s + h2a);
    const RECT& music = rows[kMusic];
    out[kMusic] = Make(music.left, music.bottom - h2a, music.right - w, music.bottom);
    const int low_left = out[kMusic].left, low_right = out[kMusic].right;
    out[kSoundEffect] = Make(low_left, out[kMusic].top - s - h2a, low_right, out[kMusic].top - s);
    out[kGraphic] = Make(low_left, out[kAudio2].bottom + s, low_right, out[kSoundEffect].top - s);
    return out;
}

RECT Video1WithMenu(const RECT& video1, const RECT& menu) {
    RECT r = video1;
    // A second call changes nothing: once Video_1 starts at the Menu row's bottom, the first test
    // fails. The min keeps the height from going below zero.
    if (menu.bottom > r.top && menu.top <= r.top) r.top = std::min(menu.bottom, r.bottom);
    return r;
}

RECT Video1WithoutMenu(const RECT& video1, const RECT& menu) {
    return Make(std::min(video1.left, menu.left), std::min(video1.top, menu.top), std::max(video1.right, menu.right),
                std::max(video1.bottom, menu.bottom));
}

HeaderButtons PlaceHeaderButtons(const RECT& row, const RECT& column, int bw, int bh, bool with_mute, bool compact) {
    const int cw = Width(column), rh = Height(row);
    const int pair_left = column.left + (cw - 2 * bw) / 2;
    const int centred_y = row.top + (rh - bh) / 2;
    HeaderButtons b;
    if (with_mute) {
        // Side by side needs a column two buttons wide; a compact row lower than two button widths
        // gets the pair anyway, which then sticks out evenly.
        if ((compact && rh < 2 * bw) || cw >= 2 * bw) {
            b.mute = {pair_left, centred_y};
            b.lock = {pair_left + bw, centred_y};
        } else {
            const int x = column.left + (cw - bw) / 2, top = row.top + (rh - 2 * bh) / 2;
            b.lock = {x, top};
            b.mute = {x, top + bh};
        }
        return b;
    }
    // Without a mute button the lock keeps the right-hand slot, in line with the locks of other
    // rows, until the column is too narrow for two.
    b.lock = {cw < 2 * bw ? column.left + (cw - bw) / 2 : pair_left + bw, centred_y};
    b.mute = b.lock;
    return b;
}

POINT PlaceLabel(int top, int bottom, int strip_width, int label_w, int label_h) {
    return {(strip_width - label_w) / 2, top + ((bottom - top) - label_h) / 2};
}

RECT LinkRect(const RECT& video_label, const RECT& sound_label, int picture_w) {
    const int left = sound_label.left + (Width(sound_label) - picture_w) / 2;
    return Make(left, video_label.bottom, left + picture_w, sound_label.top);
}

uint32_t DropMarkerColorKey(int kind) {
    switch (kind) {
        case 0: return 5242880;
        case 1: return 6553600;
        case 2: return 5898240;
        default: return 0;
    }
}

std::array<RECT, 2> DropMarkerStrips(int x1, int x2, int height) {
    return {Make(x1, 0, x1 + 2, height), Make(x2, 0, x2 + 2, height)};
}

bool AcceptsDroppedFiles(int track, const std::vector<std::string>& paths) {
    static const std::vector<std::string> kVideo = {".avi", ".mpg", ".mpeg", ".wmv", ".wmf", ".asf"};
    static const std::vector<std::string> kPictures = {".bmp", ".jpg", ".gif"};
    static const std::vector<std::string> kSounds = {".wav", ".mp3", ".wma"};
    const std::vector<std::string>* accepted = track == kVideo1                             ? &kVideo
                                               : track == kGraphic                          ? &kPictures
                                               : track == kSoundEffect || track == kMusic ? &kSounds
                                                                                            : nullptr;
    // Tracks without a list take everything, and an empty list of paths passes for every track.
    if (!accepted) return true;
    return std::all_of(paths.begin(), paths.end(), [&](const std::string& path) {
        std::string extension = std::filesystem::path(path).extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return std::find(accepted->begin(), accepted->end(), extension) != accepted->end();
    });
}

}  // namespace fw::timeline_layout
