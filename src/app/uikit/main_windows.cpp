#include "app/uikit/main_windows.h"

#include <atomic>

#include "platform/system/paths.h"
#include "platform/text/resource_library.h"

namespace fw {

namespace {

std::atomic<MainWindows*> g_windows{nullptr};

// The installed windows while there is an application, else null.
MainWindows* Application() {
    MainWindows* windows = g_windows.load();
    return windows && windows->HasApplication() ? windows : nullptr;
}

}  // namespace

void InstallMainWindows(MainWindows* windows) { g_windows.store(windows); }

void ShowStatusMessage(const std::string& text, bool highlight, int timeout_ms) {
    if (MainWindows* windows = Application()) windows->ShowStatusMessage(text, highlight, timeout_ms);
}

bool SetApplicationThumbnailBackground(int kind) {
    MainWindows* windows = Application();
    if (!windows) return false;
    windows->SetThumbnailBackground(kind);
    return true;
}

bool ApplicationIsInitializing() {
    MainWindows* windows = Application();
    return windows && windows->IsInitializing();
}

AssetManager* ApplicationAssetManager() {
    MainWindows* windows = Application();
    return windows ? windows->GetAssetManager() : nullptr;
}

CWnd* MainView() {
    MainWindows* windows = Application();
    return windows ? windows->GetMainView() : nullptr;
}

ToolboxPanel* MainViewToolbox(bool create) {
    MainWindows* windows = Application();
    return windows && windows->GetMainView() ? windows->GetToolboxPanel(create) : nullptr;
}

void ShowMainViewToolbox(bool open, bool animate, bool title_editor) {
    MainWindows* windows = Application();
    if (windows && windows->GetMainView()) windows->ShowToolbox(open, animate, title_editor);
}

bool MainViewTitleEditorActive() {
    MainWindows* windows = Application();
    return windows && windows->GetMainView() && windows->IsTitleEditorActive();
}

void CloseMainViewTitleEditor(bool discard) {
    MainWindows* windows = Application();
    if (windows && windows->GetMainView()) windows->CloseTitleEditor(discard);
}

void SelectMainViewTool(int tool) {
    MainWindows* windows = Application();
    if (windows && windows->GetMainView()) windows->SelectTool(tool);
}

CWnd* MainViewTopBar() {
    MainWindows* windows = Application();
    return windows && windows->GetMainView() ? windows->GetTopBar() : nullptr;
}

PlayerPanel* MainViewPlayer() {
    MainWindows* windows = Application();
    return windows && windows->GetMainView() ? windows->GetPlayer() : nullptr;
}

void SetFrameRendering(bool rendering) {
    if (MainWindows* windows = g_windows.load()) windows->SetFrameRendering(rendering);
}

void SetFrameMenusEnabled(bool enabled) {
    if (MainWindows* windows = g_windows.load()) windows->SetFrameMenusEnabled(enabled);
}

std::string HelpFolder() { return JoinPath(resources::Folder(), "help"); }

}  // namespace fw
