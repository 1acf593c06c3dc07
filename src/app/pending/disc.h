#pragma once

#include "platform/object/ref_ptr.h"
#include "platform/ui/win_types.h"

namespace fw {
class Dib;
class DiscMenu;
}  // namespace fw

// The disc-menu renderer has not arrived yet: a menu has no preview image and no mask is made.
namespace fw::pending {

// The menu's preview image at that size and depth (scale 1.0); none until menus can be drawn.
RefPtr<Dib> DiscMenuPreviewDib(DiscMenu& menu, int width, int height, int bit_count, double scale, bool copy);
// The disc menu's button highlight mask for all buttons of its current page, into an 8-bit picture.
bool RenderMenuHighlightMask(DiscMenu& menu, Dib& mask);
// One button's mask of its current page, into an 8-bit picture, and its rectangle on the menu; false
// while disc menus are not drawn.
bool RenderButtonMask(DiscMenu& menu, int button, Dib& mask);
bool GetButtonRect(DiscMenu& menu, int button, RECT& rect);

}  // namespace fw::pending
