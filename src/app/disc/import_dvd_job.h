#pragma once

// The import of the DVD import dialog: the titles the user ticked are checked against the
// destination (the file size its disk takes, its free space), queued on the title importer and
// copied under the progress dialog. An import that cannot start, or a title that could not be
// copied, is told as a failure, never as done.

#include <cstdint>
#include <string>
#include <vector>

#include "app/uikit/progress_dialog.h"

class CWnd;

namespace fw {

class DvdTitleImport;

class ImportDvdJob : public ProgressDlgCallback {
public:
    ImportDvdJob(DvdTitleImport* importer, CWnd* parent) : _importer(importer), _parent(parent) {}

    // A path that is not an existing folder is reduced to its folder.
    void SetDestination(const std::string& path);
    const std::string& GetDestination() const { return _destination; }
    void SetBaseName(const std::string& name) { _base_name = name; }
    const std::string& GetBaseName() const { return _base_name; }

    // The message for a title that cannot be opened (empty when it opened).
    static std::string OpenErrorText(uint32_t result, int title);
    // A title below the largest file the destination's disk takes; else its message is shown.
    bool CheckTitleFits(int title);
    // The queued titles fit in the destination's free space; else its message is shown.
    bool CheckFreeSpace();
    // Sets the importer's output and queues the ticked titles (by their numbers, in list order)
    // that open and fit; -1 when one does not fit (nothing is queued then).
    int QueueTitles(const std::vector<int>& ticked);

    void Run(ProgressDlg* dialog) override;
    void Cancel(ProgressDlg* dialog) override;

protected:
    void SetImporter(DvdTitleImport* importer) { _importer = importer; }
    void SetParentWindow(CWnd* parent) { _parent = parent; }
    DvdTitleImport* Importer() const { return _importer; }

private:
    DvdTitleImport* _importer;
    CWnd* _parent;
    std::string _destination;
    std::string _base_name;
};

}  // namespace fw
