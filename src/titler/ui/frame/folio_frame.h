#pragma once

// The title editor's main frame. The control creates it once and keeps it as a child of its own
// window, sized to fill it; the host never sees it as a window of its own. It holds the graphic
// documents' child frames, the client window with the accept and cancel buttons, and the
// editor's panels; it owns the editor's idle processing (a private message that runs the idle
// routine in time slices on the user-interface thread), routes the editor's commands, and relays
// accept, cancel, close and activation to the host window.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/mdi.h"
#include "platform/ui/toolbar.h"
#include "resources/command_ids.h"
#include "titler/ui/frame/editor_windows.h"

namespace fw::titler {

class KGEN_DOC;
class KGEN_VIEW;
class KiroCtrl;
class CHILD_FRAME;
class KiroFontPopup;
class KiroLibrary;
class JustifyBar;
class ModeToolBar;
class ObjectToolBar;
class PhotoshopDoc;
class TextToolBar;
class TOOLBARS;

// Private messages of the frame.
inline constexpr UINT FM_PLAY_STEP = 0x240A;
inline constexpr UINT FM_IDLE = 0x240C;
inline constexpr UINT FM_PING = 0x2420;
inline constexpr UINT FM_ACTIVATE_CONTROL = 0x2424;
inline constexpr UINT FM_UPDATE_COMMAND_UI = 0x0BCE;
inline constexpr UINT FM_HOST_ACTIVATE = 0x0BCF;
// The continuation timer of a timed idle run and the longest run.
inline constexpr UINT_PTR kIdleTimer = 0x240C;
inline constexpr int kIdleRunMs = 100;
// The window classes the control module registers.
inline constexpr const char* kFrameWindowClass = "KiroXMainClass";
inline constexpr const char* kHiddenWindowClass = "KiroHiddenClass";
// Commands the host receives from the editor.
enum : UINT {
    kHostAccept = ids::kCommandCloseTitleEditorKeep,
    kHostCancel = ids::kCommandCloseTitleEditorDrop,
    kHostIdle = ids::kCommandRefreshStates
};
// The reference window's command id.
inline constexpr UINT kReferenceWindowId = 3104;

// Channels: a (0), b (1); 2 stands for either in lookups. Kinds: program -6, preview -5.
enum : int { kChannelA = 0, kChannelB = 1, kChannelEither = 2 };
enum : int { kKindPreview = -5, kKindProgram = -6 };

// Keeps, per channel, the current program and preview document, and makes them on demand.
class CHANNEL_MANAGER : public CCmdTarget {
public:
    CHANNEL_MANAGER();
    ~CHANNEL_MANAGER() override;

    // The document of that role and channel, found or made; none while the editor quits.
    KGEN_DOC* GetDoc(int kind, int channel);
    KGEN_DOC* GetPreviewDoc();
    KGEN_DOC* GetProgramDoc();
    // Makes the document current in its role and channel; its view.
    KGEN_VIEW* SetCurrent(KGEN_DOC* document);
    // Re-establishes the channel-a pair and closes channel b's documents.
    void Refresh();
    // Exchanges the roles of the current program and preview documents of the channel.
    void SwapProgramAndPreview();
    void SetOutputMode(int mode);
    // String 1613, and "." with the number when it must be shown.
    void GetDocTitle(KGEN_DOC* document, std::string* text);
    // The view made the document active.
    void NoteActiveDocument(KGEN_DOC* document);
    KGEN_DOC* ActiveDocument() const { return _active; }
    // The document's child frame and view, made when the document has none yet.
    CHILD_FRAME* EnsureFrame(KGEN_DOC* document);
    // Forgets a document that closes.
    void Forget(KGEN_DOC* document);
    // Whether keyboard input and view commands are locked out; nothing in this system locks them.
    bool IsInputLocked() const { return false; }

    // The video output board and the network connection of other installations do not exist
    // here: the board mode is 0 (none), the switch-off test is true, and nothing is echoed.
    static int GetBoardMode() { return 0; }
    static bool SettingsSwitchOff() { return GetBoardMode() == 0; }
    static bool IsEchoingCommands() { return false; }
    static bool BlocksScreenSaver() { return false; }
    static void EchoStatement(const std::string&, int) {}
    static void EchoCommand(const std::string&, int) {}

    // Gives a frame a saved placement and visibility. A frame to be hidden or shown minimised is
    // hidden while it moves, minimised, and hidden again when it is to stay hidden.
    static void ApplyWindowState(CWnd* window, WINDOWPLACEMENT placement, bool visible);

private:
    KGEN_DOC* _slots[2][2] = {{nullptr, nullptr}, {nullptr, nullptr}};  // [channel][0 preview, 1 program]
    KGEN_DOC* _active = nullptr;
};

// The editor's channel manager, or none before the editor frame exists.
CHANNEL_MANAGER* GetChannelManager();

class FOLIO_FRAME : public CMDIFrameWnd {
public:
    FOLIO_FRAME();
    ~FOLIO_FRAME() override;

    static FOLIO_FRAME* Get();
    KiroCtrl* GetControl() const { return _control; }
    // Remembers the control and makes the frame a child of the control's window; none makes the
    // frame a top-level window again.
    void AttachToControl(KiroCtrl* control, CWnd* control_window);
    // Readies the editor; with force the skins and panels are set up again.
    BOOL Setup(BOOL force);
    // Asks for an idle run; 0 when the frame has no window.
    BOOL RequestIdle();
    void PostPlayStep();
    void IdleThenPlayStep();
    void LayoutPanels();
    void BeginClose();
    void FinishClose();
    int ClosingState() const { return _closing_state; }
    void SetClosingState(int state) { _closing_state = state; }
    // Parks the frame in a hidden window while the control has no area; 1 when done, 0 when a
    // nested call was refused.
    int Park(BOOL on);
    bool IsParked() const { return _parked != 0; }
    void SetReferenceCaption(const std::string& text);
    // Activates the open find/replace box, or opens one (find-only when asked) owned by the
    // current title's view.
    void ShowFindReplace(BOOL find_only);
    // The box closed: it is forgotten.
    void ClearFindReplace() { _find_replace = nullptr; }
    CWnd* FindReplace() const { return _find_replace; }
    // Tool tips and fly-by prompts on or off on the frame's bars and the child frames' bars.
    void SetToolTips(BOOL on);
    // Records in `state` whether tool tips are on and keeps which bars are shown.
    void SaveToolbarState(TOOLBARS* state);
    // The frame's own tool bars: the view-mode bar, the undo, style and font bars and the
    // justification bar (ids 0xE804 to 0xE807 and 0xE809), those that exist.
    std::vector<CToolBar*> Bars() const;
    CToolBar* Bar(UINT id) const;
    ModeToolBar* ModeBar() const { return _bars.mode; }
    JustifyBar* GetJustifyBar() const { return _bars.justify; }
    void ShowBar(UINT id, BOOL show);
    // Where the bars stand: the row the skin gives them.
    const RECT& BarRow() const { return _bar_row; }
    // The editor's panels: the album library beside the view and the text and object bars.
    KiroLibrary* Library() const { return _library; }
    TextToolBar* TextBar() const { return _text_bar; }
    ObjectToolBar* ObjectBar() const { return _object_bar; }
    // The font popup, made at the popup rectangle on the first call.
    KiroFontPopup* GetFontPopup();

    CHANNEL_MANAGER& Channels() { return _channels; }
    FOLIO_CLIENT& Client() { return _client; }
    // The view's place: the skin's, grown by what the frame has beyond the skin's size.
    RECT ViewRectangle() const;
    // Lays the panels out for the frame's present size.
    void GrowToClient();
    // How much wider and taller than the skin the frame's client area is (never below zero), and
    // how much of that the view takes, keeping its shape.
    POINT Growth() const { return _grow; }
    POINT ViewGrowth() const { return _view_grow; }
    const RECT& PopupRectangle() const { return _popup_rectangle; }
    bool IsSetUp() const { return _set_up != 0; }
    // The current graphic document of either channel.
    KGEN_DOC* CurrentGraphicDoc();
    // The host window the control named, or none.
    HWND HostWindow() const;
    // Editor undo is available: an undoer with checkpoints while the frame is not closing.
    bool UndoAvailable() const;
    // The editor's undo of its last step (the K command `undo`).
    void PerformUndo();

    // Idle bookkeeping, for those who check the slicing.
    bool IdlePending() const { return _idle_pending != 0; }
    int IdleResumeCount() const { return _idle_resume; }
    std::uint32_t IdleGeneration() const { return _idle_generation; }
    bool IdleTimerArmed() const { return _idle_timer != 0; }
    // The application's idle routine: one pass; 0 when no work is left. Tests may replace it.
    std::function<int(int pass)> idle_routine;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    INT_PTR OnToolHitTest(CPoint, TOOLINFO*) const override { return -1; }

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    BOOL OnCreateClient(CREATESTRUCT* cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnMove(int x, int y) override;
    void OnClose() override;
    void OnTimer(UINT_PTR id) override;

private:
    void OnIdleMessage(WPARAM pass, LPARAM generation);
    int DefaultIdleRoutine(int pass);
    void CreateReferenceWindow();
    void OnUndo();
    void OnRedo();
    // The panels' part of the frame (made in OnCreate, readied by Setup, placed by LayoutPanels,
    // kept in line when the editor is idle, and their commands).
    BOOL CreatePanels();
    void SetupPanels();
    void ShowPanels();
    void UpdatePanels(int pass);
    int PanelIdle();
    BOOL OnPanelCommand(UINT id);
    void DestroyLibraryAndPopup();
    void DestroyPanels();
    // The frame's own tool bars (made in OnCreate, placed in the skin's row, updated at idle).
    BOOL CreateBars();
    void ReadBarRow(PhotoshopDoc* skin);
    void PlaceBars();
    void UpdateBars();
    void DestroyBars();
    void SaveBarState(const std::string& section);
    void LoadBarState();
    bool OpenBarMenu(const MSG* msg);
    BOOL OnBarCommand(UINT id);
    BOOL OnBarUpdate(UINT id, CCmdUI* ui);
    void OpenJustifyPopup(UINT id);
    // A switch of the keyboard layout keeps the new layout in the current font.
    void OnInputLanguage(LPARAM layout);

    CWnd _reference_window;
    RECT _view_rectangle{0, 0, 0, 0};
    RECT _popup_rectangle{0, 0, 0, 0};
    int _idle_pending = 0;
    int _idle_resume = 0;
    std::uint32_t _idle_generation = 0;
    UINT_PTR _idle_timer = 0;
    int _closing_state = 0;
    int _set_up = 0;
    FOLIO_CLIENT _client;
    CWnd* _hidden_host = nullptr;
    int _parked = 0;
    KiroCtrl* _control = nullptr;
    CWnd* _find_replace = nullptr;
    KiroLibrary* _library = nullptr;
    TextToolBar* _text_bar = nullptr;
    ObjectToolBar* _object_bar = nullptr;
    struct FrameBars {
        ModeToolBar* mode = nullptr;
        CToolBar* undo = nullptr;
        CToolBar* style = nullptr;
        CToolBar* font = nullptr;
        JustifyBar* justify = nullptr;
    } _bars;
    RECT _bar_row{0, 0, 0, 0};
    // The skin's size and its album column; the growth now applied to the panels.
    SIZE _skin_size{0, 0};
    RECT _column{0, 0, 0, 0};
    POINT _grow{0, 0}, _view_grow{0, 0};
    CHANNEL_MANAGER _channels;
};

CWnd* GetFolioFrameWnd();

class FONT;
// The command line that keeps a new keyboard layout (lParam of the switch) in the font: `font_edit`
// with the layout's name, or empty when the font has that layout already.
std::string InputLanguageCommand(const FONT* font, LPARAM layout);

// The editor application's busy test: true while keyboard input and view commands must be
// ignored, that is while the channels lock input. Tests may replace the query; none restores it.
bool EditorIsBusy();
void SetEditorBusyQuery(std::function<bool()> query);

// The common child frame of the editor's documents: it keeps the focus on its view, turns its
// activation into an undoable, recordable `view_show` and its close box into `file_close`.
class CHILD_FRAME : public CMDIChildWnd {
public:
    CHILD_FRAME();
    ~CHILD_FRAME() override;

    virtual void RecordActivation(const std::string& command_text);
    virtual BOOL IsFixedSize() const { return (GetStyle() & WS_THICKFRAME) == 0; }
    virtual CWnd* GetControlBar() { return nullptr; }
    void DrawCaption(BOOL active) override;
    virtual void SetCurrentMark(BOOL flag);
    void Show(BOOL flag);
    void Restore();
    BOOL IsShownNormal() const;
    std::string GetActivationCommand() const;
    KGEN_DOC* Document() const;
    // The serial number of the frame made or placed next.
    static std::int32_t NextSerial();

    std::string activation_text;
    COLORREF active_caption = 0, active_caption_text = 0, inactive_caption = 0, inactive_caption_text = 0;
    std::int32_t serial = 0;
    int show_flag = 0;
    int current_mark = 0;

    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

protected:
    void OnClose() override;

private:
    // This frame loses activation to `gaining`: unless activation recording is suppressed, an
    // undo step takes note of this frame's document and the macro learns the new activation.
    void HandOverActivation(CHILD_FRAME* gaining);
};

// Lists child frames in z-order or creation order.
class CHILD_FRAME_LIST {
public:
    CHILD_FRAME_LIST(bool reversed = false, bool by_serial = false, bool visible_only = true);
    CHILD_FRAME* Next();
    std::size_t Count() const { return _frames.size(); }

private:
    std::list<CHILD_FRAME*> _frames;
    std::list<CHILD_FRAME*>::iterator _cursor;
};

// The graphic document's child frame: it keeps its client area at the video frame's aspect.
class KGEN_FRAME : public CHILD_FRAME {
public:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    KGEN_VIEW* View() const;

protected:
    void OnSize(UINT type, int cx, int cy) override;
    void OnMove(int x, int y) override;

private:
    void ResizeToScreenAspect();
    // Keeps the window's placement in the settings (which keep none while the editor is embedded).
    void RecordPlacement();
};

}  // namespace fw::titler
