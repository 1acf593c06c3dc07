#include "app/model/view_state.h"

#include "app/model/clip_list.h"

namespace fw {

namespace {

ViewState* g_installed = nullptr;

ViewState& Screenless() {
    static ViewState state;
    return state;
}

}  // namespace

void ViewState::ReleaseMediaFiles() {
    ClipList::ReleaseAllMedia();
}

ViewState& GetViewState() {
    return g_installed ? *g_installed : Screenless();
}

void SetViewState(ViewState* state) {
    g_installed = state;
}

}  // namespace fw
