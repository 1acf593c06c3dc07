#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/uikit/dib_button.h"
#include "app/uikit/skinned_dialog.h"
#include "platform/ui/controls.h"
#include "resources/dialog_ids.h"

namespace fw {

// Lists the video files that capture has written, with name, size and date, sorts them by any of
// the three columns, and deletes the selected ones with the files capture writes beside them. A
// file that the open movie uses is deleted only when the user agrees, and the movie is then
// replaced by a new empty one. Modal, UI thread only.
class DeleteCapturedFilesDlg : public TDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogDeleteCapturedFiles, kList = 1988, kDeleteButton = 1976;
    static constexpr int kByName = 0, kBySize = 1, kByDate = 2;

    explicit DeleteCapturedFilesDlg(CWnd* parent = nullptr);

    void DoDataExchange(CDataExchange* dx) override;
    bool InitializeSkin() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    // The skinned base ignores both; here OK and Escape close the dialog.
    void OnOK() override { CDialog::OnOK(); }
    void OnCancel() override { EndDialog(IDCANCEL); }

    void Refresh();
    void Sort();
    void OnColumnClick(int column);
    void OnDelete();

    // The display order of entries with these keys: an exchange sort over the indexes, as the list
    // has always sorted (equal keys swap on every comparison in the descending direction).
    static std::vector<int32_t> SortOrder(const std::vector<std::string>& paths, const std::vector<uint32_t>& sizes,
                                          const std::vector<int64_t>& times, int column, bool ascending);
    // Deletes the scene file and the two other files capture writes beside `path`, ignoring failures.
    static void DeleteCompanions(const std::string& path);

    const std::vector<int32_t>& Order() const { return _order; }
    int GetSortColumn() const { return _sort_column; }
    bool IsAscending() const { return _ascending; }

private:
    CListCtrl _list;
    DibButton _ok, _delete;
    std::vector<std::string> _paths;
    std::vector<uint32_t> _sizes;
    std::vector<int64_t> _times;
    std::vector<int32_t> _order;
    int _sort_column = kByName;
    bool _ascending = true;
};

}  // namespace fw
