/*
 * Keeps the captured files in parallel vectors and shows them through an index: list row r stands
 * for entry _order[r] of _paths, _sizes and _times. Refresh rereads the log, sorts and refills the
 * list; opening the dialog, a column click and a delete the user agreed to all end in it. OnDelete
 * finds its files through the same index, so the rows and _order have to stay as they are until
 * its loop is done.
 */
#include "app/shell/delete_captured_files_dlg.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "app/albums/tape_album.h"
#include "app/model/render/file_log.h"
#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/model/movie_commands.h"
#include "app/model/track_info.h"
#include "app/model/view_state.h"
#include "app/foundation/astring.h"
#include "app/uikit/message_box.h"
#include "platform/object/trace.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

constexpr uint32_t kButtonKey = 0xFF1400;
// This table and kColumnTitles are indexed by column, in the order of kByName, kBySize and
// kByDate; a new column needs an entry in both, a case in SortOrder and a higher loop limit in
// OnInitDialog.
constexpr int kColumnWidths[] = {144, 70, 60};
constexpr UINT kColumnTitles[] = {ids::kCapturedFileColumn, 50289, 50290};

std::string FileTitle(const std::string& path) {
    AString title(path);
    title.GetFileTitle();
    return title;
}

std::string Upper(std::string text) {
    // The unsigned char parameter matters: toupper is undefined for negative values, which bytes
    // above 127 become where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// Clears the write protection first, as the user's file manager would; a missing file stays missing.
bool DeleteFileNormal(const std::string& path) {
    struct stat info {};
    // lstat looks at the link itself, and links are left out because chmod would follow them and
    // change the target's mode. unlink then removes just the link.
    if (::lstat(path.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) ::chmod(path.c_str(), info.st_mode | S_IWUSR);
    // A file that is not there gives false as well; DeleteCompanions ignores that, while OnDelete
    // reports it.
    return ::unlink(path.c_str()) == 0;
}

// Local time as month, day and two-digit year: eight characters and the terminator, within the 16
// bytes. A time that cannot be converted leaves the column blank.
std::string FormatDate(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!::localtime_r(&t, &local)) return {};
    char text[16] = {};
    return std::strftime(text, sizeof text, "%m/%d/%y", &local) ? std::string(text) : std::string();
}

}  // namespace

DeleteCapturedFilesDlg::DeleteCapturedFilesDlg(CWnd* parent) : TDialog(kTemplate, parent) {}

void DeleteCapturedFilesDlg::DoDataExchange(CDataExchange* dx) {
    TDialog::DoDataExchange(dx);
    DDX_Control(dx, kList, _list);
    DDX_Control(dx, IDOK, _ok);
    DDX_Control(dx, kDeleteButton, _delete);
}

bool DeleteCapturedFilesDlg::InitializeSkin() {
    if (!LoadSkin(kDialogSkin)) {
        TracePrintf("TDialog::InitializeSkin - Failed to load skin\n");
        return false;
    }
    TDialog::InitializeSkin();
    const Dib* background = &GetBackgroundDib();
    // The buttons are attached between LoadSkin and FreeSkin, while _skin is loaded.
    _ok.AttachSkin(_skin, kButtonKey, 1, background, 1);
    _delete.AttachSkin(_skin, kButtonKey, 1, background, 1);
    FreeSkin();
    return true;
}

BOOL DeleteCapturedFilesDlg::OnInitDialog() {
    TDialog::OnInitDialog();
    InitializeSkin();
    for (int column = 0; column < 3; ++column) {
        AString title;
        title.LoadString(kColumnTitles[column], true);
        _list.InsertColumn(column, title, LVCFMT_LEFT, kColumnWidths[column]);
    }
    Refresh();
    return TRUE;
}

// Returns indexes and leaves the inputs alone. The sizes and times need at least as many entries
// as the paths, since one index is used for all three.
std::vector<int32_t> DeleteCapturedFilesDlg::SortOrder(const std::vector<std::string>& paths,
                                                       const std::vector<uint32_t>& sizes,
                                                       const std::vector<int64_t>& times, int column, bool ascending) {
    const int n = static_cast<int>(paths.size());
    std::vector<int32_t> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    if (n < 2) return order;
    auto before = [&](int x, int y) {
        switch (column) {
            case kByName: return Upper(FileTitle(paths[size_t(x)])) < Upper(FileTitle(paths[size_t(y)]));
            case kBySize: return sizes[size_t(x)] < sizes[size_t(y)];
            case kByDate: return times[size_t(x)] < times[size_t(y)];
            default: return false;
        }
    };
    for (int b = 0; b < n - 1; ++b) {
        for (int c = b + 1; c < n; ++c) {
            const bool c_first = before(order[size_t(c)], order[size_t(b)]);
            // Ascending swaps only when the later entry is strictly smaller; descending swaps
            // whenever it is not smaller, equal keys included. Sizes 5, 9, 5 give 0, 2, 1
            // ascending and 1, 2, 0 descending. The descending test is therefore no strict
            // ordering and could not be handed to std::sort.
            if (c_first == ascending) std::swap(order[size_t(b)], order[size_t(c)]);
        }
    }
    return order;
}

// Changes _order only. Until the list is refilled its rows still show the former order, and
// OnDelete would take a row for another file, so this belongs inside Refresh.
void DeleteCapturedFilesDlg::Sort() { _order = SortOrder(_paths, _sizes, _times, _sort_column, _ascending); }

void DeleteCapturedFilesDlg::Refresh() {
    {
        FileLog log;
        std::vector<std::string> names;
        std::vector<int64_t> sizes, times;
        log.GetCaptureFiles(names, sizes, times);
        _paths = names;
        _sizes.assign(sizes.begin(), sizes.end());
        _times = times;
    }
    Sort();
    // Without a list window the data and the order are still brought up to date.
    if (!_list.m_hWnd) return;
    _list.DeleteAllItems();
    for (size_t r = 0; r < _paths.size(); ++r) {
        const size_t e = size_t(_order[r]);
        const int row = _list.InsertItem(static_cast<int>(r), FileTitle(_paths[e]));
        if (row < 0) continue;
        AString size;
        // The number is shown as the log gives it, without scaling.
        size.Format("%d Kb", static_cast<int>(_sizes[e]));
        _list.SetItemText(row, 1, size);
        _list.SetItemText(row, 2, FormatDate(_times[e]));
    }
    UpdateData(FALSE);
}

// Another column keeps the current direction: from name descending, a click on size sorts by size
// descending, and a second click turns it ascending. The list is rebuilt, so its selection goes.
void DeleteCapturedFilesDlg::OnColumnClick(int column) {
    if (column == _sort_column)
        _ascending = !_ascending;
    else
        _sort_column = column;
    Refresh();
}

void DeleteCapturedFilesDlg::DeleteCompanions(const std::string& path) {
    // Each companion name starts from a fresh copy of the path, because the AString calls change
    // the string in place.
    AString scene(path);
    scene.GetSceneFileName();
    DeleteFileNormal(scene);
    AString scene_extension(path);
    scene_extension.ChangeExtension(AString::LoadResourceString(ids::kSceneFileExtension));
    DeleteFileNormal(scene_extension);
    AString wave(path);
    wave.ChangeExtension(AString::LoadResourceString(ids::kWaveFileExtension));
    DeleteFileNormal(wave);
}

void DeleteCapturedFilesDlg::OnDelete() {
    const int rows = _list.m_hWnd ? _list.GetItemCount() : 0;
    if (rows == 0) return;
    bool agreed = false, release_tried = false;
    for (int r = 0; r < rows && size_t(r) < _order.size(); ++r) {
        if (!(_list.GetItemState(r, LVIS_SELECTED) & LVIS_SELECTED)) continue;
        const std::string path = _paths[size_t(_order[size_t(r)])];
        const std::string title = FileTitle(path);
        // Asked for again for each file, since an earlier pass may have replaced the movie and a
        // pointer kept from before it could be stale.
        ClipList* movie = Movie::GetCurrentClipList();
        const bool in_use = movie && movie->FindClipByName(path, track::kAll) != nullptr;
        AString question;
        question.Format(AString::LoadResourceString(in_use ? ids::kDeleteCapturedInUseQuestion : ids::kDeleteCapturedQuestion)
                            .c_str(),
                        path.c_str(), title.c_str());
        // Answering No skips this file only; the other selected ones are still asked about.
        if (ShowMessageBox(question, {}, MB_YESNO | MB_ICONQUESTION, this) != IDYES) continue;
        agreed = true;
        bool deleted = DeleteFileNormal(path);
        // Releasing the media is tried once per call, at the first failure; later files that fail
        // go straight to the message.
        if (!deleted && !release_tried) {
            release_tried = true;
            // The scenes page lets go of the file it shows.
            if (TapeAlbum* album = TapeAlbum::GetTapeAlbum(); album && album->GetTapeName() == path)
                album->SetTapeName({});
            GetViewState().ReleaseMediaFiles();
            deleted = ::unlink(path.c_str()) == 0;
        }
        if (!deleted) {
            AString failure;
            failure.Format(AString::LoadResourceString(ids::kCannotDeleteFile).c_str(), path.c_str());
            ShowMessageBox(failure, {}, MB_OK, this);
            // The companions stay when the video itself could not be deleted.
            continue;
        }
        DeleteCompanions(path);
        // Only a file that is really gone takes the movie with it.
        if (in_use) {
            NewMovieCommand command;
            command.Execute(true, false);
        }
    }
    // Refilling waits until the loop is over, as it would change the rows and _order under it. It
    // also runs when a deletion failed, so the list shows what the log now reports.
    if (agreed) Refresh();
}

BOOL DeleteCapturedFilesDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (LOWORD(wparam) == kDeleteButton) {
        OnDelete();
        return TRUE;
    }
    return TDialog::OnCommand(wparam, lparam);
}

BOOL DeleteCapturedFilesDlg::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    // The code is checked before the cast to NMLISTVIEW, because other notifications carry other
    // structures behind the same header.
    if (header && header->idFrom == kList && header->code == LVN_COLUMNCLICK) {
        OnColumnClick(reinterpret_cast<const NMLISTVIEW*>(lparam)->iSubItem);
        if (result) *result = 0;
        return TRUE;
    }
    return TDialog::OnNotify(wparam, lparam, result);
}

}  // namespace fw
