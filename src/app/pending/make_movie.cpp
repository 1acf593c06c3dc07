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

namespace fw::pending {

RefPtr<ClipList> PreparePlayList(ClipList&, const MovieFormat&) {
    return RefPtr<ClipList>();
}

bool SegmentMakerSetRenderList(ClipList&, const MovieFormat&, CWnd*) {
    return false;
}

bool SegmentMakerRestart(ClipList&) {
    return false;
}

bool SegmentMakerReinitialize(ClipList&) {
    return false;
}

bool SegmentMakerPause() {
    return false;
}

bool SegmentMakerIsRendering() {
    return false;
}

}  // namespace fw::pending
