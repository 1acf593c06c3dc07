/*
 * Copies no files, leaves the list untouched and answers false.
 */
#include "app/pending/model_parts.h"

#include "app/media/assets/asset.h"
#include "app/model/clip.h"
#include "platform/archive/archive.h"

namespace fw::pending {

bool MakeAuxiliaryCopies(ClipList&) { return false; }

}  // namespace fw::pending
