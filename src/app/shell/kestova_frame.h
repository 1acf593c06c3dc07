#pragma once

#include <array>
#include <memory>
#include <string>

#include "app/foundation/memory_monitor.h"
#include "platform/ui/docview.h"
#include "platform/ui/menu.h"

namespace fw {

class BackgroundWnd;

// The program's main window: the single-document frame around the main view. It builds the menu
// bar from numbered strings, sizes itself for the screen and remembers its placement, filters
// keys before the menus and accelerators see them, keeps the window title, answers the memory
// monitor and starts the program's shut-down when it is closed. One per process.
class KestovaFrame : public CFrameWnd, public MemoryMessageTarget {
public:
    // The popups of the bar as built, in their order.
    enum Popup { kFile, kEdit, kView, kCapture, kMovie, kMake, kTitle, kToolbox, kSetup, kDeveloper, kHelp, kPopupCount };
    static constexpr UINT kOutOfMemory = 3083, kLowMemory = 3084;
    // Activation of one of the titler control's own top-level windows: wParam the state in its low
    // word and the minimised flag in its high word, lParam two window handles (the one activated,
    // the other one).
    static constexpr UINT kTitlerActivation = 3023;
    static constexpr UINT kBackgroundWindowId = 10019;

    KestovaFrame();
    ~KestovaFrame() override;

    static KestovaFrame* Get();

    BOOL LoadFrame(UINT id, DWORD style = WS_OVERLAPPEDWINDOW, CWnd* parent = nullptr) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    // The title: the product's name, then " - " and the movie's title, with " *" while it is
    // modified. Set only when it differs.
    void OnUpdateFrameTitle(BOOL add_to_title) override;

    // Builds and installs the menu bar (the main view calls it once).
    void BuildMenuBar();
    CMenu& MenuBar() { return _menu_bar; }
    // The shut-down sequence that ends the program's loop.
    void Shutdown();
    int SetMenusEnabled(int flag) { return _menus_enabled = flag; }
    // Set while the make-movie panel renders a file or joins its segments.
    void SetRendering(bool rendering) { _rendering = rendering; }
    bool IsRendering() const { return _rendering; }
    void SuspendMedia(bool resume);
    void NotifyMoved(int x, int y);
    // The size the user may drag the frame to at most; -1 before the initial layout.
    SIZE MaximumTrackSize() const { return {_max_track_width, _max_track_height}; }
    // Runs the layout the first paint would run, when it has not run yet.
    void EnsureInitialLayout();
    // The black backdrop behind the maximised frame, while there is one.
    BackgroundWnd* GetBackgroundWindow() const { return _background.get(); }

    // Whether a screen of that size is one of the four that the skins are drawn for.
    static bool IsStandardScreenSize(int width, int height);

    // The memory monitor's messages; Post is safe from any thread.
    void Send(uint32_t message, uint64_t wparam, int64_t lparam) override;
    void Post(uint32_t message, uint64_t wparam, int64_t lparam) override;

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnClose() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnSetFocus(CWnd* old) override;
    void OnInitMenuPopup(CMenu* popup, UINT index, BOOL system) override;

private:
    void InitialLayout();
    void ShowMaximized();
    void RestorePlacement();
    LRESULT OnOutOfMemory();
    LRESULT OnLowMemory(WPARAM show_warning);
    void OnWindowPosChanging(WINDOWPOS* pos);
    void OnActivateApp(bool active);
    LRESULT OnTitlerActivation(WPARAM state, LPARAM windows);
    LRESULT OnDeviceChange(WPARAM event, LPARAM data);

    CMenu _menu_bar;
    std::array<std::unique_ptr<CMenu>, 17> _popups;
    size_t _popup_count = 0;
    int _max_track_width = -1, _max_track_height = -1;
    int _maximized_layout = 0;
    int _menus_enabled = 1;
    bool _rendering = false;
    int _first_paint_done = 0;
    int _layout_done = 0;
    int _last_show_state = 9999;
    std::unique_ptr<BackgroundWnd> _background;
};

}  // namespace fw
