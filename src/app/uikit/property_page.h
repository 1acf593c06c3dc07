#pragma once

#include <string>

#include "app/uikit/skinned_dialog.h"
#include "platform/ui/dialog.h"

namespace fw {

// A page of the program's option sheets: the dialog background without border strips, texts
// translated by the page's template id, and the sheet's buttons given the program's texts.
class TPropertyPage : public CPropertyPage {
public:
    static constexpr UINT kOkText = 50357, kCancelText = 50227, kHelpText = 50358;

    explicit TPropertyPage(UINT template_id);
    ~TPropertyPage() override;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    virtual LRESULT OnWizardNext();
    void DoDataExchange(CDataExchange*) override {}

    void SetControlInt(int control_id, int value);
    void ShowControlText(int control_id, const char* text);
    void ShowControlString(int control_id, UINT string_id);
    // Puts `window` 26 pixels left of the reference's right edge and 2 below its bottom.
    void PlaceBelowRight(int reference_id, CWnd* window);

    bool LeftByNext() const { return _left_by_next; }
    bool Initialised() const { return _initialised; }

private:
    bool _left_by_next = false;
    bool _initialised = false;
    int _counter = 100;
    TDialogBgdHook _background_hook;
    UINT _template;
};

}  // namespace fw
