#pragma once

#include <string>

#include "app/uikit/dib_button.h"
#include "app/uikit/skinned_dialog.h"
#include "platform/ui/controls.h"
#include "resources/dialog_ids.h"

namespace fw {

// Asks for the title of a disc the program has not seen before. OK closes it only with a title;
// Cancel leaves the disc unnamed. Modal, UI thread.
class CdTitleDlg : public TDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogCdTitle, kTitleEdit = 1013, kPrompt = 2019;

    explicit CdTitleDlg(CWnd* parent = nullptr);

    bool InitializeSkin() override;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override { EndDialog(IDCANCEL); }

    const std::string& GetTitle() const { return _title; }

private:
    DibButton _ok, _cancel;
    std::string _title;
};

}  // namespace fw
