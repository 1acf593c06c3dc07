#pragma once

#include <memory>
#include <string>

#include "app/uikit/picon_wnd.h"
#include "app/tools/trimmer_tool.h"
#include "app/views/timeline/track_drop_target.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/xbitmap.h"
#include "platform/ui/dataobject.h"
#include "resources/skin_ids.h"

namespace fw {

class DiscMenu;
class MenuTool;

// Takes drops of the movie's own clips on the disc-menu tool's picture: the button under the
// pointer is linked to the start of the first clip selected in the movie.
class MenuToolDropTarget : public COleDropTarget {
public:
    DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD key_state, CPoint point) override;
    DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD key_state, CPoint point) override;
    BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point) override;
    void OnDragLeave(CWnd* wnd) override;

    Timecode GetDragPosition() const { return _drag_position; }

private:
    // The start of the first selected clip of the movie when the drag brings movie clips; -1.
    Timecode _drag_position = -1;
};

// The tool of the disc menu under the movie's position: the menu's page as a picture on which the
// user picks a button, links it to a place of the movie or takes its thumbnail there, clears and
// sorts links, sets the caption, pages through the menu, and switches the scene index, the return
// after each chapter, moving thumbnails and the links' badges. Without a menu it offers to make
// one. Every change is an undoable disc-menu command; the tool itself keeps only what it shows.
// UI thread.
class MenuTool : public TrimmerTool, public MenuButtonLinker {
public:
    static constexpr UINT kWindowId = 10013;
    static constexpr uint32_t kSkin = ids::kSkinToolMenu;
    static constexpr UINT kPicon = 1108;
    static constexpr UINT kEditTitle = 1109, kCreateMenu = 1111, kLink = 1161, kThumbnail = 1162,
                          kClearLink = 1164, kAutoReturn = 1169, kNextButton = 2634, kPreviousButton = 2635,
                          kSceneIndexOn = 2720, kSceneIndexOff = 2721, kMotion = 2626, kTrackEnd = 1163,
                          kShowLinks = 2628, kNextPage = 2632, kPreviousPage = 2633, kPageField = 1166,
                          kButtonField = 2630, kCaption = 2637, kSortLinks = 2625;
    // Places besides a button's own number.
    static constexpr int kNoPlace = -3;

    MenuTool();
    ~MenuTool() override;

    virtual BOOL Create(CWnd* parent, int x, int y);
    using TrimmerTool::Create;
    virtual bool UpdateSkin(bool load);

    bool InitializeSkin() override;
    bool SetAspect(int aspect) override;
    void Activate(bool active, bool following) override;
    void UpdateDisplay() override;
    int GetClipKind() const override { return 12; }
    bool IsVideoTool() const override { return true; }
    bool KeepsClip() const override;
    Clip* GetCurrentClip() override;
    void UpdateControls() override;
    void ClearClip() override;
    void SetClip(Clip* clip) override;
    std::string GetReferenceLayerName() override {
        return AspectLayerName("Window reference", _aspect == 1);
    }
    std::string ToolTipText(HWND control) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    BOOL OnEraseBkgnd(CDC* dc) override;

    void SetMenuClip(Clip* clip);
    // Picks a place of the menu (-1 and -2 page back and forward, -3 none); with `seek` the
    // player goes to the picked button's target.
    void SelectPlace(int place, bool seek);
    // The place under a point of the tool's client area: a button of the page, -1 or -2 for the
    // page items, -7 for another item, -3 for nothing or outside the picture.
    int HitTestPicture(int x, int y);
    void RefreshPicture(bool reload);
    void SetHover(int place);
    void UpdateMenuControls();
    void UpdatePageFields();
    // Where a link to `position` goes: past a fade through black on the main track, to the clip
    // that comes out of it.
    Timecode AdjustLinkPosition(Timecode position) const;
    // Also what the timeline asks of a button dragged out of the tool.
    bool CanLinkTo(Timecode position) override;
    void LinkToPosition(Timecode position) override;
    bool CanSetDiscTrackEnd(Clip* clip);
    void SetDiscTrackEnd(Clip* clip);
    void SetPictureRefresh(bool on) { _picture_refresh = on; }
    void ClearUserPicked() { _user_picked = false; }

    // The format a button dragged out of the picture travels in.
    static UINT GetClipboardFormat();

    DiscMenu* GetMenu() const;
    int GetCurrentPlace() const { return _current_place; }
    int GetHoverPlace() const { return _hover_place; }
    int GetCurrentPage() const { return _current_page; }
    bool IsUserPicked() const { return _user_picked; }
    const PiconWnd& Picon() const { return _picon; }
    const std::string& PageText() const { return _page_text; }
    const std::string& ButtonText() const { return _button_text; }
    DibButton& Button(UINT id);
    CWnd& CaptionEdit() { return _caption; }

    // The button press, as the tool answers a click on it.
    void OnCommand(UINT id);
    // The pointer over the tool, and a press and release of the left button (client coordinates).
    void OnPointerMove(int x, int y);
    void OnPointerLeave();
    void OnPointerDown(int x, int y);
    void OnPointerUp();
    // The caption edit box's commit; 1 when handled.
    LRESULT OnCaptionCommitted(UINT control);

private:
    void OnCreateMenu();
    void OnEditTitle();
    // Runs a disc-menu command for the menu, then refreshes the controls.
    template <class Command>
    void Run(Command command);
    // Drags the picked button out of the picture from `point` (client coordinates).
    void StartButtonDrag(POINT point);
    Timecode MenuStart() const;

    PiconWnd _picon;
    DibButton _edit_title, _create_menu, _link, _thumbnail, _clear_link, _auto_return, _next_button,
        _previous_button, _scene_index_on, _scene_index_off, _motion, _track_end, _show_links, _next_page,
        _previous_page;
    XStatic _page_field, _button_field;
    XStatic _labels[8];
    XEdit _caption;
    MenuToolDropTarget _drop_target;
    RefPtr<DiscMenu> _menu_copy;
    int _current_page = 0;
    int _current_place = kNoPlace;
    int _hover_place = kNoPlace;
    RefPtr<Dib> _menu_picture;
    bool _user_picked = false;
    bool _picture_refresh = true;
    bool _tracking_leave = false;
    RECT _picon_frame_rect{};
    RECT _picon_bgd_rect{};
    XBitmap _picon_bgd;
    std::string _page_text, _pages_text, _button_text;
};

// Makes the tool and its window in `toolbox` at x, y; null when the window cannot be made.
std::unique_ptr<Tool> CreateMenuTool(CWnd* toolbox, int x, int y);

}  // namespace fw
