/*
 * Keeps a strip of row labels level with the timeline's rows and paints a thin link between each
 * visible video label and its sound label. The labels are built from one table, UpdateLabels moves
 * them and shows or hides them, and OnPaint reads their places back from the windows themselves,
 * so no layout is stored here. UpdateLabels has to run again whenever the rows move or the overlay
 * is switched.
 */
#include "app/views/timeline/timeline_tab.h"

#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/uikit/ui_colors.h"
#include "app/views/timeline/timeline.h"
#include "app/views/timeline/timeline_layout.h"
#include "app/views/timeline/track.h"
#include "platform/object/trace.h"
#include "platform/ui/gdi.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

using namespace timeline_layout;

struct LabelSpec {
    UINT id;
    uint32_t key;
    int track;
};
// Indexed by TimelineTab::Label, so the order must follow that enum. The last column holds track
// ids, where the same names have other values: kVideo2 is 6 here but 3 as a label. The two Graphic
// entries share one row, and UpdateLabels shows one of them at a time.
constexpr LabelSpec kLabels[TimelineTab::kCount] = {
    {1031, 0xFF5000, kMenu},    {1029, 0xFF5A00, kVideo1},  {1041, 0xFF6400, kAudio1},
    {1030, 0xFFE600, kVideo2},  {1042, 0xFF6400, kAudio2},  {1043, 0xFF6E00, kGraphic},
    {1044, 0xFFF000, kGraphic}, {1045, 0xFF7800, kSoundEffect}, {1046, 0xFF8200, kMusic},
};
constexpr uint32_t kLinkColourKey = 4587520;
constexpr int kLinkWidth = 2;

}  // namespace

bool TimelineTab::Create(CWnd* parent, int x, int y) {
    if (!SkinnedWnd::Create(kControlId, "TimelineTab", parent, x, y, WS_CHILD | WS_CLIPCHILDREN)) return false;
    for (Label shown : {kVideo1, kAudio1, kSoundEffect, kMusic, kGraphic}) _labels[shown].ShowWindow(SW_SHOW);
    for (Label hidden : {kVideo2, kAudio2, kGraphicOverlay}) _labels[hidden].ShowWindow(SW_HIDE);
    EnableToolTips(TRUE);
    return true;
}

bool TimelineTab::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("TimelineTab::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!SkinnedWnd::InitializeSkin()) return false;
    // A label that fails is traced and skipped; PlaceLabel passes over one without a window. The
    // skin is freed only after the last label has been made from it.
    for (int i = 0; i < kCount; ++i)
        if (!_labels[i].CreateFromSkin(DibButton::kCheckable, kLabels[i].id, kLabels[i].id, this, _skin, GetReferenceKey(),
                                       kLabels[i].key, &_background_image, DibButton::kNoOffset, false, false))
            TracePrintf("TimelineTab::InitializeSkin - no label %u\n", kLabels[i].id);
    FreeSkin();
    return true;
}

void TimelineTab::PlaceLabel(int top, int bottom, DibButton& label) {
    if (!label.m_hWnd) return;
    RECT strip{}, r{};
    GetClientRect(&strip);
    label.GetWindowRect(&r);
    const POINT at = timeline_layout::PlaceLabel(top, bottom, strip.right - strip.left, r.right - r.left, r.bottom - r.top);
    label.SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    label.Invalidate(FALSE);
}

void TimelineTab::UpdateLabels() {
    if (!m_hWnd) return;
    // Rows are in the timeline's coordinates; the strip lies beside it in the same parent.
    POINT offset{0, 0};
    // Maps the timeline's origin into the strip, so a timeline 10 pixels lower than the strip adds
    // 10 to each row's top and bottom.
    _timeline.MapWindowPoints(this, &offset, 1);
    for (Label label : {kMenu, kVideo1, kAudio1, kGraphic, kGraphicOverlay, kSoundEffect, kMusic, kVideo2, kAudio2})
        if (const Track* track = _timeline.GetTrackWnd(kLabels[label].track)) {
            const RECT& row = track->GetLayoutRect();
            PlaceLabel(row.top + offset.y, row.bottom + offset.y, _labels[label]);
        }
    ClipList* list = Movie::GetCurrentClipList();
    _labels[kMenu].ShowWindow(list && list->HasDiscMenuItems() ? SW_SHOW : SW_HIDE);
    const bool overlay = _timeline.IsOverlayShown();
    _labels[kGraphicOverlay].ShowWindow(overlay ? SW_SHOW : SW_HIDE);
    _labels[kGraphic].ShowWindow(overlay ? SW_HIDE : SW_SHOW);
    // Repaints the strip when the overlay labels change, because the link between them is painted
    // by OnPaint and would otherwise stay behind or be missing.
    if (overlay != (_labels[kVideo2].IsWindowVisible() != FALSE)) {
        _labels[kVideo2].ShowWindow(overlay ? SW_SHOW : SW_HIDE);
        _labels[kAudio2].ShowWindow(overlay ? SW_SHOW : SW_HIDE);
        Invalidate(FALSE);
    }
}

void TimelineTab::OnPaint() {
    CPaintDC dc(this);
    if (_background_bitmap.IsValid()) _background_bitmap.Draw(&dc);
    const COLORREF colour = GetUi()->ColorOf(kLinkColourKey);
    const auto link = [&](Label video, Label sound) {
        RECT v{}, s{};
        _labels[video].GetWindowRect(&v);
        _labels[sound].GetWindowRect(&s);
        ScreenToClient(&v);
        ScreenToClient(&s);
        const RECT r = LinkRect(v, s, kLinkWidth);
        // Labels that touch or overlap leave no gap, and LinkRect then yields a rectangle without
        // height.
        if (r.bottom > r.top) dc.FillSolidRect(&r, colour);
    };
    link(kVideo1, kAudio1);
    if (_labels[kVideo2].IsWindowVisible()) link(kVideo2, kAudio2);
}

}  // namespace fw
