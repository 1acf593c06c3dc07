#pragma once

// The editor's mouse cursors, loaded once and made current; the current cursor and the screen
// area it covers; the status-line buffer; and three small handlers of the title language.

#include <cstdint>
#include <string>

#include "platform/ui/statusbar.h"
#include "platform/ui/wnd.h"

namespace fw::titler {

// The library of the editor's pointers.
inline constexpr const char* kPointerLibrary = "KiroBmp";

class MOUSE_CURSOR {
public:
    explicit MOUSE_CURSOR(UINT id) : _id(id) {}
    explicit MOUSE_CURSOR(std::string name) : _name(std::move(name)) {}
    // A cursor that goes leaves the list of loaded cursors.
    ~MOUSE_CURSOR();
    MOUSE_CURSOR(const MOUSE_CURSOR&) = delete;
    MOUSE_CURSOR& operator=(const MOUSE_CURSOR&) = delete;

    // From the resource chain, else the system cursor of that id; once. Appended to the list of
    // loaded cursors.
    void Load();
    // Makes this the system cursor (loading it when needed); nothing when it is current already.
    void Apply();

    HCURSOR Handle() const { return _handle; }
    bool IsLoaded() const { return _loaded; }
    POINT HotSpot() const { return _hot_spot; }

    // The loaded cursor that is current now, or null.
    static MOUSE_CURSOR* Current();

private:
    UINT _id = 0;
    std::string _name;
    HCURSOR _handle = nullptr;
    bool _loaded = false;
    POINT _hot_spot{0, 0};
};

MOUSE_CURSOR* CurrentCursor();
// The screen area the cursor covers: the hot spot's, for a known cursor; twice the cursor size
// around the pointer for an unknown one.
RECT CursorScreenRect();
void HideCursor();
void ShowCursor();
HCURSOR LoadSystemCursor(const char* name);

// The editor frame's status bar: the frame's idle update reaches the panes only while no open
// document reports itself busy, unless the update is forced.
class STATUS_BAR : public CStatusBar {
public:
    void OnUpdateCmdUI(CCmdTarget* target, BOOL disable_if_no_handler) override;
    // Updates the panes for the editor frame at once, disabling panes that have no handler.
    void UpdateNow(CCmdTarget* frame);
    // Whether any open document is busy now; false unless a document kind says otherwise.
    static void SetDocumentsBusyQuery(bool (*query)());

    bool _forced = false;
};

// The status line: a buffer of at most 2047 characters, of which the first 80 go to the editor
// frame's status text when shown.
inline constexpr size_t kStatusBufferSize = 2048;
inline constexpr size_t kStatusShown = 80;
void ShowStatus(const char* format, ...);
void ShowStatusText(const std::string& text);
void ClearStatus();
void ClearStatusIfAuto();
void SetAutoClear();
const std::string& StatusBuffer();
// Where shown text goes: the editor frame sets it; the default keeps the last text only.
void SetStatusTextSink(void (*sink)(const std::string& text));
const std::string& LastStatusShown();

// The title language's `beep`: sounds the beeper (frequency in hertz, length in ms).
void Beep(int frequency, int length_ms);
// The system's message for the last error in a message box.
void ShowLastSystemError();

}  // namespace fw::titler
