/*
 * Ties the editor's cursor objects to the system cursor and runs the status line. A cursor enters
 * a shared list when first loaded, which lets the bare handle the system reports be traced back to
 * its object and hot spot. Status text goes through one buffer, whose start is handed to an
 * installed sink. Hiding is counted, so each HideCursor needs a matching ShowCursor.
 */
#include "titler/ui/kit/cursors.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/text/resource_library.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resource.h"
#include "titler/klang/host_commands.h"

namespace fw::titler {
namespace {

// Never destroyed: cursors that other statics own go at exit, and may go after this list would.
std::vector<MOUSE_CURSOR*>& Loaded() {
    static auto* loaded = new std::vector<MOUSE_CURSOR*>;
    return *loaded;
}
MOUSE_CURSOR* g_last_applied = nullptr;

std::string g_status;
bool g_auto_clear = false;
std::string g_last_shown;
void (*g_sink)(const std::string&) = nullptr;

// The editor's own pointers, asked before the program's, whose numbers may be the same.
const std::shared_ptr<const ResourceLibrary>& PointerLibrary() {
    static const std::shared_ptr<const ResourceLibrary> library =
        ResourceLibrary::Open(resources::LibraryPath(kPointerLibrary));
    return library;
}

void ShowBuffer() {
    // Showing cancels the auto-clear mark, so SetAutoClear has to come after the text it applies
    // to.
    g_auto_clear = false;
    const std::string shown = g_status.substr(0, kStatusShown);
    g_last_shown = shown;
    if (g_sink) g_sink(shown);
}

}  // namespace

MOUSE_CURSOR::~MOUSE_CURSOR() {
    // The list and the last-applied shortcut both hold plain pointers; leaving either would let
    // Current read a destroyed object.
    auto& loaded = Loaded();
    loaded.erase(std::remove(loaded.begin(), loaded.end(), this), loaded.end());
    if (g_last_applied == this) g_last_applied = nullptr;
}

void MOUSE_CURSOR::Load() {
    if (_loaded) return;
    const char* name = _name.empty() ? MAKEINTRESOURCE(WORD(_id)) : _name.c_str();
    _handle = LoadCursorFrom(PointerLibrary(), name);
    // Only numbered cursors fall back to the system's; a named one that is not found keeps a null
    // handle.
    if (!_handle && _name.empty()) _handle = LoadCursor(nullptr, name);
    // Set even after a failed lookup, so the search is not repeated and the object enters the list
    // once.
    _loaded = true;
    Loaded().push_back(this);
    int w = 0, h = 0;
    POINT hot{0, 0};
    if (_handle && GetIconPixels(reinterpret_cast<HICON>(_handle), &w, &h, nullptr, &hot)) _hot_spot = hot;
}

void MOUSE_CURSOR::Apply() {
    if (g_last_applied == this && _loaded && ::GetCursor() == _handle) return;
    if (!_loaded) Load();
    g_last_applied = this;
    SetCursor(_handle);
}

MOUSE_CURSOR* MOUSE_CURSOR::Current() {
    const HCURSOR current = ::GetCursor();
    if (!current) return nullptr;
    // Checked first so that, when two objects share a handle, the one applied last wins.
    if (g_last_applied && g_last_applied->_handle == current) return g_last_applied;
    for (MOUSE_CURSOR* cursor : Loaded())
        if (cursor->_handle == current) {
            g_last_applied = cursor;
            return cursor;
        }
    return nullptr;
}

MOUSE_CURSOR* CurrentCursor() { return MOUSE_CURSOR::Current(); }

RECT CursorScreenRect() {
    POINT pointer{0, 0};
    GetCursorPos(&pointer);
    const int w = GetSystemMetrics(SM_CXCURSOR), h = GetSystemMetrics(SM_CYCURSOR);
    if (MOUSE_CURSOR* cursor = CurrentCursor()) {
        const POINT hot = cursor->HotSpot();
        // Pointer at 100,100 with hot spot 5,3 and a 32 by 32 cursor gives 95,97 to 127,129.
        return RECT{pointer.x - hot.x, pointer.y - hot.y, pointer.x - hot.x + w, pointer.y - hot.y + h};
    }
    return RECT{pointer.x - w, pointer.y - h, pointer.x + w, pointer.y + h};
}

// The display count: the pointer shows while it is 0 or more.
int g_display_count = 0;
HCURSOR g_hidden_cursor = nullptr;

void HideCursor() {
    // Only the step from 0 to -1 hides. Two hides reach -2, so the first show gives -1 and changes
    // nothing, and the second gives 0 and restores the saved cursor.
    if (g_display_count-- == 0) g_hidden_cursor = SetCursor(nullptr);
}

void ShowCursor() {
    if (++g_display_count == 0) SetCursor(g_hidden_cursor);
}
HCURSOR LoadSystemCursor(const char* name) { return LoadCursor(nullptr, name); }

namespace {
bool (*g_busy_query)() = nullptr;
}  // namespace

void STATUS_BAR::SetDocumentsBusyQuery(bool (*query)()) { g_busy_query = query; }

void STATUS_BAR::OnUpdateCmdUI(CCmdTarget* target, BOOL disable_if_no_handler) {
    if (_forced || !g_busy_query || !g_busy_query()) CStatusBar::OnUpdateCmdUI(target, disable_if_no_handler);
}

void STATUS_BAR::UpdateNow(CCmdTarget* frame) {
    // Lets this one update past the busy test in OnUpdateCmdUI.
    _forced = true;
    OnUpdateCmdUI(frame, TRUE);
    _forced = false;
}

void ShowStatus(const char* format, ...) {
    char text[kStatusBufferSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format ? format : "", arguments);
    va_end(arguments);
    ShowStatusText(text);
}

void ShowStatusText(const std::string& text) {
    g_status = text.substr(0, kStatusBufferSize - 1);
    ShowBuffer();
}

void ClearStatus() {
    // An empty buffer is not shown again, which spares the sink a needless call.
    if (g_status.empty()) return;
    g_status.clear();
    ShowBuffer();
}

void ClearStatusIfAuto() {
    if (g_auto_clear) ClearStatus();
}

void SetAutoClear() { g_auto_clear = true; }
const std::string& StatusBuffer() { return g_status; }
void SetStatusTextSink(void (*sink)(const std::string& text)) { g_sink = sink; }
const std::string& LastStatusShown() { return g_last_shown; }

void Beep(int frequency, int length_ms) { khost::beep(frequency, length_ms); }

void ShowLastSystemError() {
    const int code = errno;
    MessageBox(nullptr, code ? std::strerror(code) : "", "", MB_OK);
}

}  // namespace fw::titler
