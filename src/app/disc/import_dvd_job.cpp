/*
 * Takes the titles ticked in the import dialog from check to finished copy. The destination and
 * base name must be set before QueueTitles, which passes them to the importer, test-opens each
 * title and queues those that pass. CheckFreeSpace then weighs the importer's total, so it only
 * says something useful after queueing. Run starts the copy and reports the outcome to the
 * progress dialog, while Cancel passes the request on to the same importer.
 */
#include "app/disc/import_dvd_job.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/disc/disk_space.h"
#include "app/disc/dvd_title_import.h"
#include "app/foundation/astring.h"
#include "app/uikit/message_box.h"
#include "platform/object/stream.h"
#include "platform/ui/dialog.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

std::string Text(unsigned id) {
    return AString::LoadResourceString(id);
}

// The string resource itself is the printf format, so it must hold exactly one int conversion;
// results over 511 characters are cut.
std::string Formatted(unsigned id, int value) {
    char text[512];
    std::snprintf(text, sizeof text, Text(id).c_str(), value);
    return text;
}

}  // namespace

void ImportDvdJob::SetDestination(const std::string& path) {
    // With an error code passed in, a path that cannot be examined counts as no folder instead of
    // throwing. "/movies/a.mpg" becomes "/movies".
    std::error_code error;
    _destination = std::filesystem::is_directory(path, error)
                       ? path
                       : std::filesystem::path(path).parent_path().string();
}

std::string ImportDvdJob::OpenErrorText(uint32_t result, int title) {
    if (result == 0)
        return {};
    if (result == 0x81001001)
        return Text(ids::kImportDvdOpenFailed) + Formatted(ids::kImportDvdProtected, title);
    if (result == kDvdReadTestFailed)
        return Text(ids::kImportDvdOpenFailed) + Formatted(ids::kImportDvdUnreadable, title);
    return Text(ids::kImportDvdOpenFailed);
}

bool ImportDvdJob::CheckTitleFits(int title) {
    const uint64_t size = _importer ? _importer->GetTitleSize(title) : 0;
    // Widened before the shift, since 4 GB is 4 << 30 = 4294967296, one more than 32 bits hold. A
    // title of exactly that size is refused.
    const uint64_t largest = uint64_t(DiskSpace(_destination).GetMaxFileSizeGB()) << 30;
    if (size < largest)
        return true;
    ShowMessageBox(Text(ids::kImportDvdTooLarge), std::string(), MB_ICONEXCLAMATION, _parent);
    return false;
}

bool ImportDvdJob::CheckFreeSpace() {
    const uint64_t total = _importer ? _importer->GetTotalSize() : 0;
    // Compared in whole kilobytes, rounded down: 5000000 bytes count as 4882 KB.
    if (total < (uint64_t{1} << 42) && total / 1024 <= DiskSpace(_destination).GetFreeKB())
        return true;
    ShowMessageBox(Text(ids::kImportDvdNoSpace), std::string(), MB_ICONEXCLAMATION, _parent);
    return false;
}

int ImportDvdJob::QueueTitles(const std::vector<int>& ticked) {
    if (!_importer)
        return 0;
    std::string folder = _destination;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    _importer->SetOutput(folder, _base_name + "_Title", true);
    // Collected first and queued only after the loop, so the early return of -1 leaves the
    // importer's queue as it was.
    std::vector<int> fitting;
    for (int title : ticked) {
        IStream* stream = nullptr;
        const uint32_t result = _importer->GetTitleStream(title, &stream);
        // The stream is opened only as a test; the reference it came with is given back at once.
        if (stream)
            stream->Release();
        // Success without a stream is turned into a read failure, because OpenErrorText has no
        // text for 0. Such a title is skipped and the rest go on.
        if (result != 0 || !stream) {
            ShowMessageBox(OpenErrorText(result ? result : kDvdReadTestFailed, title), std::string(),
                           MB_ICONEXCLAMATION, _parent);
            continue;
        }
        if (!CheckTitleFits(title))
            return -1;
        fitting.push_back(title);
    }
    // A title queued by an earlier try that ran out of space is not queued twice.
    const std::vector<int>& queued = _importer->GetTitles();
    for (int title : fitting) {
        if (std::find(queued.begin(), queued.end(), title) == queued.end())
            _importer->AddTitle(title);
    }
    // Counts titles already in the queue too, so a retry does not come back as 0.
    return int(fitting.size());
}

void ImportDvdJob::Run(ProgressDlg* dialog) {
    dialog->SetRange(0, 100);
    dialog->SetProgress(0);
    bool failed = false;
    std::string text;
    if (!_importer || !_importer->StartCopy()) {
        // Nothing was copied: that is no success.
        failed = true;
        text = Text(ids::kImportDvdNotStarted);
    } else {
        _importer->WaitWithProgress(dialog);
        const auto failures = _importer->GetFailures();
        if (!failures.empty()) {
            failed = true;
            text = Formatted(ids::kImportDvdFailed, int(failures.size()));
        }
    }
    if (failed)
        dialog->SetDlgItemText(ProgressDlg::kTextControl, text);
    // Posted last and on both paths, after the failure text is in place: 1 tells of a failure, 0
    // of none.
    dialog->PostMessage(MSG_PROGRESS_DONE, failed ? 1 : 0, 0);
}

void ImportDvdJob::Cancel(ProgressDlg*) {
    if (_importer)
        _importer->Cancel();
}

}  // namespace fw
