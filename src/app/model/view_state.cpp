/*
 * GetViewState hands out the installed object, or one process-wide screenless object when none is
 * installed. The defaults here work on the movie's current clip list; track envelopes are cached
 * per track and kind and extracted again on the first request after they were marked stale.
 */
#include "app/model/view_state.h"

#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/foundation/astring.h"
#include "platform/object/trace.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// Never deleted here, so a shell has to install null before its own object is destroyed.
ViewState* g_installed = nullptr;

ViewState& Screenless() {
    static ViewState state;
    return state;
}

}  // namespace

void ViewState::ReleaseMediaFiles() {
    ClipList::ReleaseAllMedia();
}

void ViewState::ReportFailedCommand(const std::string& name) {
    const std::string text = AString::LoadResourceString(ids::kCommandFailedMessage);
    TracePrintf("%s %s\n", text.c_str(), name.c_str());
}

PanList* ViewState::GetTrackPanList(int32_t track, int kind) {
    ClipList* list = Movie::GetCurrentClipList();
    if (!list) return nullptr;
    Envelope& envelope = _envelopes[{track, kind}];
    if (!envelope.list || envelope.stale) {
        envelope.list = new PanList(kind, 0);
        envelope.list->Extract(*list, track, kind);
        envelope.stale = false;
    }
    // The next rebuild replaces this list, so a caller that keeps it beyond a stale mark needs a
    // RefPtr of its own.
    return envelope.list.Get();
}

void ViewState::MarkTrackEnvelopesStale(int32_t track) {
    for (auto& [key, envelope] : _envelopes) {
        if (key.first == track) envelope.stale = true;
    }
}

int ViewState::GetShownPanKind(int32_t track) const {
    const auto found = _shown_kinds.find(track);
    return found == _shown_kinds.end() ? pan_kind::kVolume : found->second;
}

Timecode ViewState::MovieViewSelectByMouse(int32_t index, int32_t /*flags*/) {
    ClipList* list = Movie::GetCurrentClipList();
    if (!list) return -1;
    // Cleared before the lookup, so an index without a clip leaves nothing selected.
    list->ClearSelection();
    Clip* clip = list->GetClipByIndex(index, false);
    if (!clip) return -1;
    // A clip on a locked track stays unselected, yet its start is still returned as the position
    // to show.
    if (!list->IsTrackLocked(clip->GetTrack())) clip->SetSelected(true);
    list->SelectPartners(false);
    list->MarkSelectionDrawn();
    return clip->GetStart(true);
}

ViewState& GetViewState() {
    return g_installed ? *g_installed : Screenless();
}

void SetViewState(ViewState* state) {
    g_installed = state;
}

}  // namespace fw
