#pragma once

#include "platform/ui/dialog.h"
#include "resources/dialog_ids.h"

namespace fw {

// The start-up warning that the display shows only 256 colours. OK with the box ticked stops the
// warning for good.
class ColorWarningDlg : public CDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogColourWarning;
    static constexpr int kDontShowAgain = 2010;

    explicit ColorWarningDlg(CWnd* parent) : CDialog(kTemplate, parent) {}
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

    int _dont_show_again = 0;
};

// The start-up warning that the display driver does not suit the program. OK with the box ticked
// stops the warning for good. It offers no diagnostics program: none belongs to this system.
class DirectXWarningDlg : public CDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogDisplayWarning;
    static constexpr int kDontShowAgain = 2010, kDiagnosticsButton = 2172;

    explicit DirectXWarningDlg(CWnd* parent) : CDialog(kTemplate, parent) {}
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

    int _dont_show_again = 0;
};

}  // namespace fw
