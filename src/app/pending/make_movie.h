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
