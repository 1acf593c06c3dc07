#pragma once

#include <atomic>
#include <string>

#include "app/foundation/progress_job.h"
#include "app/uikit/skinned_dialog.h"
#include "app/uikit/small_dialogs.h"
#include "platform/system/thread.h"
#include "resources/dialog_ids.h"

namespace fw {

// A job run under the dialog (foundation/progress_job.h) reports through the dialog's kit, which
// posts this to the dialog when the job is done: 0 success, non-zero failure.
inline constexpr UINT MSG_PROGRESS_DONE = 3033;

// The modal dialog that runs a job on a worker named "ProgressDlg" and shows its progress. It
// closes with IDOK when the job reports success; after a failure it shows the text the job gave it
// (in the caption or the dialog's text) in a message box of its own, over the dialog it keeps
// disabled, and closes with IDCANCEL once the box is answered. Cancel while the job runs asks the
// job to stop and waits for it.
class ProgressDlg : public TDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogProgress;
    static constexpr UINT kTextControl = 1033;
    static constexpr UINT kBarControl = 1032;
    static constexpr UINT_PTR kTopTimer = 3498;

    ProgressDlg(const std::string& caption, const std::string& text, ProgressDlgCallback* job, CWnd* parent);
    ProgressDlg(UINT template_id, ProgressDlgCallback* job, CWnd* parent);
    ~ProgressDlg() override;

    // From any thread.
    void SetProgress(int position);
    void SetRange(int low, int high);
    void SetStep(int step);
    bool GetFailed() const { return _failed; }
    // Off: a failure ends the dialog as a cancel with no box of its own.
    void SetTellsFailure(bool tell) { _tells_failure = tell; }
    DialogButtons& Buttons() { return _buttons; }

    BOOL OnInitDialog() override;
    bool InitializeSkin() override { return TDialog::InitializeSkin(); }
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override { Stop(); }
    void OnCancel() override { Stop(); }
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

protected:
    void OnTimer(UINT_PTR id) override;

private:
    void Stop();

    std::string _caption, _text;
    ProgressDlgCallback* _job;
    bool _started = false;
    std::atomic<bool> _failed{false};
    bool _job_done = false;
    bool _tells_failure = true;
    DialogButtons _buttons;
    Thread _worker;
};

}  // namespace fw
