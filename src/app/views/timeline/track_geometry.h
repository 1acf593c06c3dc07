#pragma once

#include <vector>

#include "platform/ui/win_types.h"

namespace fw {

// The shapes a track row draws, in the row's client coordinates. Pure arithmetic, shared by the
// row kinds and checked on its own.
namespace track_geometry {

// The scene thumbnail rectangle for a row `row_height` high: the skin's rectangle `base`, made
// for a row `home_height` high, scaled to this row, then given the movie's shape from its height.
RECT ThumbnailRect(const RECT& base, int row_height, int home_height, bool widescreen);

// A clip's parts for its rectangle `clip`: the thumbnail at the clip's left edge, cut at its right;
// the body without the bottom line and the right separator.
struct ClipRects {
    RECT thumbnail{}, body{};
};
ClipRects LayOutClip(const RECT& clip, const RECT& thumbnail);

// A transition's framed picture, centred on its rectangle, and its body.
struct TransitionRects {
    RECT picture{}, frame{}, body{};
};
TransitionRects LayOutTransition(const RECT& clip, const RECT& picture, const RECT& frame);
// The two bands above and below the framed picture's middle row.
struct Bands {
    RECT upper{}, lower{};
};
Bands TransitionBands(const RECT& clip);

// Effect icons sit side by side along the bottom of the row from one pixel into the clip.
constexpr int kEffectIconW = 23, kEffectIconH = 18, kMaxEffectIcons = 5;
RECT EffectIconRect(int index, int client_bottom);

// A polyline of the cross-fade figure a transition draws on a sound row: `y1` and `y2` the volume
// rows at its start and end. A two-way fade (type 2) whose effective edges both match its own
// draws a V; matching only at the start a fade-out; otherwise a fade-in. Other transitions draw
// both lines crossing.
struct Line {
    POINT from{0, 0}, to{0, 0};
};
std::vector<Line> CrossFade(const RECT& clip, int y1, int y2, bool two_way, bool start_matches, bool end_matches);

// A 5 x 5 key-frame handle centred on (x, y).
RECT KeyframeHandle(int x, int y);

}  // namespace track_geometry

}  // namespace fw
