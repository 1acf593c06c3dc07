/*
 * Runs two modal dialogs: one searches the scene comments, the other binds keys and texts to the
 * comment commands. The search dialog folds its options into one mode, which is remembered for the
 * rest of the run, and executes an album command. The key dialog copies the frame's accelerator
 * table into a CommentAccelerators object of its own, edits that, and on OK turns it into a new
 * system table for the frame. Function-local statics hold what outlives a dialog: the last loaded
 * keys, the last search mode and the frame's first table. A load has to come before an install,
 * because the load is what records that first table.
 */
#include "app/albums/album_comment_dialogs.h"

#include <cstdio>

#include "app/model/commands/album_commands.h"
#include "app/foundation/astring.h"
#include "app/uikit/fonts.h"
#include "app/uikit/skin.h"
#include "platform/object/trace.h"
#include "platform/ui/app.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/docview.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// The comment commands as last loaded, for the window that turns a command into a comment.
CommentAccelerators& LoadedKeys() {
    static CommentAccelerators keys;
    return keys;
}

// Starts at 1, any word without negation. RunSearch writes it only after OK, so a cancelled dialog
// leaves it alone.
int& RememberedFindMode() {
    static int mode = 1;
    return mode;
}

// The main window's table before any of ours replaced it; never destroyed here.
HACCEL& InitialTable() {
    static HACCEL table = nullptr;
    return table;
}

CFrameWnd* MainFrame(CFrameWnd* frame) {
    return frame ? frame : dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
}

// The first call, with no buffer, only returns the number of entries; the second fills the vector
// sized by it. A null table gives an empty vector.
std::vector<ACCEL> CopyTable(HACCEL table) {
    std::vector<ACCEL> entries;
    if (!table) return entries;
    const int count = CopyAcceleratorTable(table, nullptr, 0);
    entries.resize(size_t(std::max(count, 0)));
    if (count > 0) CopyAcceleratorTable(table, entries.data(), count);
    return entries;
}

// Makes `table` the frame's accelerators; the table it had is destroyed unless it is the first.
bool InstallTable(CFrameWnd* frame, const std::vector<ACCEL>& table) {
    if (!frame || table.empty()) return false;
    // The new table is made before the old one is destroyed, so a failure here leaves the frame
    // with the accelerators it had.
    HACCEL made = CreateAcceleratorTable(table.data(), static_cast<int>(table.size()));
    if (!made) return false;
    if (frame->m_hAccelTable && frame->m_hAccelTable != InitialTable()) DestroyAcceleratorTable(frame->m_hAccelTable);
    frame->SetAccelerators(made);
    return true;
}

// Fills `keys` from the frame's present table and the keys' file, an empty `path` meaning the
// default one. False means the frame has no table to build on.
bool LoadInto(CommentAccelerators& keys, CFrameWnd* frame, const std::string& path) {
    keys.ResetCommands();
    HACCEL current = frame ? frame->m_hAccelTable : nullptr;
    // Recorded once only: after an install the frame holds a table made here, which must not be
    // mistaken for the first one, since InstallTable spares only the first. With no current table
    // it stays null and the next load tries again.
    if (!InitialTable()) InitialTable() = current;
    if (!current) {
        keys.Load({}, {});
        // Entries that Load added by itself are taken out again, so the table ends up empty, and
        // InstallTable refuses an empty table. Removing index 0 each time works however many there
        // are.
        while (!keys.GetTable().empty())
            keys.RemoveEntry(0);
        return false;
    }
    keys.Load(CopyTable(current), path.empty() ? CommentAccelerators::DefaultPath() : path);
    return true;
}

// A button that already has a window is left alone, so a repeated call does not subclass it twice.
// A control absent from the template is skipped too.
void SkinButton(DibButton& button, int id, CDialog& dialog, Skin& skin) {
    if (button.m_hWnd || !dialog.GetDlgItem(id) || !button.SubclassDlgItem(static_cast<UINT>(id), &dialog)) return;
    button.AttachSkin(skin, DialogButtons::kButtonKey, 1, &TDialog::GetBackgroundDib(), 1);
}

}  // namespace

// ---- Find scenes by comment ---------------------------------------------------------------------------

AlbumCommentFindDlg::AlbumCommentFindDlg(CWnd* parent) : TDialog(kTemplate, parent) {}

// Splits the mode into the values the controls exchange: mode 2 gives choice 0 with the check set,
// mode 3 gives choice 1 with the check set. DoDataExchange puts them together again.
void AlbumCommentFindDlg::SetMode(int mode) {
    _mode = mode;
    _choice = AnyWord(mode) ? 1 : 0;
    _check_option = Negate(mode) ? 1 : 0;
}

BOOL AlbumCommentFindDlg::OnInitDialog() {
    TDialog::OnInitDialog();
    InitializeSkin();
    if (CWnd* edit = GetDlgItem(kTextControl)) edit->SetFocus();
    // FALSE tells the dialog manager that the focus is already set; TRUE would let it move the
    // focus to its own default control.
    return FALSE;
}

bool AlbumCommentFindDlg::InitializeSkin() {
    Skin skin;
    if (!skin.Load(kDialogSkin)) {
        TracePrintf("TDialog::InitializeSkin - Failed to load skin\n");
        return false;
    }
    TDialog::InitializeSkin();
    _buttons.Attach(*this);
    return true;
}

void AlbumCommentFindDlg::DoDataExchange(CDataExchange* dx) {
    TDialog::DoDataExchange(dx);
    DDX_Text(dx, kTextControl, _search_text);
    DDX_Radio(dx, kFirstChoice, _choice);
    DDX_Check(dx, kNegateControl, _check_option);
    // Runs after the exchange in both directions, so the mode agrees with the controls once OnOK
    // has read them: choice 1 with the check set gives 1 + 2 * 1 = 3.
    _mode = _choice + 2 * _check_option;
}

int AlbumCommentFindDlg::GetRememberedMode() {
    return RememberedFindMode();
}

// The text and mode are read after DoModal returns, from the members OnOK filled. True means that
// the user confirmed, not that scenes were found: the command's own result is not looked at.
bool AlbumCommentFindDlg::RunSearch(CWnd* parent) {
    AlbumCommentFindDlg dialog(parent);
    dialog.SetMode(RememberedFindMode());
    if (dialog.DoModal() != IDOK) return false;
    const int mode = dialog.GetMode();
    RememberedFindMode() = mode;
    CommentAlbumFindCommand(dialog.GetSearchText(), AnyWord(mode) ? 1 : 0, Negate(mode) ? 1 : 0).Execute();
    return true;
}

// The controls must be read while the window still exists; if the exchange fails, the dialog stays
// open.
void AlbumCommentFindDlg::OnOK() {
    if (UpdateData(TRUE)) EndDialog(IDOK);
}

// ---- Comment keys ---------------------------------------------------------------------------------------

AlbumCommentAccelDlg::AlbumCommentAccelDlg(CWnd* parent, CFrameWnd* frame, std::string path)
    : TDialog(kTemplate, parent), _frame(frame), _path(std::move(path)) {}

// Loads into the shared keys, so GetCommentText answers from them afterwards even when the install
// fails.
bool AlbumCommentAccelDlg::LoadAndInstall(CFrameWnd* frame, const std::string& path) {
    CommentAccelerators& keys = LoadedKeys();
    frame = MainFrame(frame);
    if (!LoadInto(keys, frame, path)) return false;
    return InstallTable(frame, keys.GetTable());
}

bool AlbumCommentAccelDlg::GetCommentText(uint32_t id, std::string& text) {
    return LoadedKeys().GetCommentText(id, text);
}

// Loads into the dialog's own copy; the shared keys stay as they were until OnOK replaces them.
bool AlbumCommentAccelDlg::LoadAccelerators() {
    return LoadInto(_keys, MainFrame(_frame), _path);
}

BOOL AlbumCommentAccelDlg::OnInitDialog() {
    TDialog::OnInitDialog();
    if (CWnd* list = GetDlgItem(kCommandList)) {
        // The lines of this list are padded with blanks to align the texts, which needs a font of
        // fixed width.
        if (Fonts* fonts = GetFonts()) list->SetFont(fonts->GetFixedFont());
        // The rows of the list control show the same commands to the user.
        list->ShowWindow(SW_HIDE);
    }
    if (CWnd* entries = GetDlgItem(kEntryList)) entries->ShowWindow(SW_HIDE);
    InitializeSkin();
    LoadAccelerators();
    FillLists();
    return TRUE;
}

bool AlbumCommentAccelDlg::InitializeSkin() {
    Skin skin;
    if (!skin.Load(kDialogSkin)) {
        TracePrintf("TDialog::InitializeSkin - Failed to load skin\n");
        return false;
    }
    TDialog::InitializeSkin();
    _buttons.Attach(*this);
    SkinButton(_assign, kAssignButton, *this, skin);
    SkinButton(_remove, kRemoveButton, *this, skin);
    return true;
}

// Rebuilds both lists from the working keys, at the start and after each change. Every line
// carries the index of its command as item data, so handlers need not rely on its position.
void AlbumCommentAccelDlg::FillLists() {
    const auto& commands = _keys.GetCommands();
    // Empty for a command without an entry and also for an entry bound to a character rather than
    // a virtual key.
    auto key_name = [this](uint32_t id) -> std::string {
        const int found = _keys.FindAccelByCommand(id);
        if (found < 0) return {};
        const ACCEL& accel = _keys.GetTable()[size_t(found)];
        return (accel.flags & FVIRTKEY) ? CommentAccelerators::MakeKeyName(accel) : std::string();
    };

    auto* list = static_cast<CListBox*>(GetDlgItem(kCommandList));
    if (list) {
        list->ResetContent();
        for (size_t i = 0; i < commands.size(); ++i) {
            std::string line;
            if (_keys.FindAccelByCommand(commands[i].id) < 0) {
                line = AString::LoadResourceString(ids::kCommentKeysNone);
            } else {
                char padded[64];
                // A name of 6 characters gets 4 blanks, so the text starts in column 11; a name of
                // 10 or more is followed by the text directly.
                std::snprintf(padded, sizeof padded, "%-10s", key_name(commands[i].id).c_str());
                line = padded + commands[i].text;
            }
            const int row = list->AddString(line);
            list->SetItemData(row, i);
        }
        list->SetCurSel(0);
    }
    ShowCommandText(0);

    auto* rows = static_cast<CListCtrl*>(GetDlgItem(kRows));
    if (!rows) return;
    rows->DeleteAllItems();
    RECT client{};
    rows->GetClientRect(&client);
    const int width = client.right - client.left;
    // DeleteAllItems keeps the columns, so they are made on the first fill only. A client width of
    // 300 gives 88 and 192, leaving 20 free.
    if (!_columns_made) {
        _columns_made = true;
        rows->InsertColumn(0, AString::LoadResourceString(ids::kCommentKeysKeyColumn), LVCFMT_LEFT, width / 3 - 12);
        rows->InsertColumn(1, AString::LoadResourceString(ids::kCommentKeysTextColumn), LVCFMT_LEFT, width * 2 / 3 - 8);
    }
    for (size_t i = 0; i < commands.size() && i < size_t(CommentAccelerators::kCommandCount); ++i) {
        const std::string name = key_name(commands[i].id);
        const int row = rows->InsertItem(static_cast<int>(i),
                                         name.empty() ? AString::LoadResourceString(ids::kCommentKeysNoKey) : name);
        rows->SetItemText(row, 1, commands[i].text);
        rows->SetItemData(row, i);
    }
}

// An index out of range leaves the edit field as it is; OnNotify relies on this when ChosenRow
// returns -1.
void AlbumCommentAccelDlg::ShowCommandText(int index) {
    const auto& commands = _keys.GetCommands();
    if (index < 0 || size_t(index) >= commands.size()) return;
    SetDlgItemText(kTextEdit, commands[size_t(index)].text);
}

// Returns the command index stored with the first selected row, or -1 when no row is selected.
int AlbumCommentAccelDlg::ChosenRow() {
    auto* rows = static_cast<CListCtrl*>(GetDlgItem(kRows));
    if (!rows) return -1;
    const int row = rows->GetNextItem(-1, LVNI_SELECTED);
    return row < 0 ? -1 : static_cast<int>(rows->GetItemData(row));
}

void AlbumCommentAccelDlg::OnAssign() {
    WORD key = 0, modifiers = 0;
    if (auto* hot_key = static_cast<CHotKeyCtrl*>(GetDlgItem(kHotKey))) hot_key->GetHotKey(key, modifiers);
    const int chosen = ChosenRow();
    if (chosen < 0) return;
    // The virtual key goes into the low byte and the hot key control's modifier flags into the
    // high byte: Ctrl+K is 0x4B | 0x02 << 8 = 0x024B. The text is read here, before
    // ShowCommandText writes to the same field.
    _keys.Assign(chosen, static_cast<uint16_t>((key & 0xFF) | (modifiers << 8)), GetDlgItemText(kTextEdit));
    FillLists();
    // FillLists has deleted the rows and the selection with them, so the chosen row is selected
    // again.
    if (auto* rows = static_cast<CListCtrl*>(GetDlgItem(kRows))) rows->SetItemState(chosen, LVIS_SELECTED, LVIS_SELECTED);
    ShowCommandText(chosen);
    if (auto* hot_key = static_cast<CHotKeyCtrl*>(GetDlgItem(kHotKey))) hot_key->SetHotKey(0, 0);
}

void AlbumCommentAccelDlg::OnRemove() {
    auto* entries = static_cast<CListBox*>(GetDlgItem(kEntryList));
    if (!entries) return;
    const int line = entries->GetCurSel();
    if (line < 0) return;
    _keys.RemoveEntry(static_cast<int>(entries->GetItemData(line)));
    FillLists();
}

bool AlbumCommentAccelDlg::Install() {
    return InstallTable(MainFrame(_frame), _keys.GetTable());
}

void AlbumCommentAccelDlg::OnOK() {
    // An empty table cannot be installed: the dialog stays open.
    if (_keys.GetTable().empty() || !Install()) return;
    // EndDialog only marks the dialog for closing, so the rest still runs with its members intact.
    // The keys are installed and shared before they are saved: if writing fails, the user is told
    // and the new keys still hold for this run.
    EndDialog(IDOK);
    LoadedKeys() = _keys;
    const std::string path = _path.empty() ? CommentAccelerators::DefaultPath() : _path;
    std::string error;
    if (!_keys.Save(path, error)) {
        TracePrintf("AlbumCommentAccelDlg - can't write %s: %s\n", path.c_str(), error.c_str());
        AString text;
        text.FormatResource(ids::kCommentKeysCannotSave, error.c_str());
        AfxMessageBox(text, MB_OK);
    }
}

BOOL AlbumCommentAccelDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(wparam);
    const UINT code = HIWORD(wparam);
    if (id == kAssignButton && code == BN_CLICKED) {
        OnAssign();
        return TRUE;
    }
    if (id == kRemoveButton && code == BN_CLICKED) {
        OnRemove();
        return TRUE;
    }
    if (id == kCommandList && code == LBN_SELCHANGE) {
        if (auto* list = static_cast<CListBox*>(GetDlgItem(kCommandList)); list && list->GetCurSel() >= 0)
            ShowCommandText(static_cast<int>(list->GetItemData(list->GetCurSel())));
        return TRUE;
    }
    return TDialog::OnCommand(wparam, lparam);
}

BOOL AlbumCommentAccelDlg::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    if (header && header->idFrom == kRows && header->code == NM_CLICK) {
        ShowCommandText(ChosenRow());
        return TRUE;
    }
    return TDialog::OnNotify(wparam, lparam, result);
}

}  // namespace fw
