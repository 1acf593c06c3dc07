#pragma once

#include <string>

#include "app/uikit/dib_button.h"
#include "app/uikit/skinned_dialog.h"
#include "platform/ui/controls.h"
#include "resources/dialog_ids.h"

namespace fw {

// Asked twice a second while a message box is open: true lets the box close by itself with IDOK.
class MessageBoxCloseCondition {
public:
    virtual ~MessageBoxCloseCondition() = default;
    virtual bool ShouldClose() = 0;
};

// The program's skinned message box: the system's button and icon flags, sized to its text.
class TMessageBox : public TDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogMessageBox;
    static constexpr int kMessageId = 1114, kIconId = 1115;
    static constexpr UINT_PTR kConditionTimer = 1;

    TMessageBox(const std::string& text, const std::string& caption, UINT flags, CWnd* parent,
                MessageBoxCloseCondition* close_condition);

    BOOL OnInitDialog() override;
    bool InitializeSkin() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    void OnDrawItem(int id, DRAWITEMSTRUCT* item) override;
    void OnTimer(UINT_PTR id) override;
    void DoDataExchange(CDataExchange* dx) override;

protected:
    CStatic _message;
    CStatic _icon;
    DibButton _yes, _ok, _no, _cancel;
    UINT _icon_kind;
    std::string _caption;
    UINT _button_kind;
    std::string _text;
    MessageBoxCloseCondition* _close_condition;
    UINT_PTR _timer = 0;

private:
    void LayOut();
    void PlaceButtons();
};

// A message box with OK and Help: its Yes and No buttons, relabelled. Help answers IDNO.
class TroubleBox : public TMessageBox {
public:
    TroubleBox(const std::string& text, const std::string& caption, CWnd* parent);
    BOOL OnInitDialog() override;
};

// Shows a message box modally and answers the button: IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7. An
// empty caption shows the product's name.
int ShowMessageBox(const std::string& text, const std::string& caption, UINT flags, CWnd* parent = nullptr,
                   MessageBoxCloseCondition* close_condition = nullptr);
int ShowMessageBoxById(UINT string_id, UINT flags, CWnd* parent = nullptr,
                       MessageBoxCloseCondition* close_condition = nullptr);
// The box that is open now, null when none.
HWND GetOpenMessageBox();
// A trouble box; Help (IDNO) opens the help at the topic. It leaves the splash screen and the
// main window alone.
int ShowTroubleBox(const std::string& text, const std::string& caption, UINT help_topic_id, CWnd* parent = nullptr);
int ShowTroubleBoxById(UINT string_id, UINT help_topic_id, CWnd* parent = nullptr);
// Closes the box that is open, if any, as if Escape were pressed.
void CloseOpenMessageBox();

}  // namespace fw
