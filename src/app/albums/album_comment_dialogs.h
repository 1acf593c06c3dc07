#pragma once

#include <string>

#include "app/albums/comment_accelerators.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/skinned_dialog.h"
#include "app/uikit/small_dialogs.h"
#include "resources/dialog_ids.h"

class CFrameWnd;

namespace fw {

// The words to look for in the comments of the scenes and two options: any word suffices (else
// all must match), and the scenes that do not match are wanted. Both options make one mode, 0 to 3.
class AlbumCommentFindDlg : public TDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogCommentFind;
    static constexpr int kTextControl = 2320;
    static constexpr int kNegateControl = 2296;
    static constexpr int kFirstChoice = 2297;

    explicit AlbumCommentFindDlg(CWnd* parent);

    // Sets both options from a mode before the dialog shows.
    void SetMode(int mode);
    int GetMode() const { return _mode; }
    const std::string& GetSearchText() const { return _search_text; }
    // Any word suffices (modes 1 and 3); the scenes that do not match are wanted (modes 2 and 3).
    static bool AnyWord(int mode) { return mode == 1 || mode == 3; }
    static bool Negate(int mode) { return mode == 2 || mode == 3; }
    // The scenes album's find command: the dialog with the mode of the last search of this run;
    // on OK the search runs as an album command. False when the user cancelled.
    static bool RunSearch(CWnd* parent);
    // The mode of the last search of this run, 1 before the first.
    static int GetRememberedMode();

    BOOL OnInitDialog() override;
    bool InitializeSkin() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override { EndDialog(IDCANCEL); }

private:
    std::string _search_text;
    int _check_option = 0;
    int _choice = 1;
    DialogButtons _buttons;
    int _mode = 1;
};

// Binds keys and texts to the 25 scene-comment commands. OK installs the keys on the main window
// and keeps them in their file; Cancel changes nothing.
class AlbumCommentAccelDlg : public TDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogCommentKeys;
    static constexpr int kCommandList = 2324;
    static constexpr int kEntryList = 2325;
    static constexpr int kHotKey = 2326;
    static constexpr int kTextEdit = 2327;
    static constexpr int kAssignButton = 2328;
    static constexpr int kRemoveButton = 2329;
    static constexpr int kRows = 2330;

    // `frame` owns the accelerators (the main window when null); `path` is the keys' file (its
    // usual place when empty).
    explicit AlbumCommentAccelDlg(CWnd* parent, CFrameWnd* frame = nullptr, std::string path = {});

    // Loads the keys and installs them on the main window, without showing the dialog.
    static bool LoadAndInstall(CFrameWnd* frame = nullptr, const std::string& path = {});
    // The comment of a comment command, as last loaded; false for another id.
    static bool GetCommentText(uint32_t id, std::string& text);

    BOOL OnInitDialog() override;
    bool InitializeSkin() override;
    void OnOK() override;
    void OnCancel() override { EndDialog(IDCANCEL); }
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;

    // Builds the working table from the frame's accelerators and the file; false without a table.
    bool LoadAccelerators();
    CommentAccelerators& Keys() { return _keys; }

private:
    void FillLists();
    void ShowCommandText(int index);
    int ChosenRow();
    void OnAssign();
    void OnRemove();
    // Makes the working table the frame's accelerators.
    bool Install();

    CFrameWnd* _frame;
    std::string _path;
    CommentAccelerators _keys;
    DialogButtons _buttons;
    DibButton _assign, _remove;
    bool _columns_made = false;
};

}  // namespace fw
