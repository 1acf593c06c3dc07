#pragma once

#include <optional>
#include <string>

namespace fw {

class ProgressDlg;

// A long job run under the progress dialog: Run on the dialog's worker thread, Cancel from the
// dialog when the user asks to stop. A job always ends by reporting to the dialog that it is done
// (a failure after setting the dialog's caption or text to its error text), also after a cancel
// request.
class ProgressDlgCallback {
public:
    virtual ~ProgressDlgCallback() = default;
    virtual void Run(ProgressDlg* dialog) = 0;
    virtual void Cancel(ProgressDlg*) {}
};

// What a job tells the progress dialog it runs under, from any thread, and the dialog run over the
// main window. The window kit installs it when the program's code is loaded; while none is
// installed, as in a program with no windows, no dialog runs and a job's reports go nowhere.
class ProgressKit {
public:
    virtual ~ProgressKit() = default;
    virtual void SetRange(ProgressDlg* dialog, int low, int high) = 0;
    virtual void SetProgress(ProgressDlg* dialog, int position) = 0;
    virtual void SetStep(ProgressDlg* dialog, int step) = 0;
    virtual void SetCaption(ProgressDlg* dialog, const std::string& caption) = 0;
    virtual void SetText(ProgressDlg* dialog, const std::string& text) = 0;
    // The job is done: the dialog closes, as a failure when `failed`.
    virtual void ReportDone(ProgressDlg* dialog, bool failed) = 0;
    // Runs `job` under a modal progress dialog with the caption and text over the main window, when
    // the main window is shown, and answers whether the dialog ended as a failure; none while no
    // main window is shown, and the caller runs the job itself.
    virtual std::optional<bool> RunOverMainWindow(const std::string& caption, const std::string& text,
                                                  ProgressDlgCallback* job) = 0;
};

// The window kit installs its progress dialog; null takes it back. The object stays the caller's.
void SetProgressKit(ProgressKit* kit);

// The kit's answers; each does nothing for a null dialog.
void SetJobRange(ProgressDlg* dialog, int low, int high);
void SetJobProgress(ProgressDlg* dialog, int position);
void SetJobStep(ProgressDlg* dialog, int step);
void SetJobCaption(ProgressDlg* dialog, const std::string& caption);
void SetJobText(ProgressDlg* dialog, const std::string& text);
void ReportJobDone(ProgressDlg* dialog, bool failed);
std::optional<bool> RunJobOverMainWindow(const std::string& caption, const std::string& text, ProgressDlgCallback* job);

}  // namespace fw
