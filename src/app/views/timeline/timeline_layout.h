#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/win_types.h"

namespace fw {

// Where the timeline's rows, header buttons and row labels go. Rectangles are in the timeline's
// client coordinates (labels: the tab strip's). Indexed by track id: 0 Video_1, 1 Graphic,
// 2 Audio_1, 3 Sound_Effect, 4 Music, 5 Menu, 6 Video_2, 7 Audio_2.
namespace timeline_layout {

constexpr int kVideo1 = 0, kGraphic = 1, kAudio1 = 2, kSoundEffect = 3, kMusic = 4, kMenu = 5, kVideo2 = 6,
              kAudio2 = 7, kRowCount = 8;

using Rows = std::array<RECT, kRowCount>;

// The rows with the overlay rows shown: Video_1, Audio_1, Video_2, Audio_2 from the top, Graphic
// filling what is left above Sound_Effect and Music, which keep the bottom. `rows` is the current
// layout; `separator` the height of the row separator picture; `compact_width` the width the
// compact header column takes from the right of every row (0 in the normal layout).
Rows WithOverlayRows(const Rows& rows, int separator, int compact_width, bool menu_shown);

// Video_1 gives the Menu row its top when the Menu row shows, and takes it back when it goes.
RECT Video1WithMenu(const RECT& video1, const RECT& menu);
RECT Video1WithoutMenu(const RECT& video1, const RECT& menu);

// The top-left corners of one row's lock button and, where the row has one, its mute button, the
// buttons being `button_w` x `button_h`, in a header column.
struct HeaderButtons {
    POINT lock{0, 0};
    POINT mute{0, 0};
};
HeaderButtons PlaceHeaderButtons(const RECT& row, const RECT& column, int button_w, int button_h, bool with_mute,
                                 bool compact);

// A row label centred on its row in a strip `strip_width` wide (taller labels stick out evenly).
POINT PlaceLabel(int top, int bottom, int strip_width, int label_w, int label_h);
// The link picture between a video row's label and its sound row's label.
RECT LinkRect(const RECT& video_label, const RECT& sound_label, int picture_w);

// What a drop onto a row shows and lets in.
// The colour-table key of the drop markers: 0 accepted, 1 accepted with a warning, 2 refused.
uint32_t DropMarkerColorKey(int kind);
// The two 2-pixel markers of a drop preview between x1 and x2 on a row `height` high.
std::array<RECT, 2> DropMarkerStrips(int x1, int x2, int height);
// Whether files dropped from the desktop may go on a track: one file of another kind refuses all.
bool AcceptsDroppedFiles(int track, const std::vector<std::string>& paths);

}  // namespace timeline_layout

}  // namespace fw
