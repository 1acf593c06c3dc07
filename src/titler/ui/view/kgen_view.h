#pragma once

// The graphic view: the window in which the title editor shows a graphic document while the
// user edits it. The graphic is rendered in slices of idle time into a view frame buffer, which
// is composed into a display frame buffer of the window's size when the two sizes differ and
// copied to the screen when the window paints. While parts are still being rendered the view
// shows a wireframe of the nodes there. Over the picture it draws the editing markers of its
// marker list and, in menu-editing mode, the highlight of the current menu button.
//
// Four coordinate spaces meet here: graphic space (doubles, y upward, centred on the frame),
// the visible box (the part of graphic space shown, the screen box unless a roll or crawl is
// scrolled), client space (pixels of the window, y downward) and buffer space (pixels of the
// view frame buffer). Everything runs on the editor's user-interface thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dataobject.h"
#include "platform/object/ref_ptr.h"
#include "platform/ui/docview.h"
#include "titler/klang/kobj.h"
#include "titler/model/geometry/dbox.h"
#include "titler/model/geometry/vectors.h"
#include "titler/model/handles.h"
#include "titler/model/marker.h"
#include "titler/model/multi_graphic.h"
#include "titler/model/title_archive.h"

class CDC;
class COleDataObject;

namespace fw {
class Dib;
}

namespace fw::titler {

class DNODE;
class FBUF;
class FIELD;
class KCOLOR;
class KGEN_DOC;
class KGEN_RENDERER;
class LAYER;
class LETTER;
class MARKER_LIST;
class MA_HANDLE;
class RENDER_JOB;

// The colour-pick request: lParam = (x << 16) | y in client pixels; the result is a new KCOLOR
// whose reference the sender takes over.
inline constexpr UINT kPickColourMessage = 0x240D;
// The highlight debounce timer and its period.
inline constexpr UINT_PTR kHighlightTimer = 107;
inline constexpr UINT kHighlightPeriodMs = 1000;
// The partial-display delay.
inline constexpr int kPartialDisplayDelayMs = 1000;
// Client sizes are accepted from 1 to this many pixels in each direction.
inline constexpr int kMaxClientSize = 3000;
// Dirty boxes grow by this many pixels on every side.
inline constexpr int kDirtyGrowth = 3;

// Editor-wide tool words, shared by all graphic views.
enum : int { kToolSelect = 0, kToolField = 1, kToolRectangle = 2, kToolEllipse = 3 };
// The handle mode (kHandleSize ... kHandleSpacing, GetHandleMode, SetHandleMode) lives with the
// handles, which read it when they draw.
int GetCreationTool();
void SetCreationTool(int tool);
int GetStatusBarMode();
void SetStatusBarMode(int mode);

// Idle states of the view's render machine.
enum : int { kIdleNone = 0, kIdleRendering = 1, kIdleRendered = 2, kIdleComposeStart = 3, kIdleComposing = 4,
             kIdleShow = 6 };

// The window class of the view, registered by the control module.
inline constexpr const char* kViewWindowClass = "KiroXNoCursor";

class KGEN_VIEW : public CScrollView, public SCALABLE, public MarkerView, public PAGED_VIEW {
public:
    KGEN_VIEW();
    ~KGEN_VIEW() override;
    KGEN_VIEW(const KGEN_VIEW&) = delete;
    KGEN_VIEW& operator=(const KGEN_VIEW&) = delete;

    // The window class "KiroXNoCursor"; the view is made hidden.
    BOOL Create(const char* class_name, const char* window_name, DWORD style, const RECT& rect, CWnd* parent,
                UINT id, void* params = nullptr) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, LPARAM hint, void* hint_object) override;
    void OnDraw(CDC* dc) override;
    void OnPrepareDC(CDC* dc) override;
    // Printing: one page, the graphic with its title above it.
    BOOL OnPreparePrinting(CPrintInfo* info) override;
    void OnBeginPrinting(CDC*, CPrintInfo*) override {}
    void OnEndPrinting(CDC*, CPrintInfo*) override {}
    void OnPrint(CDC* dc, CPrintInfo* info) override;
    void OnActivateView(BOOL activate, CView* activate_view, CView* deactive_view) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    void Rescale(double factor) override;
    // The pages an effect flips through in this view; one page while nothing plays.
    MULTI_GRAPHIC* Pages() override { return _pages.get(); }

    KGEN_DOC* GetGraphicDoc() const;

    // Idle rendering: 0 when the view has no more idle work, 1 when it wants more idle time.
    int OnIdle(int pass);
    // The display frame buffer, made and composed at once when needed; none without a view
    // frame buffer.
    FBUF* ViewFbuf();
    // Scroll sizes, cursor, layout, one idle step and an immediate paint of what is invalid.
    void RefreshNow();
    // 2 normal, 4 fast; a change rebuilds the renderer at the next update.
    void SetRenderQuality(int mode);
    // Adopts the finished rendering of another view of the same graphic.
    void ShareRendering(KGEN_VIEW* other);
    void AddDirtyBox(const DBOX& box);
    void StartRender();
    void UpdateMatrices();
    // `override_format` replaces the frame rect and video record when given.
    void ResetRenderer(const FRAME_FORMAT* override_format);
    void SetupDisplayBuffer();
    void CheckClientSize();
    void ShowPending();
    void ReleaseViewFbuf();

    // Accessors for the mouse handling, the scrolling, the markers and the handles.
    DPOINT ScreenToGraphic(CPoint point) const;
    // What the markers and handles read of the view.
    KGEN_DOC* MarkerDocument() override { return GetGraphicDoc(); }
    const MAT4& GraphicToScreen() override { return _graphic_to_screen; }
    const MAT4& ScreenToGraphic() override { return _screen_to_graphic; }
    RECT VisibleRect() override { return _view_rect; }
    SIZE ClientSize() override;
    RECT FrameBufferRect() override { return _view_rect; }
    std::unique_ptr<CDC> MarkerDC() override;
    void RestoreFromFrameBuffer(CDC* dc, const RECT& rect) override { RepaintFromBuffer(dc, rect); }
    DBOX VisibleGraphicBox() override { return _visible_box; }
    const MAT4& FrameToScreen() const { return _frame_to_screen; }
    const MAT4& ScreenToFrame() const { return _screen_to_frame; }
    const MAT4& BufferToScreen() const { return _buffer_to_screen; }
    const MAT4& RenderMatrix() const { return _render_matrix; }
    const RECT& GetViewRect() const { return _view_rect; }
    const RECT& GetFrameRect() const { return _frame_rect; }
    const RECT& PendingRect() const { return _pending_rect; }
    const RECT& UpdateRect() const { return _update_rect; }
    const RECT& FbufDirtyRect() const { return _fbuf_dirty_rect; }
    MARKER_LIST* GetMarkerList() const { return _markers.get(); }
    CDC* GetDrawDC() const { return _draw_dc; }
    void SetDrawDC(CDC* dc) { _draw_dc = dc; }
    // Puts the display frame buffer's pixels of a client rectangle back on the device context
    // (what the markers use to erase themselves).
    void RepaintFromBuffer(CDC* dc, const RECT& rect);
    FBUF* GetViewFbufObject() const;
    FBUF* GetDisplayFbufObject() const;
    KGEN_RENDERER* GetRenderer() const;
    bool WireframeShown() const { return _wireframe_shown != 0; }
    int IdleState() const { return _idle_state; }
    int RenderMode() const { return _render_mode; }
    std::uint32_t WindowColour() const { return _window_colour; }
    const DBOX& VisibleBox() const { return _visible_box; }
    void SetVisibleBox(const DBOX& box) { _visible_box = box; }
    void RequestReset() { _reset_request = 1; }
    void RequestClear() { _clear_request = 1; }
    std::int32_t channel_slot = 0;

    // Mouse input and direct manipulation.
    int DragState() const { return _drag_state; }
    bool IsDragActive() const { return _drag_state != 0; }
    void CancelDrag();
    bool CancelDragKey();
    const RECT& RubberRect() const { return _rubber_rect; }

    // Keyboard input: the key command of a virtual key, true when handled.
    bool KeyCommand(UINT key);
    bool ArrowKey(UINT key, bool alt, bool ctrl, bool shift);

    // Scrolling of rolls and crawls.
    CPoint scroll_offset;
    CPoint last_scroll_position{-1, -1};
    DPOINT scroll_origin;

    // Button highlight overlay, dropped files, colour pick and printing.
    void UpdateHighlight(const RECT* clip);
    void DrawHighlight();
    void EraseHighlight(const RECT* clip);
    KCOLOR* PickColour(int x, int y);
    BOOL DropData(COleDataObject* data, CPoint point);
    DROPEFFECT DragOverData(COleDataObject* data);
    const RECT& HighlightRect() const { return _highlight_rect; }
    const Dib* HighlightPicture() const { return _highlight_dib.Get(); }
    // The menu-button machinery behind the overlay: renders the highlights of all buttons into
    // the picture and gives the current layer's highlight rectangle in the view; the album's
    // current page; the button manager's change serial. Without a renderer no overlay shows.
    std::function<bool(LAYER* layer, Dib* picture, const RECT& view, RECT* highlight)> highlight_renderer;
    std::function<int()> highlight_page_source;
    std::function<std::uint32_t()> highlight_serial_source;
    // Prints the graphic with its title above it on a page of `width` x `height` device units.
    bool PrintTo(CDC* dc, int width, int height);

    // Reports a refused command on the status line and keeps its text.
    void ReportCommandError(const std::string& text);
    // The last text the view's commands reported as an error, for the status line and tests.
    const std::string& LastCommandError() const { return _last_error; }

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnSetFocus(CWnd* old) override;
    void OnKillFocus(CWnd* next) override;
    void OnTimer(UINT_PTR id) override;
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnKeyUp(UINT key, UINT repeat, UINT flags) override;
    void OnSysKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnChar(UINT key, UINT repeat, UINT flags) override;
    UINT OnGetDlgCode() override;

private:
    class DropTarget;
    friend class DropTarget;

    void ReleaseBuffers(bool reset_markers);
    void ScheduleShow();
    void DrawWireframe(CDC* dc, const RECT& rect);
    void DrawMarkers(const RECT* clip);
    void EraseMarkers(const RECT* clip);
    void RefreshMarkers();
    void InvalidateNow(const RECT& rect, bool erase);

    // Mouse steps.
    void SelectDown(UINT flags, CPoint point);
    void SelectMove(UINT flags, CPoint point);
    void SelectUp(UINT flags, CPoint point, bool have_point);
    void ButtonUpDispatch(UINT flags, CPoint point, bool have_point);
    void FieldToolUp(CPoint point, bool have_point);
    void ShapeToolUp(bool ellipse);
    void DrawRubber(bool ellipse);
    void TextSelectTo(CPoint point, bool final_step, std::uint32_t flags);
    void DragSnapshot();
    void DragRestore();
    void DropSnapshot();
    void AutoScroll(int x, int y);
    void ShowCursorResource(int id);
    void ShowSystemCursor(const char* name);

    // Keyboard steps.
    bool HomeEnd(UINT key, bool ctrl, bool shift);
    bool NextLayer(bool previous);
    bool DeleteForward();
    bool DeleteBackward();
    bool DeleteToEnd();
    bool EnterAction();
    void TypeCode(std::uint16_t code);
    bool IsText() const;

    // Runs the view's commands; one the interpreter refuses is reported on the status line and
    // ends the step, never leaving the window procedure.
    template <typename F>
    bool RunViewCommand(F&& step) {
        try {
            step();
            return true;
        } catch (const std::exception& error) {
            ReportCommandError(error.what());
            return false;
        }
    }
    void MoveSelectedText(MA_HANDLE* handle, CPoint point);
    static std::uint64_t Now64();

    CDC* _draw_dc = nullptr;
    RECT _frame_rect{0, 0, 0, 0};
    KPTR<FBUF> _view_fbuf;
    RECT _fbuf_dirty_rect{0, 0, 0, 0};
    int _clear_request = 0;
    KPTR<KGEN_RENDERER> _renderer;
    FRAME_FORMAT _renderer_record;
    int _render_mode = 2;
    RECT _view_rect{0, 0, 0, 0};
    KPTR<FBUF> _display_fbuf;
    RECT _pending_rect{0, 0, 0, 0};
    std::uint32_t _window_colour = 0;
    RECT _update_rect{0, 0, 0, 0};
    // What went on the screen while its render was still running: drawn again once it ends.
    RECT _shown_early_rect{0, 0, 0, 0};
    std::uint64_t _show_deadline = 0;
    int _wireframe_shown = 0;
    int _idle_state = kIdleNone;
    std::uint64_t _slice_deadline = 0;
    std::unique_ptr<RENDER_JOB> _compose_job;
    std::unique_ptr<MARKER_LIST> _markers;
    bool _caret_shown = false;
    DBOX _visible_box;
    int _reset_request = 0;
    MAT4 _graphic_to_screen, _screen_to_graphic, _frame_to_screen, _screen_to_frame, _render_matrix,
        _buffer_to_screen;

    // Mouse.
    int _drag_state = 0;
    CPoint _drag_start;
    RECT _rubber_rect{0, 0, 0, 0};
    int _constrain = 0;
    std::uint64_t _last_double_click = 0;
    KPTR<DNODE> _drag_node;
    double _drag_offset = 0;
    std::vector<KPTR<DNODE>> _saved_selection;
    int _saved_mark_more = 0;
    int _drag_started = 0;

    // Highlight overlay and dropping.
    RECT _highlight_rect{0, 0, 0, 0};
    RefPtr<Dib> _highlight_dib;
    std::uint32_t _highlight_serial = 0;
    int _highlight_page = -1;
    int _highlight_dirty = 0;
    UINT_PTR _highlight_timer = 0;
    std::unique_ptr<DropTarget> _drop_target;

    std::string _last_error;
    KPTR<MULTI_GRAPHIC> _pages;
};

// The view's drop target: files dragged from the albums onto the view.
class KGEN_VIEW::DropTarget : public COleDropTarget {
public:
    explicit DropTarget(KGEN_VIEW* view) : _view(view) {}
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint) override { return _view->DragOverData(data); }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD, CPoint) override { return _view->DragOverData(data); }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint point) override {
        return _view->DropData(data, point);
    }

private:
    KGEN_VIEW* _view;
};

// The view that shows a graphic document (the one it last activated), or none.
KGEN_VIEW* GetDocumentView(KGEN_DOC* document);
void SetDocumentView(KGEN_DOC* document, KGEN_VIEW* view);

}  // namespace fw::titler
