#pragma once

#include "app/uikit/skinned_dialog.h"
#include "platform/ui/controls.h"
#include "resources/dialog_ids.h"

namespace fw {

// The small dialog that shows the progress of a switch to another skin while the windows lay
// themselves out again. It starts the switch from its first idle moment and closes itself.
class SkinChangeDlg : public TDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogSkinChange;
    static constexpr UINT_PTR kStartTimer = 3038;
    static constexpr int kProgressControl = 1032;

    SkinChangeDlg(int skin_number, CWnd* parent);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool InitializeSkin() override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // Shows a step of the switch at once.
    void SetProgress(int position);
    bool Started() const { return _started; }

private:
    int _skin_number;
    UINT_PTR _timer = 0;
    bool _started = false;
    CProgressCtrl _progress;
};

// What a switch to another skin asks of the windows above the kit: the library panel and the
// make-movie window lay themselves out again in the new skin. The program installs them when it is
// loaded; without them only the kit's own windows take the new skin.
class SkinSwitchWindows {
public:
    virtual ~SkinSwitchWindows() = default;
    virtual void ReskinLibraryPanel() = 0;
    virtual void ReskinMovieMaker() = 0;
};

// Null takes them back. The object stays the caller's.
void InstallSkinSwitchWindows(SkinSwitchWindows* windows);

}  // namespace fw
