#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"
#include "platform/ui/win_types.h"

namespace fw {
class ClipList;
class Compressor;
class DiscMenu;
class Dib;
class EFileWriter;
class EGraphBuilder;
class MovieFormat;
}  // namespace fw
class CWnd;


// Disc menus are not drawn yet: no mask is made.
namespace fw::pending {

// The disc menu's button highlight mask for all buttons of its current page, into an 8-bit picture.
bool RenderMenuHighlightMask(DiscMenu& menu, Dib& mask);
// One button's mask of its current page, into an 8-bit picture, and its rectangle on the menu; false
// while disc menus are not drawn.
bool RenderButtonMask(DiscMenu& menu, int button, Dib& mask);
bool GetButtonRect(DiscMenu& menu, int button, RECT& rect);

}  // namespace fw::pending

// The movie's segment maker has not arrived yet: it prepares no play list (the list is played as
// it is) and renders nothing in the background.
namespace fw::pending {

// A copy of `clips` with the gaps of its tracks filled for `format`; none.
RefPtr<ClipList> PreparePlayList(ClipList& clips, const MovieFormat& format);
// Hands the segment maker the list, its render format and the window for its notices, and starts,
// resumes, pauses or restarts its rendering; false: there is no segment maker.
bool SegmentMakerSetRenderList(ClipList& clips, const MovieFormat& format, CWnd* notify_window);
bool SegmentMakerRestart(ClipList& clips);
bool SegmentMakerReinitialize(ClipList& clips);
bool SegmentMakerPause();
bool SegmentMakerIsRendering();

}  // namespace fw::pending
