#pragma once

// The folder browser with a caller's hand in it: a window of its own with the question's title,
// a tree of the file system's folders, OK and Cancel. The caller hears when the window is ready
// and each time the selection moves, and may select a folder, hide the window's own controls or
// hook the window to lay out controls of its own over it.

#include <functional>
#include <optional>
#include <string>

#include "platform/ui/wnd.h"

// Events the browser reports to its caller.
constexpr UINT BFFM_INITIALIZED = 1;  // the window exists; param 0
constexpr UINT BFFM_SELCHANGED = 2;   // param: the selected folder's path (const char*), for the call
// Sent to the browser window: selects the folder whose path (const char*) lParam holds; wParam TRUE.
constexpr UINT BFFM_SETSELECTION = WM_USER + 102;
// Only folders of the file system can be chosen (the only kind this browser shows).
constexpr UINT BIF_RETURNONLYFSDIRS = 0x1;

// The control ids of the browser window's own controls.
constexpr int kFolderBrowserTitle = 14146;
constexpr int kFolderBrowserTree = 14145;

struct BROWSEINFO {
    HWND hwndOwner = nullptr;
    std::string lpszTitle;  // the question, over the tree
    UINT ulFlags = BIF_RETURNONLYFSDIRS;
    // Told of BFFM_INITIALIZED and BFFM_SELCHANGED; its result is not used.
    std::function<int(HWND window, UINT event, LPARAM param)> lpfn;
};

// Runs the browser modally over its owner: the chosen folder, or nothing when cancelled (Cancel,
// Escape or WM_CLOSE).
std::optional<std::string> SHBrowseForFolder(const BROWSEINFO& info);
