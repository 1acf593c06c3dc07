#pragma once

#include "platform/object/ref_ptr.h"

namespace fw {
class Dib;
class DiscMenu;
}  // namespace fw

// The disc-menu renderer has not arrived yet: a menu has no preview image.
namespace fw::pending {

// The menu's preview image at that size and depth (scale 1.0); none until menus can be drawn.
RefPtr<Dib> DiscMenuPreviewDib(DiscMenu& menu, int width, int height, int bit_count, double scale, bool copy);

}  // namespace fw::pending
