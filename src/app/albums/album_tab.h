#pragma once

#include <array>
#include <cstdint>

#include "app/uikit/dib_button.h"
#include "common/bitmap/xbitmap.h"
#include "platform/ui/wnd.h"
#include "resources/skin_ids.h"

namespace fw {

// The library's tab strip: one tab for each album, in album order (captured scenes, transitions,
// titles, sounds, photos, disc menus). Choosing a tab executes the album switch, even for the album
// shown; the tab of the album shown is drawn checked. The strip, its tabs and their pictures come
// from the album skin.
//
// UI thread only.
class AlbumTab : public CWnd {
public:
    static constexpr UINT kControlId = 806;
    static constexpr uint32_t kSkin = ids::kSkinAlbum;
    static constexpr uint32_t kWindowKey = 0x00FFFF;
    static constexpr int kTabs = 6;
    static constexpr std::array<UINT, kTabs> kTabIds{1002, 1003, 1004, 1005, 1124, 1141};
    // The tabs' button marks, RGB(0, 10, 255), RGB(0, 20, 255), ... in the skin's 0xBBGGRR order.
    static constexpr std::array<uint32_t, kTabs> kTabKeys{0xFF0A00, 0xFF1400, 0xFF1E00, 0xFF3200, 0xFF2800, 0xFF3C00};

    // Creates its window at once, as a child of `parent` (the library).
    explicit AlbumTab(CWnd* parent);
    ~AlbumTab() override;

    bool InitializeSkin();
    void ShowTabs(bool show);
    // Tab `type` checked, the others not.
    void HighlightTab(int type);
    // The tab of the album the library shows.
    void UpdateTabs();
    void SelectTab(int type);
    DibButton& Tab(int type) { return _tab_buttons[type]; }

    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    std::array<DibButton, kTabs> _tab_buttons;
    bool _tabs_visible = true;
    XBitmap _background;
};

}  // namespace fw
