#pragma once

#include "app/uikit/small_dialogs.h"
#include "resources/dialog_ids.h"

namespace fw {

// Asks how a menu added to the movie is to be made: whether it lists the movie's chapters,
// whether playback comes back to it after each chapter, and the shortest chapter.
class AddMenuDlg : public TDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogAddMenu;
    explicit AddMenuDlg(CWnd* parent);
    BOOL OnInitDialog() override;
    bool InitializeSkin() override;
    void DoDataExchange(CDataExchange* dx) override;
    // Stores the choice as the default when asked to, and always the shortest chapter.
    void OnOK() override;
    void OnCancel() override;
    bool GetAutoReturn() const { return _auto_return != 0; }
    bool IsSceneIndex() const { return _kind == 0; }

private:
    static constexpr int kRemember = 2010;
    static constexpr int kAutoReturn = 2011;
    static constexpr int kKind = 2696;
    static constexpr int kMinimumChapter = 2695;
    int _remember = 0;
    int _auto_return = 0;
    int _kind = 0;
    int _minimum_chapter = 60;
    DialogButtons _buttons;
};

// Asks whether a new menu is taken ready-made from the menu album or made as a new menu title.
class CreateMenuDlg : public TDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogCreateMenu;
    explicit CreateMenuDlg(CWnd* parent);
    BOOL OnInitDialog() override;
    bool InitializeSkin() override;
    void DoDataExchange(CDataExchange* dx) override;
    // With "do not ask again" ticked the question is switched off for good.
    void OnOK() override;
    void OnCancel() override;
    // 0: open the menu album; anything else: a new menu title.
    int GetKind() const { return _kind; }

private:
    static constexpr int kRemember = 2010;
    static constexpr int kKind = 2648;
    int _remember = 0;
    int _kind = 0;
    DialogButtons _buttons;
};

}  // namespace fw
