#pragma once

#include <cstdint>

#include "app/uikit/dib_button.h"
#include "app/uikit/skinned_dialog.h"
#include "resources/command_ids.h"
#include "resources/dialog_ids.h"
#include "resources/skin_ids.h"

namespace fw {

// A mode button of the top bar: a toggle whose pictures are stretched to fit its translated
// caption.
class TopBarButton : public DibButton {
public:
    bool SetUp(Skin& skin, CFont* font);
    CFont* CaptionFont() const { return _font; }

private:
    bool LoadImages(Skin& skin);
    void RenderCaption();
    std::string Caption() const;

    CFont* _font = nullptr;
};

// The strip across the top of the main window: the three mode buttons, help, undo, redo and the
// logo, laid out anew from its skins for each language and font.
class TopBar : public SkinnedDlg {
public:
    static constexpr UINT kTemplate = ids::kDialogTopBar;
    static constexpr uint32_t kClientSkin = ids::kSkinClient, kBarSkin = ids::kSkinTopBar;
    static constexpr int kCaptureButton = 1047, kEditButton = 1048, kMakeMovieButton = 1049, kHelpButton = 1050,
                         kUndoButton = 1051, kRedoButton = 1052, kHotSpot = 1053;
    // The main view's mode commands, and the undo and redo commands.
    static constexpr UINT kCaptureModeCommand = ids::kCommandCaptureMode,
                          kEditModeCommand = ids::kCommandEditMode,
                          kMakeMovieModeCommand = ids::kCommandMakeMovieMode;
    static constexpr UINT kUndoCommand = ids::kCommandUndo, kRedoCommand = ids::kCommandRedo;

    explicit TopBar(CWnd* parent = nullptr);
    ~TopBar() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool InitializeSkin() override;
    void UpdateModeButtons(int mode);
    void UpdateUndoRedo();

    TopBarButton& ModeButton(int index) { return _mode[index]; }
    DibButton& HelpButton() { return _help; }
    DibButton& UndoButton() { return _undo; }
    DibButton& RedoButton() { return _redo; }
    const Dib& Background() const { return _background; }
    // The logo's left edge in the bar, and whether it still overlaps the mode buttons.
    int LogoLeft() const { return _logo_left; }
    bool LogoOverlaps() const { return _logo_overlaps; }

    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    // Help, and undo and redo with the step they would take; any other button the text of its id.
    std::string ToolTipText(HWND control);

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    void Layout();
    bool SetUpModeButtons(CFont* font);

    TopBarButton _mode[3];
    DibButton _help, _undo, _redo;
    CButton _hot_spot;
    Dib _background;
    int _left_end_width = 0, _logo_width = 0, _mode_end_width = 0, _undo_lead_in_width = 0;
    int _logo_left = 0;
    bool _logo_overlaps = false;
};

// The main view's top bar; null while there is none.
TopBar* GetTopBar();

}  // namespace fw
