/*
 * Passes a job's progress reports to whichever ProgressKit is installed in one shared atomic
 * pointer, and drops them when there is no kit or no dialog.
 */
#include "app/foundation/progress_job.h"

#include <atomic>

namespace fw {

namespace {
std::atomic<ProgressKit*> g_kit{nullptr};

ProgressKit* KitFor(ProgressDlg* dialog) { return dialog ? g_kit.load() : nullptr; }
}  // namespace

// Replacing or clearing the kit does not wait for calls already running on other threads, so the
// caller keeps the old object alive until those have returned.
void SetProgressKit(ProgressKit* kit) { g_kit = kit; }

void SetJobRange(ProgressDlg* dialog, int low, int high) {
    if (ProgressKit* kit = KitFor(dialog)) kit->SetRange(dialog, low, high);
}

void SetJobProgress(ProgressDlg* dialog, int position) {
    if (ProgressKit* kit = KitFor(dialog)) kit->SetProgress(dialog, position);
}

void SetJobStep(ProgressDlg* dialog, int step) {
    if (ProgressKit* kit = KitFor(dialog)) kit->SetStep(dialog, step);
}

void SetJobCaption(ProgressDlg* dialog, const std::string& caption) {
    if (ProgressKit* kit = KitFor(dialog)) kit->SetCaption(dialog, caption);
}

void SetJobText(ProgressDlg* dialog, const std::string& text) {
    if (ProgressKit* kit = KitFor(dialog)) kit->SetText(dialog, text);
}

void ReportJobDone(ProgressDlg* dialog, bool failed) {
    if (ProgressKit* kit = KitFor(dialog)) kit->ReportDone(dialog, failed);
}

std::optional<bool> RunJobOverMainWindow(const std::string& caption, const std::string& text, ProgressDlgCallback* job) {
    // Loaded once, so the pointer tested is the pointer called.
    ProgressKit* kit = g_kit.load();
    return kit ? kit->RunOverMainWindow(caption, text, job) : std::nullopt;
}

}  // namespace fw
