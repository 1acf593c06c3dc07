#include "app/views/snapshot.h"

#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "common/bitmap/dib_scale.h"

namespace fw {

namespace {

constexpr char kWindowName[] = "KestovaSnapshot";

}  // namespace

Snapshot::Snapshot() = default;

Snapshot::~Snapshot() {
    if (m_hWnd) DestroyWindow();
}

bool Snapshot::CreateCellWindow(const RECT& rect, CWnd* parent, UINT id) {
    return Create(nullptr, kWindowName, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, rect, parent, id) != FALSE;
}

std::string Snapshot::GetTipText() const { return _clip ? _clip->GetToolTip() : std::string(); }

void Snapshot::RenderFromClip(const RECT& rect) {
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return;
    RefPtr<Dib> buffer = new Dib;
    if (!buffer->Create(width, height, 24)) return;
    _thumbnail = buffer;
    if (!_clip) return;
    const RefPtr<Dib> cached = _clip->GetThumbnail();
    if (!cached || !cached->IsValid() || cached->Width() == 0 || cached->Height() == 0) return;
    double aspect = 0;
    if (cached->GetAspectRatioIfSet(&aspect)) buffer->SetAspectRatio(aspect, true);
    if (cached->Width() == width && cached->Height() == height)
        buffer->Copy(cached.Get());
    else
        DibScale(buffer.Get(), cached.Get(), 5);
}

bool Snapshot::HasThumbnailBuffer() const {
    return _thumbnail && _thumbnail->IsValid() && _thumbnail->Width() > 0 && _thumbnail->Height() > 0;
}

void Snapshot::SetState(int state, bool redraw) {
    _state = state;
    if (redraw && m_hWnd) Invalidate(TRUE);
}

bool Snapshot::Intersects(const RECT& screen_rect) const {
    if (!m_hWnd) return false;
    RECT own{};
    GetWindowRect(&own);
    return own.left < screen_rect.right && screen_rect.left < own.right && own.top < screen_rect.bottom &&
           screen_rect.top < own.bottom;
}

RefPtr<Clip> Snapshot::GetItem() const { return _clip; }

void Snapshot::SetClip(int32_t index, const ClipList& list) {
    _index = index;
    // The new clip is held before the old one goes.
    RefPtr<Clip> clip = index >= 0 ? list.GetClipByIndex(index, false) : nullptr;
    const bool changed = clip.Get() != _clip.Get();
    _clip = clip;
    if (changed) SetState(0, true);
}

void Snapshot::ClearClip() {
    _index = -1;
    if (_clip) {
        _clip = nullptr;
        SetState(0, true);
    }
}

bool Snapshot::IsSelected() const { return _clip && _clip->IsSelected(); }

bool Snapshot::IsDrawnSelected() const { return _clip && _clip->IsShownSelected(); }

void Snapshot::UpdateDrawnSelection(const RECT& screen_rect, UINT key_flags) {
    if (!_clip) return;
    const bool hit = Intersects(screen_rect);
    const bool drawn = (key_flags & MK_CONTROL) ? (_clip->IsSelected() != hit) : hit;
    if (drawn == _clip->IsShownSelected()) return;
    _clip->SetShownSelected(drawn);
    if (m_hWnd) {
        Invalidate(TRUE);
        UpdateWindow();
    }
}

}  // namespace fw
