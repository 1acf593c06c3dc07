#pragma once

// The make-movie window of the main view: a bar of output-kind buttons and one output panel per
// kind, of which exactly one, the current panel, is shown and active. Each panel is made the first
// time its kind is chosen and kept until the window goes.

#include <array>
#include <memory>
#include <string>

#include "app/uikit/dib_button.h"
#include "app/uikit/x_static.h"
#include "app/uikit/skinned_window.h"
#include "resources/command_ids.h"

namespace fw {

class Conformer;
class MovieMakerWnd;

// The output kinds: the settings' "Conformer" of "Make movie" and the panels' kinds.
enum OutputKind : int {
    kOutputAvi = 2,
    kOutputMpeg = 3,
    kOutputTape = 4,
    kOutputWindowsMedia = 5,
    kOutputRealMedia = 6,
    kOutputShare = 7,
    kOutputDisc = 8,
};

class MovieMakerBar : public SkinnedWnd {
public:
    static constexpr UINT kWindowId = 10027;
    static constexpr int kButtons = 6;
    static constexpr UINT kCommands[kButtons] = {1995, 1996, 1997, 1998, 1999, 2640};

    explicit MovieMakerBar(MovieMakerWnd& owner) : _owner(owner) {}

    // The output kind of a button index; 0 outside the bar.
    static int TypeOfButton(int index);
    // The caption of a button, empty (the button hidden) for web sharing in Japanese.
    static std::string GetButtonText(int index);
    // The tool tip of a kind's button; empty for none.
    static std::string GetToolTipText(int kind);

    bool InitializeSkin() override;
    void UpdateButtons();
    // A kind button was pressed: switches the output kind as one undoable step.
    void OnKindButton(int index);
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    // A button's tip names the kind it makes.
    std::string ToolTipText(HWND control) override;
    bool IsButtonChecked(int index) const { return _buttons[static_cast<size_t>(index)].IsChecked(); }

private:
    MovieMakerWnd& _owner;
    std::array<DibButton, kButtons> _buttons;
};

class MovieMakerWnd : public SkinnedWnd {
public:
    static constexpr UINT kWindowId = 10035;
    static constexpr UINT kCreateCommand = ids::kCommandStartMaking;
    static constexpr UINT kAbortCommand = ids::kCommandStopMaking;
    static constexpr UINT kListVideoCompressors = ids::kCommandListVideoCompressors;
    static constexpr UINT kListAudioCompressors = ids::kCommandListAudioCompressors;

    MovieMakerWnd();
    ~MovieMakerWnd() override;

    bool InitializeSkin() override;
    void Show(bool show);
    void SelectConformer(int kind);
    Conformer* GetConformer() const { return _current; }
    int GetKind() const { return _kind; }
    MovieMakerBar* GetBar(bool create);

    // The panel of a kind, made (and its window created under this one) when asked; null for a
    // kind this program has no panel for.
    Conformer* GetPanel(int kind, bool create);
    // What the window says in place of a panel for a kind that has none, or empty.
    static std::string MissingPanelText(int kind);
    const std::string& ShownNotice() const { return _notice_text; }

    // The installed compressors of the system's two categories, one line each.
    static std::string ListCompressors(bool video);
    void OnListVideoCompressors();
    void OnListAudioCompressors();

private:
    static bool IsJapanese();
    template <class Panel>
    Conformer* MakePanel(std::unique_ptr<Conformer>& slot, bool create);
    void ShowNotice(const std::string& text);

    std::unique_ptr<MovieMakerBar> _bar;
    int _kind = kOutputAvi;
    Conformer* _current = nullptr;
    std::unique_ptr<Conformer> _avi, _mpeg, _realmedia, _windowmedia, _share, _disc, _tape;
    POINT _bar_origin{0, 0};
    POINT _panel_origin{0, 0};
    XStatic _notice;  // in the panel's place for a kind without one
    std::string _notice_text;
};

// The panel of tape and device output lives with the devices it plays to; the program installs
// the function that makes it, with its window under `parent` at x, y. Null takes it back.
using TapePanelMaker = std::unique_ptr<Conformer> (*)(CWnd* parent, int x, int y);
void SetTapePanelMaker(TapePanelMaker maker);

// The main view's make-movie window; made on demand when asked.
MovieMakerWnd* GetMovieMakerWnd(bool create);
// The window's current panel, null without one.
Conformer* GetCurrentConformer(bool create);
// The program's window (or a test) installs the window that answers these; null takes it back.
void SetMovieMakerWnd(MovieMakerWnd* window);

}  // namespace fw
