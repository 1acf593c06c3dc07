#include "app/views/storyboard/clip_snapshot.h"

#include <cmath>
#include <string>

#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/model/movie_commands.h"
#include "app/model/track_info.h"
#include "app/model/view_state.h"
#include "app/shell/player/player.h"
#include "app/uikit/drop_source.h"
#include "app/uikit/fonts.h"
#include "app/views/movie_wnd.h"
#include "app/views/storyboard/storyboard.h"
#include "platform/object/trace.h"
#include "platform/ui/app.h"
#include "platform/ui/dataobject.h"
#include "platform/ui/gdi.h"

namespace fw {

namespace {

constexpr COLORREF kNumberInk = RGB(0xe8, 0xea, 0xee);
constexpr int kLeastBar = 2;

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

bool ClipSnapshot::CreateWithThumbnail(const RECT& rect, CWnd* parent, UINT id, const RECT& thumbnail) {
    const bool created = CreateCellWindow(rect, parent, id);
    _thumbnail = new Dib;
    if (Width(thumbnail) > 0 && Height(thumbnail) > 0) _thumbnail->Create(Width(thumbnail), Height(thumbnail), 24);
    return created;
}

void ClipSnapshot::SetClipAndNumber(int32_t index, int32_t number, const ClipList& list) {
    SetClip(index, list);
    if (number != _number && m_hWnd) Invalidate(TRUE);
    _number = number;
}

void ClipSnapshot::ClearClipAndNumber() {
    _number = -1;
    ClearClip();
}

void ClipSnapshot::SetInsertTarget() {
    MovieWnd* window = MovieWnd::GetCurrent();
    if (!window) return;
    if (_clip)
        window->SetInsertTrack(track::kVideo1, _clip->GetStart(false));
    else
        window->SetInsertTrack(track::kVideo1, GetViewState().GetPlayPosition());
}

// ---- The picture ------------------------------------------------------------------------------------

bool ClipSnapshot::IsComposedUpToDate(const Dib* thumbnail) const {
    if (!_composed || (IsDrawnSelected() ? 1 : 0) != _composed_selected) return false;
    if (_state == 0) return false;
    return _composed_thumbnail == thumbnail;
}

void ClipSnapshot::ComposeImage(const RefPtr<Dib>& thumbnail) {
    if (!_clip || !_clip->GetAsset()) return;
    const RECT cell = _owner.GetCellRect(0);
    if (!_image.IsValid() || _image.Width() != Width(cell) || _image.Height() != Height(cell)) {
        if (!_image.Create(Width(cell), Height(cell), 24)) return;
    }
    _composed_selected = IsDrawnSelected() ? 1 : 0;
    _composed_thumbnail = thumbnail.Get();
    const Dib& frame = _composed_selected ? _owner.GetSelectedFrame() : _owner.GetUnselectedFrame();
    if (!frame.IsValid()) return;
    _image.Copy(&frame);
    if (_state != 0 && thumbnail && thumbnail->IsValid()) {
        const RECT area = _owner.GetThumbnailArea();
        const RECT target{area.left, area.top, area.left + thumbnail->Width(), area.top + thumbnail->Height()};
        _image.Copy(thumbnail.Get(), &target);
    }
}

BOOL ClipSnapshot::OnEraseBkgnd(CDC*) { return TRUE; }

void ClipSnapshot::OnPaint() {
    CPaintDC dc(this);
    const RefPtr<Dib> thumbnail = _owner.GetCellThumbnail(*this);
    if (!IsComposedUpToDate(thumbnail.Get())) {
        ComposeImage(thumbnail);
        _composed = true;
    }
    if (_image.IsValid()) _image.Draw(&dc);
    const RECT strip = _owner.GetNumberRect();
    if (const Dib& badge = _owner.GetNumberBackground(); badge.IsValid()) badge.Draw(&dc, &strip);
    DrawNumber(dc, POINT{strip.left + Width(strip) / 2, strip.top + Height(strip) / 2});
    DrawPlayPosition(dc);
}

void ClipSnapshot::DrawNumber(CDC& dc, POINT centre) {
    if (_number < 0) return;
    if (Fonts* fonts = GetFonts()) dc.SelectObject(fonts->GetText14());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kNumberInk);
    const std::string text = std::to_string(_number + 1);
    const RECT strip = _owner.GetNumberRect();
    RECT r{centre.x - Width(strip) / 2, centre.y - Height(strip) / 2, centre.x + Width(strip) / 2,
           centre.y + Height(strip) / 2};
    dc.DrawText(text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

int ClipSnapshot::PlayPositionWidth(Timecode position) const {
    if (!_clip || !IsDrawnSelected()) return 0;
    const int64_t start = _clip->GetStart(false).GetValue(), duration = _clip->GetDuration(false).GetValue();
    const int64_t d = position.GetValue() - start;
    if (d < 0 || d >= duration || duration <= 0) return 0;
    const int width = Width(_owner.GetNumberRect());
    const int x = static_cast<int>(std::floor(double(width) * double(d) / double(duration) + 0.5));
    return x < kLeastBar ? kLeastBar : x;
}

void ClipSnapshot::DrawPlayPosition(CDC& dc) {
    const int x = PlayPositionWidth(GetViewState().GetPlayPosition());
    if (x == 0) return;
    const RECT strip = _owner.GetNumberRect();
    const Dib& bar = _owner.GetProgressBar();
    const Dib& fill = _owner.GetProgressFill();
    if (bar.IsValid()) bar.Draw(&dc, &strip);
    if (fill.IsValid()) {
        const RECT filled{strip.left, strip.top, strip.left + x, strip.bottom};
        const POINT from{0, 0};
        fill.Draw(&dc, &filled, &from);
    }
    DrawNumber(dc, POINT{strip.left + Width(strip) / 2, strip.top + Height(strip) / 2});
}

// ---- The pointer ------------------------------------------------------------------------------------

void ClipSnapshot::OnLButtonDown(UINT flags, CPoint point) {
    ViewState& view = GetViewState();
    if (view.GetAlbumView().has_drawn_selection) view.ClearAlbumSelection();
    ClipList* movie = Movie::GetCurrentClipList();
    if (!movie || _index < 0) return;
    _owner.SelectViaMouseClick(_index, static_cast<int32_t>(flags), true);

    RefPtr<ClipList> dragged = new ClipList;
    dragged->CreateSelectedList(*movie, true, true);
    COleDataSource source;
    if (!dragged->CopyToDataSource(source, RegisterClipboardFormat(Movie::kClipboardFormat))) {
        TracePrintf("ClipSnapshot::OnLButtonDown - the clips cannot be handed over\n");
        return;
    }
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
        main->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT start{};
    GetWindowRect(&start);
    const DWORD allowed = ((flags & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE) | DROPEFFECT_SCROLL;
    DropSource drop;
    (void)point;
    const DROPEFFECT effect = source.DoDragDrop(allowed, &start, &drop);
    // A click that dropped nothing selects, unless it began a drag of clips that were selected.
    Clip* clip = movie->GetClipByIndex(_index, false);
    if (effect == DROPEFFECT_NONE && clip && (!clip->IsSelected() || !drop.m_bDragStarted)) {
        MovieSelectViaMouseCommand command(_index, static_cast<int32_t>(flags), -1);
        command.Execute(true);
    }
}

void ClipSnapshot::OnMButtonUp(UINT flags, CPoint) {
    if (_clip && !_clip->IsSelected() && _index >= 0) {
        MovieSelectViaMouseCommand command(_index, static_cast<int32_t>(flags), -1);
        command.Execute(true);
    }
    if (Player* player = Player::GetCurrent(); player && player->m_hWnd) player->OnPlayPause();
}

void ClipSnapshot::OnContextMenu(CWnd* wnd, CPoint point) {
    GetViewState().StopPlayer();
    if (_clip && !_clip->IsSelected() && _index >= 0) {
        MovieSelectViaMouseCommand command(_index, 0, -1);
        command.Execute(true);
    }
    SetInsertTarget();
    // The storyboard's clip menu.
    _owner.ShowClipMenu(wnd, point);
}

}  // namespace fw
