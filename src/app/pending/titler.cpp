/*
 * Leaves the clip as it is and answers false.
 */
#include "app/pending/titler.h"

namespace fw::pending {

bool MakeOverlayTitle(fw::Clip&) { return false; }

}  // namespace fw::pending
