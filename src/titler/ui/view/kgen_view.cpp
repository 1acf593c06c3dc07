/*
 * Shows a graphic document in a window by way of off-screen buffers. An update collects dirty
 * areas and makes sure that sizes, matrices, renderer and buffers exist, in that order; idle calls
 * then render into the view buffer in time slices, compose it into the display buffer when the two
 * differ in size, and invalidate the window. Painting copies the display buffer and puts a
 * wireframe where the picture is still pending. Separate rectangles record what is stale in the
 * buffer, what is still to be shown, and what was shown before its render ended.
 */
#include "titler/ui/view/kgen_view.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "common/bitmap/dib.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"
#include "platform/ui/gdi.h"
#include "titler/control/debug_options.h"
#include "titler/control/kiro_ctrl.h"
#include "titler/klang/kerror.h"
#include "titler/klang/perform.h"
#include "titler/model/button_info.h"
#include "titler/model/button_manager.h"
#include "titler/model/dnode.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/marker.h"
#include "titler/model/preference.h"
#include "titler/render/fbuf.h"
#include "titler/render/renderer.h"
#include "titler/ui/albums/button_album.h"
#include "titler/ui/albums/kiro_library.h"
#include "titler/ui/frame/folio_frame.h"
#include "titler/ui/panels/panel_host.h"
#include "titler/ui/view/kgen_scroll.h"
#include "titler/ui/view/render_job.h"
#include "titler/ui/view/view_support.h"
#include "titler/ui/kit/cursors.h"

namespace fw::titler {

namespace {

// Composing the view into the display puts nothing under the picture.
constexpr std::uint32_t kComposeBackground = 0;

int g_creation_tool = kToolSelect;
int g_status_bar_mode = 0;

// Holds one view for a document: the one set last, which is the view activated last. The map owns
// neither; a view takes its own entries out when it is destroyed.
std::map<KGEN_DOC*, KGEN_VIEW*>& DocumentViews() {
    static std::map<KGEN_DOC*, KGEN_VIEW*> views;
    return views;
}

bool RectEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// Empty rectangles are skipped, as {0,0,0,0} would otherwise pull the union to the origin: joined
// with {100,100,200,200} it must give the latter and not {0,0,200,200}.
void UnionInto(RECT* into, const RECT& other) {
    if (RectEmpty(other))
        return;
    if (RectEmpty(*into)) {
        *into = other;
        return;
    }
    into->left = std::min(into->left, other.left);
    into->top = std::min(into->top, other.top);
    into->right = std::max(into->right, other.right);
    into->bottom = std::max(into->bottom, other.bottom);
}

RECT IntersectOf(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    // Rectangles that do not meet would give inverted edges; they are reduced to zeros so that
    // later arithmetic sees a plain empty rectangle.
    if (RectEmpty(r))
        return RECT{0, 0, 0, 0};
    return r;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::uint64_t Now() { return GetTickCount(); }

// The background colour of the document: its background shader's colour when that is a plain
// colour and the background is not turned off (mode 1), else the view's window colour.
std::uint32_t BackgroundColour(KGEN_DOC* document, std::uint32_t window_colour) {
    if (document)
        if (auto* colour = dynamic_cast<KCOLOR*>(document->GetBackgroundShader()); colour && document->GetBackgroundMode() != 1)
            return colour->ToPacked() & 0xFFFFFF;
    return window_colour;
}

// The packed colour has red in its high byte and a COLORREF has it in the low one: 0xFF8000
// becomes 0x0080FF.
COLORREF ToColorRef(std::uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

}  // namespace

int GetCreationTool() { return g_creation_tool; }
void SetCreationTool(int tool) { g_creation_tool = tool; }
int GetStatusBarMode() { return g_status_bar_mode; }
void SetStatusBarMode(int mode) { g_status_bar_mode = mode; }

KGEN_VIEW* GetDocumentView(KGEN_DOC* document) {
    auto it = DocumentViews().find(document);
    return it == DocumentViews().end() ? nullptr : it->second;
}

// A null view removes the document's entry, so a lookup gives null and not a stale pointer.
void SetDocumentView(KGEN_DOC* document, KGEN_VIEW* view) {
    if (!document)
        return;
    if (view)
        DocumentViews()[document] = view;
    else
        DocumentViews().erase(document);
}

// ---- construction ------------------------------------------------------------------------------

namespace {

// A change of the preferences reaches every graphic view: the render mode, and the markers drawn
// again.
struct ViewPreferences : PreferenceListener {
    // The views only note the new mode here; their renderers are replaced at the next update.
    void SetViewRenderMode(int mode) override {
        for (auto& [document, view] : DocumentViews())
            if (view)
                view->SetRenderQuality(mode);
    }
    void RebuildMarkers() override {
        for (auto& [document, view] : DocumentViews())
            if (document)
                document->RefreshViews();
    }
    bool ChannelManagerExists() override { return FOLIO_FRAME::Get() != nullptr; }
};

}  // namespace

KGEN_VIEW::KGEN_VIEW() {
    // One listener serves all views. It finds them through the document map and holds no pointer
    // to a view, so it can outlive the one that registered it.
    static ViewPreferences preferences;
    SetPreferenceListener(&preferences);
    const ScreenBox& screen = GetScreenBox();
    _visible_box.Set(screen.left, screen.top, screen.right, screen.bottom);
    _render_mode = PREFERENCE::Get()->GetViewRenderMode();
    _markers = std::make_unique<MARKER_LIST>(this);
    _drop_target = std::make_unique<DropTarget>(this);
    const FRAME_FORMAT& format = GetCurrentFrameFormat();
    _pages = new MULTI_GRAPHIC(nullptr, 1, format.Width(), format.Height());
}

KGEN_VIEW::~KGEN_VIEW() {
    if (_highlight_timer && m_hWnd)
        KillTimer(_highlight_timer);
    _markers->Clear();
    // The compose job was given plain pointers to both buffers, so it goes before they are
    // released.
    _compose_job.reset();
    _highlight_dib = nullptr;
    _drop_target.reset();
    _view_fbuf = nullptr;
    _display_fbuf = nullptr;
    _renderer = nullptr;
    // A view can stand for more than one document, so the whole map is searched; erase hands back
    // the next valid position.
    for (auto it = DocumentViews().begin(); it != DocumentViews().end();)
        it = it->second == this ? DocumentViews().erase(it) : std::next(it);
}

BOOL KGEN_VIEW::Create(const char* class_name, const char* window_name, DWORD style, const RECT& rect, CWnd* parent,
                       UINT id, void* params) {
    (void)class_name;
    // The caller's class name is ignored, and the window is made hidden even when the style asks
    // for a visible one.
    return CScrollView::Create(kViewWindowClass, window_name, style & ~WS_VISIBLE, rect, parent, id, params);
}

BOOL KGEN_VIEW::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CScrollView::PreCreateWindow(cs))
        return FALSE;
    // Set after the base class has had its turn, so that the view's window class is the one that
    // stays.
    cs.lpszClass = kViewWindowClass;
    return TRUE;
}

int KGEN_VIEW::OnCreate(CREATESTRUCT* cs) {
    // A result of -1 makes the window's creation fail. The drop target is registered after this,
    // as it needs an existing window.
    if (CScrollView::OnCreate(cs) == -1)
        return -1;
    _drop_target->Register(this);
    // Commands issued by the panels and albums bring the views up to date in the editor's idle.
    SetIdleRequester([] {
        if (FOLIO_FRAME* frame = FOLIO_FRAME::Get())
            frame->RequestIdle();
    });
    // The menu-button overlay: the control renders the highlights, the button album tells which
    // of the two highlight states is being previewed, the button manager counts changes.
    if (!highlight_renderer)
        highlight_renderer = [this](LAYER* layer, Dib* picture, const RECT&, RECT* highlight) {
            KiroCtrl* control = PanelControl();
            // A missing layer, or one whose button info is of another kind, gives null here, and
            // the renderer then reports that there is no highlight.
            const auto* button = layer ? dynamic_cast<BUTTON_INFO*>(layer->GetButtonInfo()) : nullptr;
            return control && button &&
                   control->RenderViewHighlight(button->GetButtonNumber(), picture, _highlight_page, highlight);
        };
    if (!highlight_page_source)
        highlight_page_source = [] {
            KiroLibrary* library = GetLibrary();
            KiroButtonAlbum* album = library ? library->GetButtonAlbum(false) : nullptr;
            return album ? album->PreviewingActive() : 0;
        };
    if (!highlight_serial_source)
        highlight_serial_source = [this]() -> std::uint32_t {
            KGEN_DOC* document = GetGraphicDoc();
            return document ? document->Buttons().ChangeSerial() : 0;
        };
    return 0;
}

void KGEN_VIEW::OnDestroy() {
    // The timer and the drop registration belong to the window, so they end while it still exists.
    // The zeroed timer keeps the destructor from ending it again.
    if (_highlight_timer) {
        KillTimer(_highlight_timer);
        _highlight_timer = 0;
    }
    _drop_target->Revoke();
    CScrollView::OnDestroy();
}

KGEN_DOC* KGEN_VIEW::GetGraphicDoc() const { return dynamic_cast<KGEN_DOC*>(GetDocument()); }

// The factor is not used: the new scale is read from the view and screen boxes when the matrices
// are computed. Markers go first, while the old matrices still hold.
void KGEN_VIEW::Rescale(double) {
    _markers->Clear();
    UpdateMatrices();
    ScrollTo(this, GetScrollPosition().x, GetScrollPosition().y);
}

void KGEN_VIEW::OnInitialUpdate() {
    // The scroll range is set before the base class runs its initial update, which leads to
    // OnUpdate and there to reading the scroll position.
    UpdateScrollSizes(this);
    CScrollView::OnInitialUpdate();
}

void KGEN_VIEW::OnPrepareDC(CDC* dc) {
    _draw_dc = dc;
    if (!dc)
        return;
    // The origin stays at zero and the base class is not called, because it would shift the
    // drawing by the scroll position. The graphic matrices already contain the scroll, so it would
    // count twice.
    dc->SetViewportOrg(0, 0);
    dc->SetTextAlign(TA_BASELINE);
    dc->SetBkMode(TRANSPARENT);
}

BOOL KGEN_VIEW::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, ToColorRef(BackgroundColour(GetGraphicDoc(), _window_colour)));
    return TRUE;
}

void KGEN_VIEW::OnActivateView(BOOL activate, CView* activate_view, CView* deactive_view) {
    // The document is tied to this view before the base class is told, so code run from there
    // already finds the newly active view.
    if (activate)
        SetDocumentView(GetGraphicDoc(), this);
    CScrollView::OnActivateView(activate, activate_view, deactive_view);
    if (activate)
        if (FOLIO_FRAME* frame = FOLIO_FRAME::Get())
            frame->Channels().NoteActiveDocument(GetGraphicDoc());
}

void KGEN_VIEW::OnSetFocus(CWnd* old) {
    CScrollView::OnSetFocus(old);
    _caret_shown = true;
}

void KGEN_VIEW::OnKillFocus(CWnd* next) {
    CScrollView::OnKillFocus(next);
    _caret_shown = false;
}

LRESULT KGEN_VIEW::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case kPickColourMessage: {
        // The high word is passed first and the low word second: 0x00640032 gives 100 and 50. This
        // is the reverse of the usual mouse message, where x is in the low word.
        const auto packed = std::uint32_t(lparam);
        return reinterpret_cast<LRESULT>(PickColour(int(packed >> 16), int(packed & 0xFFFF)));
    }
    default:
        break;
    }
    // Windows hands out this range for messages registered by name. They go to the document;
    // without one they take the ordinary path.
    if (message >= 0xC000 && message <= 0xFFFF)
        if (KGEN_DOC* document = GetGraphicDoc())
            return ForwardRegisteredMessage(document, message, wparam, lparam);
    return CScrollView::WindowProc(message, wparam, lparam);
}

// ---- sizes, matrices and buffers ---------------------------------------------------------------

void KGEN_VIEW::OnSize(UINT type, int cx, int cy) {
    CScrollView::OnSize(type, cx, cy);
    // A minimized window is left out, so its buffers stay as they were.
    if (type == SIZE_RESTORED || type == SIZE_MAXIMIZED) {
        CheckClientSize();
        // The scroll range follows the view's new size: kept from the size the view was made at,
        // it would show bars on a still that has nothing to scroll to.
        UpdateScrollSizes(this);
    }
}

// The graphic pair follows the scrolled visible box, the frame pair the unscrolled screen box; on
// a title that is not scrolled they agree. They have to be computed again after each change of the
// view rectangle or the visible box.
void KGEN_VIEW::UpdateMatrices() {
    const ScreenBox& s = GetScreenBox();
    const DBOX screen{s.left, s.top, s.right, s.bottom};
    _graphic_to_screen = MatrixBoxToRect(_visible_box, _view_rect);
    _screen_to_graphic.SetRectToBox(_view_rect, _visible_box);
    _frame_to_screen = MatrixBoxToRect(screen, _view_rect);
    _screen_to_frame.SetRectToBox(_view_rect, screen);
}

DPOINT KGEN_VIEW::ScreenToGraphic(CPoint point) const {
    DPOINT out = _screen_to_graphic.Apply(DPOINT{double(point.x), double(point.y)});
    // Rounding comes after the matrix, so the point is not the exact inverse of drawing; turned
    // back into pixels it may be off by a fraction.
    out.x = RoundToScreenStep(out.x, 10000);
    out.y = RoundToScreenStep(out.y, 10000);
    return out;
}

void KGEN_VIEW::ReleaseViewFbuf() {
    _view_fbuf = nullptr;
    // A render under way was writing into this buffer, so the idle states start over instead of
    // going on without it.
    _idle_state = kIdleNone;
}

// Makes the view buffer and renderer fit the current sizes and reuses what still matches. The
// buffer takes its size from the given format, else from the frame format when `tvres` is on, else
// from the view itself. A view without area is left alone.
void KGEN_VIEW::ResetRenderer(const FRAME_FORMAT* override_format) {
    if (RectEmpty(_view_rect))
        return;
    const RECT old = _frame_rect;
    FRAME_FORMAT record;
    if (override_format) {
        _frame_rect = RECT{0, 0, override_format->Width(), override_format->Height()};
        record = *override_format;
    } else if (DEBUG_OPTIONS::Get().tvres) {
        record = GetCurrentFrameFormat();
        _frame_rect = RECT{0, 0, record.Width(), record.Height()};
    } else {
        _frame_rect = _view_rect;
        record.left = 0;
        record.top = 0;
        record.right = _view_rect.right - _view_rect.left;
        record.bottom = _view_rect.bottom - _view_rect.top;
        // Square pixels are assumed here: a view of 640 by 480 gives an aspect of 1.333.
        record.aspect = double(record.right) / double(record.bottom);
    }
    // A renderer built for the old size is of no use for a buffer of another one, so both go
    // together.
    if (!SameRect(old, _frame_rect)) {
        ReleaseViewFbuf();
        _renderer = nullptr;
    }
    if (!_view_fbuf) {
        try {
            _view_fbuf = new FBUF(_frame_rect.right - _frame_rect.left, _frame_rect.bottom - _frame_rect.top);
        } catch (const std::exception& error) {
            TracePrintf("KGEN_VIEW::ResetRenderer - %s\n", error.what());
            _view_fbuf = nullptr;
            // Without memory for the buffer the view goes on without one; the code that uses it
            // tests for null, and the next update tries again.
            return;
        }
        _view_fbuf->Fill(0xFF000000u | _window_colour);
        // A new buffer holds nothing but the window colour, so all of it has to be rendered.
        _fbuf_dirty_rect = _frame_rect;
    } else if (_clear_request) {
        _clear_request = 0;
        // A requested clear also drops the pending and dirty areas: only what is marked afterwards
        // is drawn again.
        _view_fbuf->Fill(0xFF000000u | _window_colour);
        _pending_rect = RECT{0, 0, 0, 0};
        _fbuf_dirty_rect = RECT{0, 0, 0, 0};
    }
    _render_matrix = MatrixBoxToRect(_visible_box, _frame_rect);
    _buffer_to_screen.SetRectToRect(_frame_rect, _view_rect);
    // With the same format and mode, a new matrix and target are enough, so plain scrolling keeps
    // the renderer.
    if (_renderer && _renderer_record == record && _renderer->Client() == _render_mode) {
        _renderer->SetTransform(_render_matrix);
        _renderer->SetTarget(_view_fbuf.get());
    } else {
        _renderer = nullptr;
        const RECT frame_box{record.left, record.top, record.right, record.bottom};
        _renderer = new KGEN_RENDERER(GetGraphicDoc(), _view_fbuf.get(), _frame_rect, _render_matrix, frame_box,
                                      _render_mode, kRenderFull);
        _renderer->window_colour = true;
        _renderer->background_colour = 0xFF000000u | _window_colour;
        _renderer_record = record;
    }
    // Areas left over from an unfinished render are handed on here, or they would stay stale in
    // the buffer.
    if (!RectEmpty(_fbuf_dirty_rect))
        _renderer->AddDirtyBox(_fbuf_dirty_rect);
}

void KGEN_VIEW::SetupDisplayBuffer() {
    // Without an output board the display buffer is never a board's.
    if (!_display_fbuf) {
        // When the sizes agree, both names refer to one buffer and the composing step falls away.
        // Otherwise the display buffer has the view's size and is filled from the view buffer
        // later.
        if (SameRect(_view_rect, _frame_rect))
            _display_fbuf = _view_fbuf;
        else if (!RectEmpty(_view_rect))
            _display_fbuf = new FBUF(_view_rect.right - _view_rect.left, _view_rect.bottom - _view_rect.top);
    }
    _pending_rect = _view_rect;
}

// Gives painting a buffer even before the first update has prepared one, and null when none can be
// made.
FBUF* KGEN_VIEW::ViewFbuf() {
    if (_display_fbuf)
        return _display_fbuf.get();
    if (!_view_fbuf)
        ResetRenderer(nullptr);
    if (!_view_fbuf)
        return nullptr;
    if (SameRect(_view_rect, _frame_rect)) {
        _display_fbuf = _view_fbuf;
    } else {
        _display_fbuf = new FBUF(_view_rect.right - _view_rect.left, _view_rect.bottom - _view_rect.top);
        // The job lives for this one statement, so the picture is composed at once; OnIdle instead
        // keeps a job and steps it.
        RENDER_JOB(_view_fbuf.get(), _display_fbuf.get(), _buffer_to_screen, true, 4, &_view_rect,
                   &kComposeBackground);
    }
    if (RectEmpty(_fbuf_dirty_rect))
        _pending_rect = RECT{0, 0, 0, 0};
    return _display_fbuf.get();
}

void KGEN_VIEW::ReleaseBuffers(bool reset_markers) {
    if (reset_markers)
        _markers->Clear();
    // When one buffer serves for both, the renderer draws into the very buffer being dropped and
    // has to go as well. A view buffer of its own is kept, and only the display buffer is made
    // anew.
    if (_display_fbuf.get() == _view_fbuf.get()) {
        ReleaseViewFbuf();
        _renderer = nullptr;
    }
    _display_fbuf = nullptr;
}

void KGEN_VIEW::CheckClientSize() {
    CRect client;
    GetClientRect(&client);
    // A size of zero, as for a collapsed window, or one beyond the limit keeps the last usable
    // rectangle and its buffers.
    if (client.right <= 0 || client.bottom <= 0 || client.right > kMaxClientSize || client.bottom > kMaxClientSize)
        return;
    const bool size_changed = !SameRect(client, _view_rect);
    _view_rect = client;
    const std::uint32_t colour = WindowColourPreference();
    const bool colour_changed = colour != _window_colour;
    if (colour_changed)
        _window_colour = colour;
    if (!size_changed && !colour_changed)
        return;
    ReleaseBuffers(true);
    // A view buffer of another size survives ReleaseBuffers but is still filled with the old
    // colour, so it is dropped here.
    if (colour_changed) {
        _renderer = nullptr;
        ReleaseViewFbuf();
    }
    Invalidate(TRUE);
    if (KGEN_DOC* document = GetGraphicDoc())
        document->RequestRedraw(2);
}

void KGEN_VIEW::SetRenderQuality(int mode) {
    _render_mode = mode;
    // The renderer keeps its mode for life. ResetRenderer sees the difference at the next update
    // and builds a new one.
    _reset_request = 1;
}

void KGEN_VIEW::ShareRendering(KGEN_VIEW* other) {
    if (!other || other == this)
        return;
    if (SameRect(_frame_rect, other->_frame_rect)) {
        // The other view's pixels are taken over only when it has nothing left to render; a
        // half-finished picture would otherwise count as complete here.
        if (_view_fbuf && other->_view_fbuf && RectEmpty(other->_fbuf_dirty_rect)) {
            _view_fbuf->Copy(*other->_view_fbuf);
            _fbuf_dirty_rect = RECT{0, 0, 0, 0};
        }
    } else {
        ReleaseViewFbuf();
    }
    if (_display_fbuf.get() != _view_fbuf.get() || true) {
        // No output board is ever in use, so everything is shown again.
        _pending_rect = _view_rect;
        _update_rect = _view_rect;
        _markers->Clear();
    }
}

// ---- updates -----------------------------------------------------------------------------------

void KGEN_VIEW::OnUpdate(CView*, LPARAM, void*) {
    // Scrolling comes first because it can ask for a reset, which the test below then handles in
    // this same update.
    ScrollBookkeeping(this);
    KGEN_DOC* document = GetGraphicDoc();
    if (!_renderer || !_view_fbuf || !_display_fbuf || WindowColourPreference() != _window_colour || _reset_request ||
        _clear_request) {
        // The order matters: the client size gives the view rectangle, the matrices are computed
        // from it, the renderer settles the frame rectangle, and the display buffer is chosen by
        // comparing the two.
        CheckClientSize();
        _reset_request = 0;
        UpdateMatrices();
        ResetRenderer(nullptr);
        SetupDisplayBuffer();
    }
    if (document)
        AddDirtyBox(document->RedrawRegion());
    // With something to show, the markers wait for the paint that the render or the early display
    // brings about.
    if (!RectEmpty(_pending_rect)) {
        ScheduleShow();
        if (DEBUG_OPTIONS::Get().wire == kWireAlways)
            ShowPending();
        else
            StartRender();
        return;
    }
    RECT update{};
    // No paint is on its way, so the markers and the highlight are brought up to date directly on
    // the window. If one is, OnDraw does the same work.
    if (!GetUpdateRect(&update, FALSE)) {
        CClientDC dc(this);
        OnPrepareDC(&dc);
        _markers->EraseStale(nullptr);
        UpdateHighlight(nullptr);
        DrawHighlight();
        _markers->Draw(&dc, RectEmpty(_highlight_rect) ? nullptr : &_highlight_rect);
    }
    _update_rect = RECT{0, 0, 0, 0};
}

void KGEN_VIEW::AddDirtyBox(const DBOX& box) {
    // A box without width or height adds no area, but the markers are still refreshed below.
    if (box.Height() != 0 && box.Width() != 0 && _renderer) {
        _renderer->AddDirtyWorldBox(box);
        // The same change is kept twice: in buffer pixels for the renderer and in view pixels for
        // the display, as the two sizes can differ.
        UnionInto(&_fbuf_dirty_rect, _renderer->DirtyRect());
        const DBOX on_screen = box.Transform(_graphic_to_screen);
        RECT r{LONG(std::floor(std::min(on_screen.left, on_screen.right))),
               LONG(std::floor(std::min(on_screen.top, on_screen.bottom))),
               LONG(std::ceil(std::max(on_screen.left, on_screen.right))),
               LONG(std::ceil(std::max(on_screen.top, on_screen.bottom)))};
        // The margin lets parts drawn slightly outside the box be shown again as well; clipping
        // comes after it, so the result stays inside the view.
        r.left -= kDirtyGrowth;
        r.top -= kDirtyGrowth;
        r.right += kDirtyGrowth;
        r.bottom += kDirtyGrowth;
        r = IntersectOf(r, _view_rect);
        UnionInto(&_pending_rect, r);
        UnionInto(&_update_rect, r);
    }
    _markers->Refresh();
    UnionInto(&_update_rect, IntersectOf(_markers->PendingRect(), _pending_rect));
}

void KGEN_VIEW::StartRender() {
    if (!_view_fbuf)
        return;
    if (!RectEmpty(_fbuf_dirty_rect) && _renderer) {
        _renderer->Start();
        _idle_state = kIdleRendering;
    } else {
        // With nothing to render, the idle states start one step further on, so the pending area
        // is still composed and shown.
        _idle_state = kIdleRendered;
    }
    // A zero deadline has already passed, so with a slice set the first idle call runs one batch
    // of steps and then yields.
    _slice_deadline = 0;
}

void KGEN_VIEW::ScheduleShow() {
    const std::uint64_t now = Now();
    const int wire = DEBUG_OPTIONS::Get().wire;
    if (wire == kWireNever) {
        // Zero stands for no early display at all.
        _show_deadline = 0;
        return;
    }
    if (wire == kWireAlways || _wireframe_shown) {
        _show_deadline = now;
        return;
    }
    // A deadline already running is kept. Were it set again by each update, steady typing could
    // put the display off without end.
    if (_show_deadline)
        return;
    _show_deadline = now + kPartialDisplayDelayMs;
    if (KGEN_DOC* document = GetGraphicDoc())
        _show_deadline = std::max<std::uint64_t>(_show_deadline, PictureHoldOff(document));
}

void KGEN_VIEW::ShowPending() {
    _show_deadline = 0;
    if (RectEmpty(_pending_rect))
        return;
    // A render still running has not yet reached all of this: the end of the render shows it again.
    if (_idle_state != kIdleNone)
        UnionInto(&_shown_early_rect, _pending_rect);
    InvalidateRect(&_pending_rect, FALSE);
    // Emptied before the window paints, so OnDraw copies the buffer as it stands instead of
    // drawing a wireframe over this area.
    _pending_rect = RECT{0, 0, 0, 0};
    UpdateWindow();
}

// ---- idle rendering ----------------------------------------------------------------------------

int KGEN_VIEW::OnIdle(int) {
    const int slice = DEBUG_OPTIONS::Get().IdleSlice();
    // Each break leaves the switch and goes round again with the new state, so one call can run
    // from rendering to showing. The result is 1 while rendering is left over and 0 when there is
    // nothing more to do.
    for (;;) {
        switch (_idle_state) {
        case kIdleNone:
            return 0;
        case kIdleRendering: {
            if (!_renderer) {
                _idle_state = kIdleRendered;
                break;
            }
            const int more = _renderer->RunSteps();
            if (more) {
                // A slice of 0 renders to the end in one call. With 50, a call that leaves at tick
                // 1000 sets the deadline to 1050, and one coming back at 1010 renders until then.
                if (slice == 0 || Now() < _slice_deadline)
                    break;
                const std::uint64_t now = Now();
                // A render that takes too long shows what it has so far, once its show deadline is
                // past.
                if (DEBUG_OPTIONS::Get().wire != kWireNever && _show_deadline && now >= _show_deadline)
                    ShowPending();
                _slice_deadline = now + std::uint64_t(slice);
                return 1;
            }
            _idle_state = kIdleRendered;
            break;
        }
        case kIdleRendered:
            _fbuf_dirty_rect = RECT{0, 0, 0, 0};
            // What was put on the screen before the render ended is composed and shown again.
            UnionInto(&_pending_rect, IntersectOf(_shown_early_rect, _view_rect));
            _shown_early_rect = RECT{0, 0, 0, 0};
            _idle_state = _display_fbuf && _display_fbuf.get() != _view_fbuf.get() ? kIdleComposeStart : kIdleShow;
            break;
        case kIdleComposeStart:
            _compose_job.reset();
            if (!_display_fbuf)
                _display_fbuf = new FBUF(_view_rect.right - _view_rect.left, _view_rect.bottom - _view_rect.top);
            // Only the pending area is composed, which by now includes what was shown early.
            _compose_job = std::make_unique<RENDER_JOB>(_view_fbuf.get(), _display_fbuf.get(), _buffer_to_screen,
                                                        false, 0, &_pending_rect, &kComposeBackground);
            _idle_state = kIdleComposing;
            break;
        case kIdleComposing:
            if (_compose_job && _compose_job->Step())
                break;
            _compose_job.reset();
            _idle_state = kIdleShow;
            break;
        case kIdleShow: {
            InvalidateRect(&_pending_rect, FALSE);
            // The areas and the state are cleared before UpdateWindow paints, so OnDraw finds
            // nothing pending and copies the finished picture.
            _pending_rect = RECT{0, 0, 0, 0};
            _update_rect = RECT{0, 0, 0, 0};
            _show_deadline = 0;
            _idle_state = kIdleNone;
            UpdateWindow();
            KGEN_DOC* document = GetGraphicDoc();
            // Of several views on one document, only the one registered for it asks for the
            // editor's idle work.
            if (document && GetDocumentView(document) == this)
                if (FOLIO_FRAME* frame = FOLIO_FRAME::Get())
                    frame->RequestIdle();
            return 0;
        }
        default:
            k_error("Oops: KGEN_VIEW::OnIdle");
        }
    }
}

void KGEN_VIEW::RefreshNow() {
    // The range grows first so that the view can scroll to the cursor, then layout and one idle
    // call follow. With a slice set, a long render may still be unfinished when this returns.
    UpdateScrollSizes(this);
    KeepCursorVisible(this);
    if (KGEN_DOC* document = GetGraphicDoc())
        RunLayoutStep(document);
    OnIdle(0);
    RECT update{};
    if (GetUpdateRect(&update, FALSE))
        SendMessage(WM_PAINT);
}

// ---- painting ----------------------------------------------------------------------------------

void KGEN_VIEW::OnPaint() {
    // The sunken border is taken off at the first paint. That changes the window's frame, so this
    // paint ends here; with the style gone, later ones pass by.
    if (GetExStyle() & WS_EX_CLIENTEDGE) {
        ModifyStyleEx(WS_EX_CLIENTEDGE, 0);
        SetWindowPos(nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ValidateRect(nullptr);
        return;
    }
    ScrollBookkeeping(this);
    if (KGEN_DOC* document = GetGraphicDoc(); document && HasPendingLayout(document)) {
        // Text still waiting for layout is laid out before painting, so that the paint does not
        // show rows in their old places.
        RunLayoutStep(document);
        ShowPending();
    }
    CScrollView::OnPaint();
}

void KGEN_VIEW::RepaintFromBuffer(CDC* dc, const RECT& rect) {
    FBUF* display = _display_fbuf.get();
    if (!dc || !display)
        return;
    // The display buffer has the view's size, so the same coordinates serve as source and target.
    // Without a buffer nothing is drawn; this function does not make one.
    const RECT r = IntersectOf(rect, _view_rect);
    if (RectEmpty(r))
        return;
    const POINT at{r.left, r.top};
    display->Draw(dc, &r, &at);
}

void KGEN_VIEW::OnDraw(CDC* dc) {
    KGEN_DOC* document = GetGraphicDoc();
    if (!dc || (document && SuppressesDrawing(document)))
        return;
    RECT clip{};
    dc->GetClipBox(&clip);
    // An empty clip box is taken as the whole view.
    if (RectEmpty(clip))
        clip = _view_rect;
    _markers->EraseStale(&clip);
    UpdateHighlight(&clip);
    FBUF* display = ViewFbuf();
    const RECT pending_part = IntersectOf(clip, _pending_rect);
    // The finished part around the pending area comes from the buffer. The hole gets a wireframe
    // or, when wireframes are turned off, a plain magenta fill that makes it stand out.
    if (!RectEmpty(pending_part)) {
        if (display)
            display->DrawAround(dc, &clip, &pending_part);
        if (DEBUG_OPTIONS::Get().wire == kWireNever) {
            dc->FillSolidRect(&pending_part, RGB(255, 0, 255));
        } else {
            DrawWireframe(dc, pending_part);
            // Remembered so that ScheduleShow lets the next picture replace the wireframe without
            // the usual delay.
            _wireframe_shown = 1;
        }
    } else {
        if (display) {
            const POINT at{clip.left, clip.top};
            display->Draw(dc, &clip, &at);
        }
        if (DEBUG_OPTIONS::Get().wire_over)
            DrawWireframe(dc, clip);
        _wireframe_shown = 0;
    }
    DrawHighlight();
    // Markers are drawn last so that they lie on top of picture and wireframe.
    _markers->Draw(dc, &clip);
}

void KGEN_VIEW::DrawWireframe(CDC* dc, const RECT& rect) {
    KGEN_DOC* document = GetGraphicDoc();
    CRgn region;
    region.CreateRectRgnIndirect(&rect);
    dc->SelectClipRgn(&region);
    // As an overlay the outlines lie on the picture, so the background is not filled.
    if (!DEBUG_OPTIONS::Get().wire_over)
        dc->FillSolidRect(&rect, ToColorRef(BackgroundColour(document, _window_colour)));
    // The rectangle is taken back into graphic space once, so each node can be tested there and
    // skipped when it lies outside.
    const DBOX area = DBOX::FromRect(rect, _graphic_to_screen);
    ROOT* root = document ? document->GetRoot() : nullptr;
    if (root) {
        const COLORREF ink = DEBUG_OPTIONS::Get().wire_over ? RGB(255, 0, 255) : RGB(160, 160, 160);
        CPen pen(PS_SOLID, 1, ink);
        CPen* old = dc->SelectObject(&pen);
        // Each pass walks the whole tree, so what the second one draws for any node lies over
        // everything from the first.
        for (int pass = 0; pass < 2; ++pass) {
            for (KNODE* k = root; k; k = KNODE::NextInOrder(k, false)) {
                auto* node = dynamic_cast<DNODE*>(k);
                if (!node || node == root)
                    continue;
                // The node's own box in graphic space, the one its outline is drawn around.
                const DBOX box = node->GetBox().Transform(node->GetGlobalMatrix());
                DBOX overlap;
                if (!overlap.IntersectOf(box, area))
                    continue;
                DrawNodeOutline(dc, node, _graphic_to_screen, pass == 0);
            }
        }
        // The old pen goes back before the local one is destroyed, as GDI does not delete a pen
        // that is still selected.
        dc->SelectObject(old);
    }
    dc->SelectClipRgn(nullptr);
}

}  // namespace fw::titler

namespace fw::titler {

std::uint64_t KGEN_VIEW::Now64() { return GetTickCount(); }

void KGEN_VIEW::ReportCommandError(const std::string& text) {
    // The text is kept as well as shown, so it can still be read after the status line has
    // changed.
    _last_error = text;
    TracePrintf("KGEN_VIEW - %s\n", text.c_str());
    ShowStatusText(text);
}

SIZE KGEN_VIEW::ClientSize() { return SIZE{_view_rect.right - _view_rect.left, _view_rect.bottom - _view_rect.top}; }

// The caller owns the device context, prepared like one for painting; it is released when the
// pointer goes.
std::unique_ptr<CDC> KGEN_VIEW::MarkerDC() {
    auto dc = std::make_unique<CClientDC>(this);
    OnPrepareDC(dc.get());
    return dc;
}

// These pointers stay the view's own. They can be null before the first update and after the
// buffers are released.
FBUF* KGEN_VIEW::GetViewFbufObject() const { return _view_fbuf.get(); }
FBUF* KGEN_VIEW::GetDisplayFbufObject() const { return _display_fbuf.get(); }
KGEN_RENDERER* KGEN_VIEW::GetRenderer() const { return _renderer.get(); }

void KGEN_VIEW::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    CScrollView::OnVScroll(code, pos, bar);
    // The idle request waits for the end of the scroll, so dragging the bar does not raise one for
    // every step.
    if (code == SB_ENDSCROLL)
        if (FOLIO_FRAME* frame = FOLIO_FRAME::Get())
            frame->RequestIdle();
}

}  // namespace fw::titler
