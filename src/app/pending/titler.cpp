#include "app/pending/titler.h"

namespace fw::pending {

bool MakeOverlayTitle(fw::Clip&) { return false; }

}  // namespace fw::pending

namespace fw::pending {

bool LoadTitleClipIntoTitler(fw::Timecode, int32_t) { return false; }

}  // namespace fw::pending
