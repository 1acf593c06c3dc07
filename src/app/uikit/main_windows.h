#pragma once

#include <string>

#include "platform/ui/wnd.h"

namespace fw {

class AssetManager;
class PlayerPanel;
class ToolboxPanel;

// What the albums, the views, the tools, the effects and the outputs ask of the application
// object, its main view and its frame. The shell implements it and installs it when the program is
// loaded; each question below answers as if there were no application while there is none (or,
// for the main view and the frame, while they do not exist).
class MainWindows {
public:
    virtual ~MainWindows() = default;
    virtual bool HasApplication() const = 0;
    virtual void ShowStatusMessage(const std::string& text, bool highlight, int timeout_ms) = 0;
    virtual void SetThumbnailBackground(int kind) = 0;
    virtual bool IsInitializing() const = 0;
    virtual AssetManager* GetAssetManager() = 0;
    virtual CWnd* GetMainView() = 0;
    virtual ToolboxPanel* GetToolboxPanel(bool create) = 0;
    virtual void ShowToolbox(bool open, bool animate, bool title_editor) = 0;
    virtual bool IsTitleEditorActive() = 0;
    virtual void CloseTitleEditor(bool discard) = 0;
    virtual void SelectTool(int tool) = 0;
    virtual CWnd* GetTopBar() = 0;
    virtual PlayerPanel* GetPlayer() = 0;
    virtual void SetFrameRendering(bool rendering) = 0;
    virtual void SetFrameMenusEnabled(bool enabled) = 0;
};

// Null takes it back. The object stays the caller's.
void InstallMainWindows(MainWindows* windows);

// The status line of the movie window shows `text`, highlighted or not, for `timeout_ms`
// (0: until the next text); nothing without an application.
void ShowStatusMessage(const std::string& text, bool highlight, int timeout_ms);
// The application takes a new thumbnail background and stores it in its settings; false, and
// nothing done, without an application.
bool SetApplicationThumbnailBackground(int kind);
// Whether the application is still starting up; false without one.
bool ApplicationIsInitializing();
// The application's asset manager; null without an application.
AssetManager* ApplicationAssetManager();
// The main view, the window that holds the player, the albums, the movie window and the toolbox;
// null while there is none.
CWnd* MainView();
// The main view's toolbox, made first when `create` is true; null without a main view.
ToolboxPanel* MainViewToolbox(bool create);
// The main view opens or closes the toolbox's share of its layout; nothing without a main view.
void ShowMainViewToolbox(bool open, bool animate, bool title_editor);
// The main view's title editor: whether it is open, and closing it (keeping or discarding the
// title); false and nothing without a main view.
bool MainViewTitleEditorActive();
void CloseMainViewTitleEditor(bool discard);
// The main view opens the tool of `tool`, as its tool menu does; nothing without a main view.
void SelectMainViewTool(int tool);
// The main view's top bar; null without a main view or before the bar is made.
CWnd* MainViewTopBar();
// The main view's own player; null without a main view or before its player is made.
PlayerPanel* MainViewPlayer();
// The main frame: whether a movie is being made, and whether its menus take the user's input;
// nothing without a frame.
void SetFrameRendering(bool rendering);
void SetFrameMenusEnabled(bool enabled);

// The folder of the program's help pages.
std::string HelpFolder();

}  // namespace fw
