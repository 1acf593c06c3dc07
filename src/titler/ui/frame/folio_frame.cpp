/*
 * Runs the editor's main MDI window and the two graphic documents, program and preview, shown
 * inside it. The frame is created first, then Setup reads the skin, places the panels and opens
 * the startup documents; after that, size messages and commands lead back to LayoutPanels.
 * Deferred work travels as posted messages: a request starts an idle run, which works in short
 * bursts and is resumed by a timer. The channel manager keeps the current document of each role,
 * builds a child frame and view for a document that lacks one, and exchanges the two roles on a
 * swap. The child frames report changes of activation to the undo and learn records. A file-level
 * pointer to the frame ties these parts together, so the free functions and child frames must cope
 * with it being null.
 */
#include "titler/ui/frame/folio_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <utility>

#include "platform/object/trace.h"
#include "platform/system/clock.h"
#include "platform/ui/gdi.h"
#include "platform/ui/keyboard_layout.h"
#include "platform/ui/resource.h"
#include "resources/command_ids.h"
#include "titler/control/control_module.h"
#include "titler/control/kiro_ctrl.h"
#include "titler/control/system_settings.h"
#include "titler/effects/tv_board.h"
#include "titler/klang/command_calls.h"
#include "titler/klang/frame.h"
#include "titler/klang/kerror.h"
#include "titler/klang/recorder.h"
#include "titler/klang/utils.h"
#include "titler/model/font.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/style_doc.h"
#include "titler/model/undoer.h"
#include "titler/ui/frame/doc_template.h"
#include "titler/ui/frame/layouts.h"
#include "titler/ui/kit/skin.h"
#include "titler/ui/panels/panel_host.h"
#include "titler/ui/panels/find_replace_box.h"
#include "titler/ui/view/graphic_doc_commands.h"
#include "titler/ui/view/kgen_view.h"
#include "titler/ui/view/view_support.h"

namespace fw::titler {

namespace {

FOLIO_FRAME* g_frame = nullptr;
// True while Park changes the frame's parent. Size messages sent during that change can call Park
// again, and this flag turns those calls away.
bool g_park_busy = false;
std::int32_t g_frame_serial = 0;

constexpr std::uint32_t kViewRectKey = 230;      // red 230
// The keys pack a colour as red plus 256 times green, so red 120 with green 255 gives 120 + 65280
// = 65400.
constexpr std::uint32_t kPopupRectKey = 65400;   // red 120, green 255
constexpr std::uint32_t kColumnKey = 190;        // red 190: the album library's column
constexpr UINT kLayoutPanelsCommand = 32917;
constexpr UINT kNextChildCommand = 33368;
constexpr UINT kUndoCommand = ids::kCommandUndo, kRedoCommand = ids::kCommandRedo;
constexpr UINT kDocTitleString = 1613;

// Zero or negative extent in either direction counts as empty. The skin rectangles start out as
// all zeros, so this is also the test for a rectangle that the skin did not supply.
bool RectEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// The frame's normal-position rectangle, kept in the settings.
void RecordRestoreBox(CWnd* frame, SETTINGS* settings) {
    WINDOWPLACEMENT placement{};
    if (!::GetWindowPlacement(frame->m_hWnd, &placement))
        return;
    const RECT& r = placement.rcNormalPosition;
    settings->SetRestoreBox(KPTR<KBOX>(new KBOX(r.left, r.top, r.right, r.bottom)).get());
}

// System commands and menu characters as the frame receives them.
constexpr WPARAM kSysClose = 0xF060;
constexpr UINT kMenuCharMessage = 0x0120;

}  // namespace

// ---- FOLIO_FRAME -------------------------------------------------------------------------------

FOLIO_FRAME::FOLIO_FRAME() {
    // The newest frame becomes the one that Get returns. The destructor clears the pointer only if
    // it still names the frame being destroyed, so an older frame cannot unhook a newer one.
    g_frame = this;
    // The default routine sits behind a replaceable function, and the callers test it before use,
    // so an empty idle_routine simply means that there is no idle work.
    idle_routine = [this](int pass) { return DefaultIdleRoutine(pass); };
}

FOLIO_FRAME::~FOLIO_FRAME() {
    // The output handler is installed near the end of Setup, so a frame that was never set up
    // leaves the handler alone.
    if (_set_up)
        SetChannelOutputHandler(nullptr);
    // The panel control is shared state. It is reset only while it is still this frame's control,
    // so that another control set in the meantime stays in place.
    if (_control && PanelControl() == _control)
        SetPanelControl(nullptr);
    DestroyPanels();
    DestroyBars();
    if (_hidden_host) {
        _hidden_host->DestroyWindow();
        delete _hidden_host;
        _hidden_host = nullptr;
    }
    if (g_frame == this)
        g_frame = nullptr;
}

FOLIO_FRAME* FOLIO_FRAME::Get() { return g_frame; }
CHANNEL_MANAGER* GetChannelManager() { return g_frame ? &g_frame->Channels() : nullptr; }
CWnd* GetFolioFrameWnd() { return FOLIO_FRAME::Get(); }

namespace {
std::function<bool()> g_busy_query;
}

// An installed query replaces the frame's own input lock altogether; the two are not combined.
// Without a query and without a frame the editor counts as idle.
bool EditorIsBusy() {
    if (g_busy_query)
        return g_busy_query();
    FOLIO_FRAME* frame = FOLIO_FRAME::Get();
    return frame != nullptr && frame->Channels().IsInputLocked();
}

// Passing an empty function removes the query and brings back the test of the channels' input
// lock.
void SetEditorBusyQuery(std::function<bool()> query) { g_busy_query = std::move(query); }

BOOL FOLIO_FRAME::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CMDIFrameWnd::PreCreateWindow(cs))
        return FALSE;
    // Set after the base call, which may fill in defaults of its own, so that the frame ends up
    // without a menu and with its own window class.
    cs.hMenu = nullptr;
    cs.lpszClass = kFrameWindowClass;
    return TRUE;
}

int FOLIO_FRAME::OnCreate(CREATESTRUCT* cs) {
    if (CMDIFrameWnd::OnCreate(cs) == -1)
        return -1;
    SetWindowText(KiroModule::ApplicationName());
    // The base OnCreate has to make the MDI client before it can be subclassed. Returning -1 makes
    // Windows abandon the creation of the frame.
    if (!m_hWndMDIClient || !_client.SubclassWindow(m_hWndMDIClient))
        return -1;
    // The frame drops its caption and sizing border, so it has no title bar of its own to be moved
    // or closed by.
    ModifyStyle(WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_BORDER, 0);
    CreatePanels();
    CreateBars();
    return 0;
}

BOOL FOLIO_FRAME::OnCreateClient(CREATESTRUCT* cs) { return CMDIFrameWnd::OnCreateClient(cs); }

// Stores the control even before the window exists; the change of parent then needs a later call.
// With both a control and a window the frame becomes a child of that window, otherwise it returns
// to the top level.
void FOLIO_FRAME::AttachToControl(KiroCtrl* control, CWnd* control_window) {
    _control = control;
    // The panels ask the control whether menus may be edited.
    SetPanelControl(control);
    if (!m_hWnd)
        return;
    if (control && control_window) {
        // Windows expects WS_CHILD to be set before a window is given a parent, and to be cleared
        // only after the parent is gone, hence the opposite order in the other branch.
        ModifyStyle(WS_POPUP, WS_CHILD);
        SetParent(control_window);
    } else {
        SetParent(nullptr);
        ModifyStyle(WS_CHILD, 0);
    }
}

// Null while no control is attached. The callers test the result and then leave the host out, so
// the frame can also run by itself.
HWND FOLIO_FRAME::HostWindow() const {
    return _control ? reinterpret_cast<HWND>(_control->HostWindow()) : nullptr;
}

namespace {
void AssignChannelOutput(int usage);
}  // namespace

// Runs once unless forced. The order matters: the reference window reads its rectangles from the
// loaded skin, and the documents are opened before the layout that places the current one. The
// flag is set last, after the output handler is in place.
BOOL FOLIO_FRAME::Setup(BOOL force) {
    if (_set_up && !force)
        return TRUE;
    // Without its skins the editor still opens; the box has said why it looks bare.
    GetSkinManager()->LoadSkinLibrary();
    CreateReferenceWindow();
    _client.CreateButtons();
    SetupPanels();
    // The panels stand where the skin puts them again; the layout grows them from there.
    _grow = _view_grow = POINT{0, 0};
    if (SETTINGS* settings = SETTINGS::Current())
        SetToolTips(settings->GetTooltips());
    OpenStartupDocuments();
    SetChannelOutputHandler(&AssignChannelOutput);
    LayoutPanels();
    _set_up = 1;
    return TRUE;
}

void FOLIO_FRAME::CreateReferenceWindow() {
    // All the skin's measurements are cleared first, so that a second call with a missing skin or
    // a missing colour does not keep rectangles from the previous one.
    _view_rectangle = RECT{0, 0, 0, 0};
    _popup_rectangle = RECT{0, 0, 0, 0};
    _skin_size = SIZE{0, 0};
    _column = RECT{0, 0, 0, 0};
    PhotoshopDoc* skin = GetSkinManager()->GetSkin(kSkinEditor);
    if (!skin)
        return;
    _skin_size = SIZE{skin->Width(), skin->Height()};
    RECT r{};
    if (skin->GetColorRect(kWindowReference, kViewRectKey, r))
        _view_rectangle = r;
    // Without a marked column the result is a strip of no width at the skin's right edge. A skin
    // of 1000 by 700 gives left 1000, top 0, right 1000, bottom 700.
    _column = skin->GetColorRect(kWindowReference, kColumnKey, r) ? r : RECT{_skin_size.cx, 0, _skin_size.cx, _skin_size.cy};
    if (skin->GetColorRect(kWindowReference, kPopupRectKey, r))
        _popup_rectangle = r;
    ReadBarRow(skin);
    // A forced Setup comes through here again, and then the existing window is moved instead of a
    // second one being created.
    if (!_reference_window.m_hWnd)
        _reference_window.Create(WC_STATIC, "", WS_CHILD | WS_VISIBLE, _view_rectangle, this, kReferenceWindowId);
    else
        _reference_window.MoveWindow(_view_rectangle);
}

void FOLIO_FRAME::SetReferenceCaption(const std::string& text) {
    if (!_reference_window.m_hWnd)
        return;
    _reference_window.SetWindowText(text);
    RECT r{};
    // GetWindowRect answers in screen coordinates, while InvalidateRect on the frame needs the
    // frame's client coordinates. The frame's background under the caption is erased and repainted
    // along with it.
    _reference_window.GetWindowRect(&r);
    ScreenToClient(&r);
    InvalidateRect(&r, TRUE);
}

void FOLIO_FRAME::ShowFindReplace(BOOL find_only) {
    FindReplaceBox* open = FindReplaceBox::Current();
    // The remembered pointer is compared with the current box before anything is read through the
    // box, so a box that has since gone is not touched. An open box only receives the focus;
    // find_only has no effect on it.
    if (open && open == _find_replace && open->m_hWnd) {
        open->SetFocus();
        return;
    }
    KGEN_DOC* document = CurrentGraphicDoc();
    CWnd* owner = document ? GetDocumentView(document) : nullptr;
    _find_replace = FindReplaceBox::Open(find_only != FALSE, owner ? owner : this);
}

// Falls back to the preview document when the channels have noted no active one. The result can
// still be null, and the callers test for that.
KGEN_DOC* FOLIO_FRAME::CurrentGraphicDoc() {
    if (KGEN_DOC* active = _channels.ActiveDocument())
        return active;
    return KiroModule::Get().PreviewDocument();
}

// Adds the growth to the right and bottom edges only, so the top-left corner stays where the skin
// puts it. A rectangle of 100, 50, 500, 350 with a growth of 40 by 20 becomes 100, 50, 540, 370.
// An empty rectangle stays empty, which tells callers to use the whole MDI client area.
RECT FOLIO_FRAME::ViewRectangle() const {
    RECT place = _view_rectangle;
    if (!RectEmpty(place))
        place.right += _view_grow.x, place.bottom += _view_grow.y;
    return place;
}

void FOLIO_FRAME::LayoutPanels() {
    // Comes first because ViewRectangle, used just below, adds the current growth to the skin's
    // rectangle.
    GrowToClient();
    if (KGEN_DOC* document = CurrentGraphicDoc())
        if (CHILD_FRAME* child = _channels.EnsureFrame(document)) {
            RECT place = ViewRectangle();
            if (RectEmpty(place) && m_hWndMDIClient)
                ::GetClientRect(m_hWndMDIClient, &place);
            child->MoveWindow(place);
            child->ShowWindow(SW_SHOW);
        }
    // The presets document has no window of its own here, so nothing goes beside the library.
    ShowPanels();
    PlaceBars();
    Invalidate(TRUE);
}

// Any closing state other than 0 switches undo off, even while the undoer still holds steps.
bool FOLIO_FRAME::UndoAvailable() const {
    UNDOER* undoer = KiroModule::Get().Undoer();
    return undoer && undoer->CanUndo() && _closing_state == 0;
}

// ---- idle --------------------------------------------------------------------------------------

BOOL FOLIO_FRAME::RequestIdle() {
    if (!m_hWnd)
        return FALSE;
    if (_idle_pending)
        return TRUE;
    _idle_pending = 1;
    return PostMessage(FM_IDLE, 0, 0);
}

void FOLIO_FRAME::PostPlayStep() {
    if (m_hWnd)
        PostMessage(FM_PLAY_STEP);
}

void FOLIO_FRAME::IdleThenPlayStep() {
    if (idle_routine)
        idle_routine(0);
    PostPlayStep();
}

// Runs idle passes until the routine reports no more work or the time allowance is used up. Pass 0
// starts a new run; a higher pass continues the run whose generation the message carries.
void FOLIO_FRAME::OnIdleMessage(WPARAM pass_value, LPARAM generation) {
    // Cleared before any work, so that a request made during the passes posts a fresh message
    // instead of being swallowed.
    _idle_pending = 0;
    if (!IsWindowVisible())
        return;
    int pass = int(pass_value);
    // A new run makes older resume messages stale. If the timer posted pass 5 for generation 7 and
    // a pass 0 then raises the generation to 8, the pass 5 message is dropped, and the new run
    // covers the work from the start.
    if (pass == 0)
        ++_idle_generation;
    else if (std::uint32_t(generation) != _idle_generation)
        return;
    const DWORD start = timeGetTime();
    int more = 0;
    do {
        try {
            more = idle_routine ? idle_routine(pass) : 0;
        } catch (const std::bad_alloc&) {
            TracePrintf("FOLIO_FRAME idle - out of memory\n");
            // After recovery the run ends here. Repeating the pass at once could fail the same way
            // again and keep the loop busy.
            KiroModule::Get().RecoverFromOutOfMemory(nullptr);
            more = 0;
        } catch (const std::exception& error) {
            TracePrintf("FOLIO_FRAME idle - %s\n", error.what());
            more = 0;
        }
        ++pass;
    } while (more && timeGetTime() - start < DWORD(kIdleRunMs));
    if (!more) {
        if (_idle_timer) {
            KillTimer(_idle_timer);
            _idle_timer = 0;
        }
        return;
    }
    // Paints what this burst changed before the next one begins. The rest then waits for a timer
    // tick, which lets keyboard and mouse messages in between bursts.
    RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    if (!_idle_timer)
        _idle_timer = SetTimer(kIdleTimer, kIdleRunMs);
    _idle_resume = pass;
}

void FOLIO_FRAME::OnTimer(UINT_PTR id) {
    if (id != kIdleTimer) {
        CMDIFrameWnd::OnTimer(id);
        return;
    }
    // The resume pass is zeroed once posted, so further ticks do nothing until a burst stores a
    // new one. The timer itself keeps running until a burst finishes its work.
    if (_idle_resume > 0) {
        PostMessage(FM_IDLE, WPARAM(_idle_resume), LPARAM(_idle_generation));
        _idle_resume = 0;
    }
}

// Returns nonzero while another pass is wanted. Passes 0 and 1 both return 1, so a run reaches at
// least pass 2 unless a failure ends it.
int FOLIO_FRAME::DefaultIdleRoutine(int pass) {
    // Pass 0: the documents' pending changes reach their views; pass 1 tells the host; later
    // passes advance the views' renders.
    KiroModule& module = KiroModule::Get();
    KGEN_DOC* documents[] = {module.PreviewDocument(), module.ProgramDocument()};
    // An allocation that fails in a document's own work costs that document its title.
    const auto step = [&module](KGEN_DOC* document, auto&& work) {
        try {
            return work();
        } catch (const std::bad_alloc&) {
            TracePrintf("FOLIO_FRAME idle - out of memory in a document\n");
            module.RecoverFromOutOfMemory(document);
            return 0;
        }
    };
    if (pass == 0) {
        for (KGEN_DOC* document : documents)
            if (document && HasPendingLayout(document))
                step(document, [document] {
                    RunLayoutStep(document);
                    return 1;
                });
        UpdatePanels(pass);
        return 1;
    }
    if (pass == 1) {
        if (HWND host = HostWindow())
            ::PostMessage(host, WM_COMMAND, kHostIdle, 0);
        return 1;
    }
    // The answers are combined with a bitwise or, which does not short-circuit, so each view gets
    // its step even when the panels or the other view already want more.
    int more = PanelIdle();
    for (KGEN_DOC* document : documents)
        if (KGEN_VIEW* view = document ? GetDocumentView(document) : nullptr)
            more |= step(document, [view, pass] { return view->OnIdle(pass); });
    return more;
}

// ---- parking, size and close -------------------------------------------------------------------

int FOLIO_FRAME::Park(BOOL on) {
    if (g_park_busy)
        return 0;
    if (bool(on) == bool(_parked))
        return 1;
    g_park_busy = true;
    if (on) {
        RECT r{};
        GetWindowRect(&r);
        // The host is created without WS_VISIBLE, so the frame vanishes as its child although its
        // own visible style is untouched. IsWindowVisible then reports false, which also stops the
        // idle runs.
        _hidden_host = new CWnd;
        _hidden_host->CreateEx(WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT, kHiddenWindowClass, "TitleKiro Hidden Frame",
                               WS_POPUP | WS_CLIPCHILDREN, r, nullptr, 0);
        SetParent(_hidden_host);
        // The keyboard focus must not stay inside a frame that can no longer be seen, but a focus
        // elsewhere is left alone.
        if (CWnd* focus = GetFocus(); focus && (focus == this || IsChild(focus)))
            ::SetFocus(nullptr);
        _parked = 1;
    } else {
        // The frame has to leave the host before the host is destroyed, because destroying a
        // window also destroys its children.
        SetParent(nullptr);
        if (_hidden_host) {
            _hidden_host->DestroyWindow();
            delete _hidden_host;
            _hidden_host = nullptr;
        }
        EnableWindow(TRUE);
        _parked = 0;
    }
    g_park_busy = false;
    return 1;
}

void FOLIO_FRAME::OnSize(UINT type, int cx, int cy) {
    CMDIFrameWnd::OnSize(type, cx, cy);
    // The other size codes tell of some other window being maximized or restored, and say nothing
    // about this frame's own size.
    if (type != SIZE_RESTORED && type != SIZE_MINIMIZED && type != SIZE_MAXIMIZED)
        return;
    // Once the settings exist they keep where the frame lies and how it is shown.
    SETTINGS* settings = SETTINGS::Current();
    if (settings && type == SIZE_RESTORED)
        RecordRestoreBox(this, settings);
    // Zero size is treated like being minimized. When the frame returns, it is unparked first and
    // laid out only if that succeeded; a size message that arrives inside Park gets 0 and skips
    // the layout.
    if ((cx == 0 && cy == 0) || type == SIZE_MINIMIZED)
        Park(TRUE);
    else if (!_parked || Park(FALSE))
        LayoutPanels();
    if (settings)
        settings->SetStartupWindow(type == SIZE_RESTORED    ? kWindowRestored
                                   : type == SIZE_MINIMIZED ? kWindowMinimized
                                                            : kWindowMaximized);
}

void FOLIO_FRAME::OnMove(int x, int y) {
    CMDIFrameWnd::OnMove(x, y);
    // While the frame is minimized or maximized, its position is not one to restore to, so only
    // moves in the normal state are recorded.
    if (SETTINGS* settings = SETTINGS::Current(); settings && !IsIconic() && !IsZoomed())
        RecordRestoreBox(this, settings);
}

// Builds the command that makes the font follow the keyboard, or an empty string when the font
// already has that keyboard, so that no needless command is run. A language of 0x409 gives the
// name 00000409. Without a font the command is always built.
std::string InputLanguageCommand(const FONT* font, LPARAM layout) {
    // Eight hexadecimal digits and the closing zero take nine characters, so the name always fits.
    char name[16];
    std::snprintf(name, sizeof name, "%08X", unsigned(LanguageOfLayout(reinterpret_cast<HKL>(layout))));
    if (font && font->keyboard == name)
        return {};
    return std::string("font_edit keyboard=\"") + name + "\"";
}

void FOLIO_FRAME::OnInputLanguage(LPARAM layout) {
    if (!CurrentGraphicDoc())
        return;
    STYLE_DOC* style = GetStyleDoc(false);
    const std::string command = InputLanguageCommand(style ? style->GetFont() : nullptr, layout);
    if (command.empty())
        return;
    try {
        k_execute_learned(command.c_str());
    } catch (const std::exception& error) {
        TracePrintf("FOLIO_FRAME input language - %s\n", error.what());
    }
}

void FOLIO_FRAME::OnClose() {
    // The frame never closes itself: the host decides.
    if (HWND host = HostWindow())
        ::PostMessage(host, WM_CLOSE, 0, 0);
}

void FOLIO_FRAME::BeginClose() {
    if (_closing_state == 0)
        _closing_state = 1;
}

// Acts in states 1 and -1 only. State 1 moves on to 2, so a second call does nothing; state -1 is
// kept. The undo steps are dropped at the end, after the library and popup are gone.
void FOLIO_FRAME::FinishClose() {
    if (_closing_state != 1 && _closing_state != -1)
        return;
    if (_closing_state == 1)
        _closing_state = 2;
    DestroyLibraryAndPopup();
    if (UNDOER* undoer = KiroModule::Get().Undoer())
        undoer->Reset();
}

// ---- messages and commands ---------------------------------------------------------------------

LRESULT FOLIO_FRAME::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case FM_IDLE:
        OnIdleMessage(wparam, lparam);
        return 0;
    case FM_PLAY_STEP:
        // A step waits while the engine is in the middle of a run further down (a box or a dialog
        // that a command opened) and while a program is held.
        if (!k_engine_running() && k_play_ready() == 1)
            k_play_message();
        return 1;
    case FM_PING:
        return 1;
    case FM_ACTIVATE_CONTROL:
        if (HWND host = HostWindow())
            ::SetFocus(GetFocus() ? GetFocus()->GetSafeHwnd() : host);
        return 0;
    case FM_UPDATE_COMMAND_UI:
        return OnCmdMsg(LOWORD(wparam), CN_UPDATE_COMMAND_UI, reinterpret_cast<void*>(lparam));
    case WM_ACTIVATE:
        if (HWND host = HostWindow())
            ::SendMessage(host, FM_HOST_ACTIVATE, wparam, lparam);
        break;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of a system command for itself, so they are masked off
        // before comparing: 0xF063 still counts as 0xF060.
        if ((wparam & 0xFFF0) == kSysClose) {
            OnClose();
            return 0;
        }
        break;
    case kMenuCharMessage:
        if (LOWORD(wparam) == '-')
            return 0;
        break;
    case WM_INPUTLANGCHANGEREQUEST: {
        // The base class handles the request first, and its answer is what Windows gets back. The
        // font command that follows has no influence on it.
        const LRESULT result = CMDIFrameWnd::WindowProc(message, wparam, lparam);
        OnInputLanguage(lparam);
        return result;
    }
    default:
        break;
    }
    return CMDIFrameWnd::WindowProc(message, wparam, lparam);
}

// The bar menus see the message before the base class, which may consume it as an accelerator.
BOOL FOLIO_FRAME::PreTranslateMessage(MSG* msg) {
    OpenBarMenu(msg);
    return CMDIFrameWnd::PreTranslateMessage(msg);
}

void FOLIO_FRAME::OnUndo() {
    // Undo runs through the command language and can throw. The error is traced here and does not
    // travel out through the window procedure.
    try {
        call_undo(kPerformNow);
    } catch (const std::exception& error) {
        TracePrintf("FOLIO_FRAME undo - %s\n", error.what());
    }
}

void FOLIO_FRAME::OnRedo() {
    try {
        call_redo(kPerformNow);
    } catch (const std::exception& error) {
        TracePrintf("FOLIO_FRAME redo - %s\n", error.what());
    }
}

void FOLIO_FRAME::PerformUndo() { OnUndo(); }

// Offers a command to one receiver after another and stops at the first that takes it: the active
// view for undo, the frame's own commands, the panels and bars, the base class, the channels and
// finally the current document.
BOOL FOLIO_FRAME::OnCmdMsg(UINT id, int code, void* extra) {
    // Undo is the active document view's first: a text view holds it back while the editor is busy.
    if (id == kUndoCommand)
        if (CMDIChildWnd* child = MDIGetActive())
            if (CView* view = child->GetActiveView(); view != nullptr && view->OnCmdMsg(id, code, extra))
                return TRUE;
    if (code == CN_COMMAND) {
        switch (id) {
        case kUndoCommand: OnUndo(); return TRUE;
        case kRedoCommand: OnRedo(); return TRUE;
        case kLayoutPanelsCommand: LayoutPanels(); return TRUE;
        case kNextChildCommand: MDINext(); return TRUE;
        default:
            if (OnPanelCommand(id) || OnBarCommand(id))
                return TRUE;
            break;
        }
    } else if (code == CN_UPDATE_COMMAND_UI && extra) {
        if (OnBarUpdate(id, static_cast<CCmdUI*>(extra)))
            return TRUE;
    }
    if (CMDIFrameWnd::OnCmdMsg(id, code, extra))
        return TRUE;
    if (_channels.OnCmdMsg(id, code, extra))
        return TRUE;
    for (KGEN_DOC* document : {CurrentGraphicDoc()})
        if (document && document->OnCmdMsg(id, code, extra))
            return TRUE;
    return FALSE;
}

// ---- CHILD_FRAME -------------------------------------------------------------------------------

CHILD_FRAME::CHILD_FRAME() : serial(++g_frame_serial) {
    active_caption = GetThemeColor("accent");
    active_caption_text = GetThemeColor("on_accent");
    inactive_caption = GetThemeColor("panel");
    inactive_caption_text = GetThemeColor("text");
}

CHILD_FRAME::~CHILD_FRAME() = default;

std::int32_t CHILD_FRAME::NextSerial() { return ++g_frame_serial; }

KGEN_DOC* CHILD_FRAME::Document() const {
    CView* view = GetActiveView();
    return view ? dynamic_cast<KGEN_DOC*>(view->GetDocument()) : nullptr;
}

void CHILD_FRAME::RecordActivation(const std::string& command_text) {
    if (!command_text.empty() && k_is_learning())
        AppendLearnLine(command_text, true, true);
}

void CHILD_FRAME::DrawCaption(BOOL active) {
    CRect band = GetCaptionRect();
    if (band.IsRectEmpty())
        return;
    // The caption band lies outside the client area, so a DC for the whole window is needed to
    // draw there.
    CWindowDC dc(this);
    dc.FillSolidRect(&band, active ? active_caption : inactive_caption);
    dc.SetTextColor(active ? active_caption_text : inactive_caption_text);
    dc.SetBkMode(TRANSPARENT);
    // DT_NOPREFIX keeps an ampersand in a title as a plain character instead of underlining the
    // letter after it.
    dc.DrawText(GetWindowText(), &band, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void CHILD_FRAME::SetCurrentMark(BOOL flag) {
    // The mark is first taken from all child frames, this one included, so at most one carries it
    // afterwards. Passing FALSE leaves none marked.
    for (CHILD_FRAME_LIST list(false, false, false); CHILD_FRAME* frame = list.Next();)
        frame->current_mark = 0;
    if (flag)
        current_mark = 1;
}

void CHILD_FRAME::Show(BOOL flag) {
    if (flag) {
        show_flag = 1;
        if (IsIconic() || IsZoomed())
            MDIRestore();
        ShowWindow(SW_SHOW);
        if (CView* view = GetActiveView())
            view->SetFocus();
    } else {
        // A hidden frame is also left minimized, which is why showing it again begins with a
        // restore.
        ShowWindow(SW_MINIMIZE);
        ShowWindow(SW_HIDE);
    }
}

void CHILD_FRAME::Restore() {
    if (IsIconic() || IsZoomed())
        MDIRestore();
}

BOOL CHILD_FRAME::IsShownNormal() const { return IsWindowVisible() && !IsIconic() && !IsZoomed(); }

// Window number 1 is the program; any other number counts as the preview. A frame without a
// graphic document gives an empty string, which RecordActivation ignores.
std::string CHILD_FRAME::GetActivationCommand() const {
    KGEN_DOC* document = Document();
    if (!document)
        return {};
    return document->window_number == 1 ? "view_show program" : "view_show preview";
}

// The base class is not called, so the window goes away only if the command closes it. A command
// that fails leaves the frame open.
void CHILD_FRAME::OnClose() {
    // The close box closes the document through the command language.
    try {
        call_file_close(kPerformNow);
    } catch (const std::exception& error) {
        TracePrintf("CHILD_FRAME close - %s\n", error.what());
    }
}

// Called on the frame that loses activation, with the frame that gains it. Inside a recording, the
// losing document is added to the step being recorded. Otherwise a separate step is opened,
// provided that checkpoints are enabled, the editor is not busy and the main frame is not closing.
// BeginCheckpoint is the last condition tested, so a checkpoint is opened only when the branch
// that ends it will run.
void CHILD_FRAME::HandOverActivation(CHILD_FRAME* gaining) {
    FOLIO_DOC* losing_document = dynamic_cast<FOLIO_DOC*>(GetActiveDocument());
    if (!gaining || IsRecordSuppressed())
        return;
    const std::string command = gaining->GetActivationCommand();
    // A change of window inside a command belongs to its step; any other is a step of its own,
    // so that undo brings back the window that was active.
    UNDOER* undoer = KiroModule::Get().Undoer();
    FOLIO_FRAME* frame = FOLIO_FRAME::Get();
    if (IsRecordingUndo()) {
        RecordActiveDoc(losing_document);
    } else if (undoer && losing_document && undoer->CheckpointsEnabled() && !EditorIsBusy() &&
               !(frame && frame->ClosingState() != 0) && undoer->BeginCheckpoint(false, 0)) {
        undoer->SetCommandText(command);
        RecordActiveDoc(losing_document);
        undoer->EndCheckpoint();
    }
    // The learn record gets the activation command whether or not an undo step was made.
    gaining->RecordActivation(command);
}

LRESULT CHILD_FRAME::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    const LRESULT result = CMDIChildWnd::WindowProc(message, wparam, lparam);
    // WM_MDIACTIVATE goes to both children, with the losing window in wparam and the gaining one
    // in lparam. This test picks out the losing side, so one change of window is handed over once.
    if (message == WM_MDIACTIVATE && reinterpret_cast<HWND>(wparam) == m_hWnd && reinterpret_cast<HWND>(lparam) != m_hWnd)
        HandOverActivation(dynamic_cast<CHILD_FRAME*>(CWnd::FromHandlePermanent(reinterpret_cast<HWND>(lparam))));
    // An activated frame takes part in the layouts while the layout list's flag word is 0.
    if (message == WM_MDIACTIVATE && reinterpret_cast<HWND>(lparam) == m_hWnd && LAYOUT_LIST::Get()->flag_word == 0)
        show_flag = 1;
    // A click into the frame keeps the keyboard focus on its view.
    if (message == WM_LBUTTONDOWN || (message == WM_MDIACTIVATE && reinterpret_cast<HWND>(lparam) == m_hWnd)) {
        CWnd* focus = GetFocus();
        // Focus that is already on the frame or on something inside it is left alone, so a click
        // does not pull it out of a child control.
        if (!focus || (focus != this && !IsChild(focus)))
            if (CView* view = GetActiveView())
                view->SetFocus();
    }
    return result;
}

// ---- CHILD_FRAME_LIST --------------------------------------------------------------------------

CHILD_FRAME_LIST::CHILD_FRAME_LIST(bool reversed, bool by_serial, bool visible_only) {
    FOLIO_FRAME* frame = FOLIO_FRAME::Get();
    if (frame && frame->m_hWndMDIClient) {
        for (HWND h = ::GetWindow(frame->m_hWndMDIClient, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
            // Handles without a permanent window object, or with one of another class, give null
            // and are skipped.
            auto* child = dynamic_cast<CHILD_FRAME*>(CWnd::FromHandlePermanent(h));
            if (!child || (visible_only && !child->IsWindowVisible()))
                continue;
            if (_frames.empty()) {
                _frames.push_back(child);
            } else if (!reversed) {
                if (by_serial) {
                    auto it = _frames.end();
                    while (it != _frames.begin() && (*std::prev(it))->serial >= child->serial)
                        --it;
                    _frames.insert(it, child);
                } else {
                    _frames.push_back(child);
                }
            } else if (by_serial) {
                auto it = _frames.begin();
                while (it != _frames.end() && (*it)->serial >= child->serial)
                    ++it;
                _frames.insert(it, child);
            } else {
                _frames.push_front(child);
            }
        }
    }
    _cursor = _frames.begin();
}

// Returns null at the end, and again on further calls, so it can serve as a loop condition.
CHILD_FRAME* CHILD_FRAME_LIST::Next() {
    if (_cursor == _frames.end())
        return nullptr;
    return *_cursor++;
}

// ---- CHANNEL_MANAGER ---------------------------------------------------------------------------

CHANNEL_MANAGER::CHANNEL_MANAGER() = default;
CHANNEL_MANAGER::~CHANNEL_MANAGER() = default;

// Returns the document remembered for the role, or else asks the module for it, makes sure it has
// a frame and remembers it. A channel other than a or b skips the lookup and gets the module's
// document as well.
KGEN_DOC* CHANNEL_MANAGER::GetDoc(int kind, int channel) {
    const int role = kind == kKindProgram ? 1 : 0;
    if ((channel == kChannelA || channel == kChannelB) && _slots[channel][role])
        return _slots[channel][role];
    // Only channel a is ever in use: the output board is never on.
    KiroModule& module = KiroModule::Get();
    KGEN_DOC* document = role ? module.ProgramDocument() : module.PreviewDocument();
    if (!document)
        return nullptr;
    EnsureFrame(document);
    SetCurrent(document);
    return document;
}

void CHANNEL_MANAGER::NoteActiveDocument(KGEN_DOC* document) {
    _active = document;
    if (DocRegistry* registry = GetDocTemplateList())
        registry->DocumentActivated(document, false);
}

KGEN_DOC* CHANNEL_MANAGER::GetPreviewDoc() { return GetDoc(kKindPreview, kChannelA); }
KGEN_DOC* CHANNEL_MANAGER::GetProgramDoc() { return GetDoc(kKindProgram, kChannelA); }

// The slot follows from the document's window number: 1 fills the program slot, 2 or higher the
// preview slot. Numbers of 0 or below are refused and leave the slots as they were.
KGEN_VIEW* CHANNEL_MANAGER::SetCurrent(KGEN_DOC* document) {
    if (!document || document->window_number <= 0)
        return nullptr;
    const int role = document->window_number == 1 ? 1 : 0;
    _slots[kChannelA][role] = document;
    return GetDocumentView(document);
}

// Both slots are emptied first, because GetDoc returns a filled slot without asking the module
// again.
void CHANNEL_MANAGER::Refresh() {
    _slots[kChannelA][1] = nullptr;
    _slots[kChannelA][0] = nullptr;
    GetProgramDoc();
    GetPreviewDoc();
}

void CHANNEL_MANAGER::SwapProgramAndPreview() {
    KGEN_DOC* preview = _slots[kChannelA][0];
    KGEN_DOC* program = _slots[kChannelA][1];
    if (!preview || !program)
        return;
    // The frames keep their documents and take each other's place and visibility, so that the
    // window in a role stays where it was.
    const auto frame_of = [](KGEN_DOC* document) -> CHILD_FRAME* {
        KGEN_VIEW* view = GetDocumentView(document);
        return view ? dynamic_cast<CHILD_FRAME*>(view->GetParent()) : nullptr;
    };
    CHILD_FRAME* preview_frame = frame_of(preview);
    CHILD_FRAME* program_frame = frame_of(program);
    WINDOWPLACEMENT preview_place, program_place;
    bool preview_visible = false, program_visible = false;
    const bool frames = preview_frame && program_frame && preview_frame->m_hWnd && program_frame->m_hWnd &&
                        ::GetWindowPlacement(preview_frame->m_hWnd, &preview_place) &&
                        ::GetWindowPlacement(program_frame->m_hWnd, &program_place);
    if (frames) {
        preview_visible = preview_frame->IsWindowVisible();
        program_visible = program_frame->IsWindowVisible();
    }
    FOLIO_FRAME* editor = FOLIO_FRAME::Get();
    CMDIChildWnd* active = editor ? editor->MDIGetActive() : nullptr;
    FOLIO_DOC* current = active ? dynamic_cast<FOLIO_DOC*>(active->GetActiveDocument()) : nullptr;
    // Both records are made before anything changes, so they describe the state that undo has to
    // return to.
    RecordActiveDoc(current ? current : ActiveGraphicDoc());
    RecordSwap();
    // The window numbers and the slots must change together, since SetCurrent and the activation
    // command derive the role from the number.
    std::swap(preview->window_number, program->window_number);
    std::swap(_slots[kChannelA][0], _slots[kChannelA][1]);
    if (frames) {
        const bool preview_minimised = preview_place.showCmd == SW_SHOWMINIMIZED;
        const bool program_minimised = program_place.showCmd == SW_SHOWMINIMIZED;
        // The frame that is to leave the minimized state is handled first, before the other is
        // minimized. With only the preview minimized, its frame takes the program's open place
        // first; in the opposite case the program's frame goes first.
        if (preview_minimised && !program_minimised) {
            ApplyWindowState(preview_frame, program_place, program_visible);
            ApplyWindowState(program_frame, preview_place, preview_visible);
        } else {
            ApplyWindowState(program_frame, preview_place, preview_visible);
            ApplyWindowState(preview_frame, program_place, program_visible);
        }
    }
    preview->UpdateTitle();
    program->UpdateTitle();
}

// Takes the placement by value, so setting its length does not alter the caller's copy. The window
// is hidden before the move if it will end up hidden or minimized, and an invisible one is hidden
// once more at the end because minimizing can show it. A hidden window thus always ends up
// minimized too.
void CHANNEL_MANAGER::ApplyWindowState(CWnd* window, WINDOWPLACEMENT placement, bool visible) {
    if (!window || !window->m_hWnd)
        return;
    const bool minimised = placement.showCmd == SW_SHOWMINIMIZED;
    if (!visible || minimised)
        window->ShowWindow(SW_HIDE);
    placement.length = sizeof placement;
    ::SetWindowPlacement(window->m_hWnd, &placement);
    if (!visible || minimised)
        window->ShowWindow(SW_MINIMIZE);
    if (!visible)
        window->ShowWindow(SW_HIDE);
}

void CHANNEL_MANAGER::SetOutputMode(int mode) {
    // 3 switches the output on unless it is on already.
    if (mode == 3) {
        // An output that is already on is left untouched, with no new hint and no refresh.
        if (SETTINGS::GetChannelMode() != 0)
            return;
        mode = 1;
    }
    SETTINGS::SetChannelHint(mode);
    if (mode != 0)
        GetTvBoard().Open();
    // The refresh happens while the board is open in both directions: after opening it when
    // switching on, before closing it when switching off.
    Refresh();
    if (mode == 0)
        GetTvBoard().Close();
}

namespace {

// The `channel` command's assignment of the video output, for the frame's channels.
void AssignChannelOutput(int usage) {
    if (FOLIO_FRAME* frame = FOLIO_FRAME::Get())
        frame->Channels().SetOutputMode(usage);
}

}  // namespace

void CHANNEL_MANAGER::GetDocTitle(KGEN_DOC* document, std::string* text) {
    if (!text)
        return;
    std::string name;
    if (!LoadStringRes(name, kDocTitleString))
        name = "Title";
    // Window numbers 1 and 2 use the bare name. With the fallback name, number 3 becomes Title.3.
    if (document && document->window_number > 2)
        name.append(".").append(std::to_string(document->window_number));
    *text = name;
}

// Returns the existing frame if the document has a view, and otherwise builds both. The result is
// null without a main window, when a window cannot be created, or when the view's parent is not a
// child frame.
CHILD_FRAME* CHANNEL_MANAGER::EnsureFrame(KGEN_DOC* document) {
    if (!document)
        return nullptr;
    if (KGEN_VIEW* view = GetDocumentView(document))
        return dynamic_cast<CHILD_FRAME*>(view->GetParent());
    FOLIO_FRAME* main = FOLIO_FRAME::Get();
    if (!main || !main->m_hWnd)
        return nullptr;
    auto* frame = new KGEN_FRAME;  // deletes itself with its window
    std::string title;
    GetDocTitle(document, &title);
    RECT place = main->ViewRectangle();
    if (RectEmpty(place))
        ::GetClientRect(main->m_hWndMDIClient, &place);
    if (!frame->Create(title.c_str(), WS_CHILD, place, main))
        return nullptr;
    auto* view = new KGEN_VIEW;  // deletes itself with its window
    RECT client{};
    frame->GetClientRect(&client);
    document->AddView(view);
    if (!view->Create(kViewWindowClass, "", WS_CHILD, client, frame, AFX_IDW_PANE_FIRST)) {
        document->RemoveView(view);
        frame->DestroyWindow();
        return nullptr;
    }
    view->ShowWindow(SW_SHOW);
    InstallGraphicDocumentCommands(document);
    frame->SetActiveView(view);
    // Registering the view makes the next call find it and return early. It comes before the first
    // updates, so code that runs during them already finds the document's view.
    SetDocumentView(document, view);
    view->OnInitialUpdate();
    view->OnUpdate(nullptr, 0, nullptr);
    return frame;
}

// Clears each slot that points to the document, and the active pointer too. It has to run before
// the document is deleted, as these are plain pointers; a later GetDoc then asks the module again.
void CHANNEL_MANAGER::Forget(KGEN_DOC* document) {
    for (auto& channel : _slots)
        for (auto& slot : channel)
            if (slot == document)
                slot = nullptr;
    if (_active == document)
        _active = nullptr;
}

// ---- KGEN_FRAME --------------------------------------------------------------------------------

BOOL KGEN_FRAME::PreCreateWindow(CREATESTRUCT& cs) {
    // Replaces the whole style instead of adding to it, so the frame is created without caption,
    // border or the visible flag.
    cs.style = WS_CHILD;
    return CHILD_FRAME::PreCreateWindow(cs);
}

KGEN_VIEW* KGEN_FRAME::View() const { return dynamic_cast<KGEN_VIEW*>(GetActiveView()); }

void KGEN_FRAME::OnMove(int x, int y) {
    CHILD_FRAME::OnMove(x, y);
    RecordPlacement();
}

void KGEN_FRAME::RecordPlacement() {
    if (SETTINGS* settings = SETTINGS::Current())
        settings->RecordGraphicPlacement(this, false);
}

void KGEN_FRAME::OnSize(UINT type, int cx, int cy) {
    CHILD_FRAME::OnSize(type, cx, cy);
    if (type != SIZE_RESTORED && type != SIZE_MAXIMIZED)
        return;
    // The aspect is corrected before the placement is recorded, so the settings receive the final
    // size.
    ResizeToScreenAspect();
    RecordPlacement();
}

void KGEN_FRAME::ResizeToScreenAspect() {
    // The client area keeps the screen box's aspect: the largest such rectangle that fits,
    // anchored at the top-left.
    CRect client;
    GetClientRect(&client);
    const ScreenBox& screen = GetScreenBox();
    const double aspect = (screen.right - screen.left) / screen.Height();
    if (client.Width() <= 0 || client.Height() <= 0 || aspect <= 0)
        return;
    // The full width is tried first, and the height decides if that is too tall. With an aspect of
    // 16 to 9, a client of 800 by 600 becomes 800 by 450; one of 800 by 400 would need 450, so it
    // becomes 711 by 400.
    int width = client.Width(), height = int(std::lround(width / aspect));
    if (height > client.Height()) {
        height = client.Height();
        width = int(std::lround(height * aspect));
    }
    // Resizing below sends another size message, which comes back to this method. This test ends
    // that chain once the size fits.
    if (width == client.Width() && height == client.Height())
        return;
    CRect window;
    GetWindowRect(&window);
    GetParent()->ScreenToClient(&window);
    // SetWindowPos takes the outer size, so only the surplus of the client area is subtracted and
    // any borders keep their thickness.
    SetWindowPos(nullptr, 0, 0, window.Width() - (client.Width() - width), window.Height() - (client.Height() - height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace fw::titler
