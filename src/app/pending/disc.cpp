/*
 * Draws nothing: the preview is null and the mask and rectangle functions return false.
 */
#include "app/pending/disc.h"

#include "common/bitmap/dib.h"

namespace fw::pending {

RefPtr<Dib> DiscMenuPreviewDib(DiscMenu& /*menu*/, int /*width*/, int /*height*/, int /*bit_count*/,
                               double /*scale*/, bool /*copy*/) {
    return nullptr;
}

bool RenderMenuHighlightMask(DiscMenu&, Dib&) { return false; }
bool RenderButtonMask(DiscMenu&, int, Dib&) { return false; }
// `rect` is not written, so callers must not read it after false.
bool GetButtonRect(DiscMenu&, int, RECT&) { return false; }

}  // namespace fw::pending
