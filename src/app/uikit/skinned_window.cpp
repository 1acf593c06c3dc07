/*
 * Builds child windows whose size and background come from a skin. Create stores the origin and
 * makes the window; OnCreate then calls the virtual InitializeSkin, where a derived class has to
 * load the skin before it calls the base. The base cuts the background, copies it into a bitmap
 * and resizes the window. Erasing uses only that bitmap, so the skin can be freed afterwards.
 */
#include "app/uikit/skinned_window.h"

#include "app/uikit/tip_text.h"
#include "app/uikit/window_texts.h"
#include "platform/object/trace.h"
#include "platform/ui/tooltip.h"

namespace fw {

namespace {
// The framework's own class for plain child windows.
constexpr const char* kDefaultClass = "";
}  // namespace

BOOL SkinnedWnd::Create(const char* class_name, UINT id, const char* window_name, CWnd* parent, int x, int y,
                        DWORD style) {
    // Stored before CWnd::Create, because OnCreate runs inside that call and InitializeSkin places
    // the window at this origin. The one-pixel size is a placeholder.
    _x = x, _y = y;
    const RECT one{x, y, x + 1, y + 1};
    return CWnd::Create(class_name, window_name, style, one, parent, id);
}

BOOL SkinnedWnd::Create(const char* class_name, UINT id, const char* window_name, const RECT& rect, CWnd* parent,
                        DWORD style) {
    // Only the corner of the rectangle lasts: the base InitializeSkin replaces its size with the
    // skin's.
    _x = rect.left, _y = rect.top;
    return CWnd::Create(class_name, window_name, style, rect, parent, id);
}

BOOL SkinnedWnd::Create(UINT id, const char* window_name, CWnd* parent, int x, int y, DWORD style) {
    return Create(kDefaultClass, id, window_name, parent, x, y, style);
}

BOOL SkinnedWnd::Create(UINT id, const char* window_name, const RECT& rect, CWnd* parent, DWORD style) {
    return Create(kDefaultClass, id, window_name, rect, parent, style);
}

bool SkinnedWnd::LoadSkin(uint32_t skin_id) {
    const bool loaded = _skin.Load(skin_id);
    // Runs even when the load failed; the texts do not depend on its result.
    window_texts::Translate(this, static_cast<int>(skin_id));
    return loaded;
}

void SkinnedWnd::FreeSkin() {
    _skin.Unload();
    _background_image.Free();
}

bool SkinnedWnd::InitializeSkin() {
    if (!_skin.IsLoaded()) return false;
    RECT rect{};
    // An empty or inverted rectangle is refused, for instance one with left and right both 10.
    if (!GetSkinRect(GetReferenceLayerName(), GetReferenceKey(), rect) || rect.right <= rect.left ||
        rect.bottom <= rect.top)
        return false;
    if (!GetLayerImage(GetBackgroundLayerName(), _background_image, rect, 24, false)) return false;
    // Reached only once the new image is cut, so a failure above leaves the old background in use.
    _background_bitmap.Release();
    _background_bitmap.Create(_background_image.Width(), _background_image.Height(), 24);
    _background_bitmap.CopyFromDib(_background_image);
    // A window laid out again while shown (a new skin for a new aspect) stays shown.
    const bool shown = IsInitiallyVisible() || (m_hWnd && (GetStyle() & WS_VISIBLE) != 0);
    // The reference rectangle gives only the size: one from (30, 40) to (150, 100) makes a window
    // of 120 by 60 at _x, _y.
    SetWindowPos(nullptr, _x, _y, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    return true;
}

int SkinnedWnd::OnCreate(CREATESTRUCT* cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    if (!InitializeSkin()) {
        TracePrintf("SkinnedWnd::OnCreate() - Failed to intialize skin\n");
        // Returning -1 makes Windows destroy the window, and Create fails.
        return -1;
    }
    EnableToolTips(TRUE);
    return 0;
}

BOOL SkinnedWnd::OnEraseBkgnd(CDC* dc) {
    if (_background_bitmap.IsValid()) _background_bitmap.Draw(dc);
    // Claimed as erased even without a bitmap, so the class brush never paints.
    return TRUE;
}

BOOL SkinnedWnd::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    if (header && header->code == TTN_NEEDTEXT)
        return AnswerToolTip(lparam, [this](HWND control) { return ToolTipText(control); }, LongToolTips());
    return CWnd::OnNotify(wparam, lparam, result);
}

INT_PTR SkinnedWnd::OnToolHitTest(CPoint point, TOOLINFO* info) const {
    // Hidden children are left out here, unlike in SkinnedDlg.
    return ChildToolHitTest(*this, point, info, true);
}

}  // namespace fw
