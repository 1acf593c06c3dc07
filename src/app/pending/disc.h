#pragma once

#include "platform/object/ref_ptr.h"

namespace fw {
class Dib;
class DiscMenu;
class DiscRecorder;
}  // namespace fw

// The disc-menu renderer has not arrived yet: a menu has no preview image.
namespace fw::pending {

// The menu's preview image at that size and depth (scale 1.0); none until menus can be drawn.
RefPtr<Dib> DiscMenuPreviewDib(DiscMenu& menu, int width, int height, int bit_count, double scale, bool copy);

}  // namespace fw::pending

// The disc-recording library has not arrived yet: there is no recorder.
namespace fw::pending {

// The one recorder object of the process, or none.
DiscRecorder* GetDiscRecorder();

}  // namespace fw::pending
