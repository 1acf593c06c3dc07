/*
 * Declines each mask request with false, leaving the caller's picture and rectangle exactly as
 * they were passed in.
 */
#include "app/pending/make_movie.h"

#include "app/foundation/output_settings.h"
#include "app/model/clip_list.h"


namespace fw::pending {

bool RenderMenuHighlightMask(DiscMenu&, Dib&) {
    return false;
}

bool RenderButtonMask(DiscMenu&, int, Dib&) {
    return false;
}

bool GetButtonRect(DiscMenu&, int, RECT&) {
    return false;
}

}  // namespace fw::pending
