#pragma once

#include <string>

#include "app/uikit/dib_button.h"
#include "app/uikit/skinned_dialog.h"
#include "resources/dialog_ids.h"

namespace fw {

// The OK and Cancel buttons of the small dialogs, skinned from the dialog skin's button mark over
// the shared dialog background. Without the skin the buttons keep their plain look.
class DialogButtons {
public:
    static constexpr uint32_t kButtonKey = 0xFF1400;  // RGB(0, 20, 255)
    // Skins those of the buttons IDOK and IDCANCEL that the dialog has; each keeps its place.
    void Attach(CDialog& dialog);
    DibButton& Ok() { return _ok; }
    DibButton& Cancel() { return _cancel; }

private:
    DibButton _ok, _cancel;
};

// A warning with a "do not show again" check box, laid out to its text.
class WarningDlg : public TDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogWarning;
    WarningDlg(UINT message_id, UINT detail_id, CWnd* parent);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override { EndDialog(IDCANCEL); }
    int DoNotShowAgain() const { return _do_not_show_again; }
    const std::string& Text() const { return _text; }

    DialogButtons& Buttons() { return _buttons; }

private:
    UINT _message_id, _detail_id;
    std::string _text;
    int _do_not_show_again = 0;
    DialogButtons _buttons;
};

// The warning icon's static of the two warnings below.
class IconWarningDlg : public TDialog {
public:
    IconWarningDlg(UINT template_id, CWnd* parent) : TDialog(template_id, parent) {}
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnCancel() override { EndDialog(IDCANCEL); }
    int DoNotShowAgain() const { return _do_not_show_again; }

    DialogButtons& Buttons() { return _buttons; }

protected:
    void OnDrawItem(int id, DRAWITEMSTRUCT* item) override;
    int _do_not_show_again = 0;
    DialogButtons _buttons;
};

// Memory is low: with the box checked, "Check Memory" is off for the rest of the run.
class LowMemoryWarningDlg : public IconWarningDlg {
public:
    static constexpr UINT kTemplate = ids::kDialogLowMemory;
    LowMemoryWarningDlg(UINT message_id, CWnd* parent) : IconWarningDlg(kTemplate, parent), _message_id(message_id) {}
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    UINT _message_id;
};

// MPEG-2 is slow here: with the box checked, "Warn MPEG2" becomes 0.
class Mpeg2WarningDlg : public IconWarningDlg {
public:
    static constexpr UINT kTemplate = ids::kDialogMpeg2Warning;
    explicit Mpeg2WarningDlg(CWnd* parent) : IconWarningDlg(kTemplate, parent) {}
    void OnOK() override;
};

// The screen is too small; a plain dialog. With the box checked, "Warn 640x480" becomes 0.
class ResWarningDlg : public CDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogResolutionWarning;
    explicit ResWarningDlg(CWnd* parent) : CDialog(kTemplate, parent) {}
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class DiscRecorderPort;

// Waits for a disc that can be written in the named burner: a blank or erasable disc ends it with
// IDOK, any other disc is ejected; Cancel ends it with IDCANCEL. The burner is asked once a second.
class WaitForDiscDlg : public TDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogWaitForDisc;
    static constexpr UINT kMessageControl = 2647;
    static constexpr UINT_PTR kPollTimer = 0;
    static constexpr UINT kPollMs = 1000;
    static constexpr COLORREF kCancelColour = RGB(128, 128, 128);

    WaitForDiscDlg(const std::string& recorder_name, CWnd* parent)
        : TDialog(kTemplate, parent), _recorder_name(recorder_name) {}
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override { EndDialog(IDCANCEL); }
    void OnTimer(UINT_PTR id) override;
    DialogButtons& Buttons() { return _buttons; }

protected:
    // The recorder library's one recorder object, or none.
    virtual DiscRecorderPort* Recorder();

private:
    std::string _recorder_name;
    DialogButtons _buttons;
};

// How long the pieces of a split scene are, in seconds from 1 to 1000.
class SceneDlg : public TDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogSceneLength;
    static constexpr UINT kSecondsControl = 1037;
    explicit SceneDlg(CWnd* parent) : TDialog(kTemplate, parent) {}
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override { EndDialog(IDCANCEL); }
    DialogButtons& Buttons() { return _buttons; }
    int _seconds = 5;

private:
    DialogButtons _buttons;
};

// The disc options that most users never change.
class MakeDiscAdvancedDlg : public TDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogMakeDiscAdvanced;
    explicit MakeDiscAdvancedDlg(CWnd* parent) : TDialog(kTemplate, parent) {}
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override { EndDialog(IDCANCEL); }

    void LockMeiCompatible(bool lock) { _lock_mei = lock; }
    void LockProgressive(bool lock) { _lock_progressive = lock; }
    void LockBitrateMode(bool lock) { _lock_bitrate = lock; }
    void SetBitrateMode(int index) { _bitrate_mode = index; }
    int GetBitrateMode() const { return _bitrate_mode; }
    void SetVideoFilter(int on) { _video_filter = on; }
    int GetVideoFilter() const { return _video_filter; }
    void SetDraftMode(int on) { _draft = on; }
    int GetDraftMode() const { return _draft; }
    void SetAlwaysReencode(int on) { _reencode = on; }
    int GetAlwaysReencode() const { return _reencode; }
    void SetMeiCompatible(int on) { _mei = on; }
    int GetMeiCompatible() const { return _mei; }
    void SetProgressive(int on) { _progressive = on; }
    int GetProgressive() const { return _progressive; }

    DialogButtons& Buttons() { return _buttons; }

private:
    DialogButtons _buttons;
    bool _lock_mei = false, _lock_progressive = false, _lock_bitrate = false;
    int _bitrate_mode = 0, _video_filter = 0, _draft = 0, _reencode = 0, _mei = 0, _progressive = 0;
};

// How the program looks for updates; OK and Cancel both read the choice.
class SoftwareUpdateDlg : public TDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogSoftwareUpdate;
    explicit SoftwareUpdateDlg(CWnd* parent) : TDialog(kTemplate, parent) {}
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;
    int GetChoice() const { return _choice; }
    DialogButtons& Buttons() { return _buttons; }

private:
    int _choice = 0;
    DialogButtons _buttons;
};

}  // namespace fw
