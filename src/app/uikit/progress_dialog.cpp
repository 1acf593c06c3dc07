#include "app/uikit/progress_dialog.h"

#include "app/uikit/message_box.h"
#include "platform/ui/app.h"
#include "platform/object/module.h"
#include "platform/ui/controls.h"

namespace fw {

ProgressDlg::ProgressDlg(const std::string& caption, const std::string& text, ProgressDlgCallback* job, CWnd* parent)
    : TDialog(kTemplate, parent), _caption(caption), _text(text), _job(job) {}

ProgressDlg::ProgressDlg(UINT template_id, ProgressDlgCallback* job, CWnd* parent)
    : TDialog(template_id, parent), _job(job) {}

ProgressDlg::~ProgressDlg() {
    // The job was told to stop when the dialog closed; it must not outlive its dialog.
    _worker.Join();
}

BOOL ProgressDlg::OnInitDialog() {
    TDialog::OnInitDialog();
    _buttons.Attach(*this);
    if (!_caption.empty()) SetWindowText(_caption);
    if (!_text.empty()) SetDlgItemText(kTextControl, _text);
    SetTimer(kTopTimer, 200);
    return TRUE;
}

void ProgressDlg::DoDataExchange(CDataExchange* dx) {
    TDialog::DoDataExchange(dx);
    if (_started || !_job) return;
    _started = true;
    _failed = false;
    _worker.Start("ProgressDlg", [this](Thread&) -> DWORD {
        const bool com = CoInitialize(nullptr) == S_OK;
        _job->Run(this);
        if (com) CoUninitialize();
        return 0;
    });
}

void ProgressDlg::SetProgress(int position) { SendDlgItemMessage(kBarControl, PBM_SETPOS, static_cast<WPARAM>(position), 0); }
void ProgressDlg::SetRange(int low, int high) {
    SendDlgItemMessage(kBarControl, PBM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
}
void ProgressDlg::SetStep(int step) { SendDlgItemMessage(kBarControl, PBM_SETSTEP, static_cast<WPARAM>(step), 0); }

void ProgressDlg::OnTimer(UINT_PTR id) {
    if (id != kTopTimer) return TDialog::OnTimer(id);
    KillTimer(kTopTimer);
    // A dialog that waits for a box it owns stays below it.
    if (IsWindowEnabled()) BringWindowToTop();
}

LRESULT ProgressDlg::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == MSG_PROGRESS_DONE) {
        // The job ends once; a second report changes nothing.
        if (_job_done) return 0;
        _failed = wparam != 0;
        _job_done = true;
        if (!_failed) {
            EndDialog(IDOK);
            return 0;
        }
        // A failure is told in a box of its own over the dialog, with the text the job gave it, in the
        // caption or else in the dialog's text: a caption alone goes unseen where no frame is drawn.
        // The box belongs to the dialog, which it keeps disabled below it; closing the box closes the
        // dialog as a cancel, as the dialog's own Cancel would, so the user answers once.
        std::string text = GetWindowText();
        if (text == _caption) text = GetDlgItemText(kTextControl);
        if (_tells_failure && text != _text) ShowMessageBox(text, _caption, MB_OK | MB_ICONERROR, this);
        EndDialog(IDCANCEL);
        return 0;
    }
    return TDialog::WindowProc(message, wparam, lparam);
}

void ProgressDlg::Stop() {
    if (_failed) {
        EndDialog(IDCANCEL);
        return;
    }
    if (_job && !_job_done) _job->Cancel(this);
}

namespace {

// What the window-free jobs tell the dialog they run under.
class DialogProgressKit final : public ProgressKit {
public:
    void SetRange(ProgressDlg* dialog, int low, int high) override { dialog->SetRange(low, high); }
    void SetProgress(ProgressDlg* dialog, int position) override { dialog->SetProgress(position); }
    void SetStep(ProgressDlg* dialog, int step) override { dialog->SetStep(step); }
    void SetCaption(ProgressDlg* dialog, const std::string& caption) override { dialog->SetWindowText(caption); }
    void SetText(ProgressDlg* dialog, const std::string& text) override {
        dialog->SetDlgItemText(ProgressDlg::kTextControl, text);
    }
    void ReportDone(ProgressDlg* dialog, bool failed) override { dialog->PostMessage(MSG_PROGRESS_DONE, failed ? 1 : 0, 0); }
    std::optional<bool> RunOverMainWindow(const std::string& caption, const std::string& text,
                                          ProgressDlgCallback* job) override {
        CWnd* main = AfxGetMainWnd();
        if (main == nullptr || !main->IsWindowVisible())
            return std::nullopt;
        ProgressDlg dialog(caption, text, job, main);
        dialog.DoModal();
        return dialog.GetFailed();
    }
};

DialogProgressKit g_progress_kit;
[[maybe_unused]] const bool kProgressKitInstalled = (SetProgressKit(&g_progress_kit), true);

}  // namespace

}  // namespace fw
