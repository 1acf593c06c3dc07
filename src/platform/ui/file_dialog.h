#pragma once

// The file dialog and the folder browser: the toolkit's own dialogs under the theme. A filter is
// a list of names and patterns separated by "|" ("Movies (*.fwm)|*.fwm|All files (*.*)|*.*||").
// A driver or a test may answer them instead of a user.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

constexpr DWORD OFN_READONLY = 0x1, OFN_OVERWRITEPROMPT = 0x2, OFN_HIDEREADONLY = 0x4, OFN_NOCHANGEDIR = 0x8,
                OFN_ALLOWMULTISELECT = 0x200, OFN_PATHMUSTEXIST = 0x800, OFN_FILEMUSTEXIST = 0x1000,
                OFN_CREATEPROMPT = 0x2000, OFN_EXPLORER = 0x80000, OFN_ENABLESIZING = 0x800000,
                OFN_ENABLEHOOK = 0x20, OFN_ENABLETEMPLATE = 0x40;

// The dialog's record: what it starts from and what it answers.
struct OPENFILENAME {
    DWORD Flags = 0;
    DWORD nFilterIndex = 1;       // 1-based, in and out
    std::string lpstrInitialDir;  // empty: the current folder of the process
    std::string lpstrTitle;
    std::string lpstrDefExt;      // without the dot
    UINT lpTemplateName = 0;      // with OFN_ENABLETEMPLATE: the dialog template of the extra controls
};

// With OFN_ENABLETEMPLATE the dialog shows the controls of a template of the program's below its
// own; the file dialog object is then the window of those controls, which hears their
// notifications and is initialised like any dialog (OnInitDialog) when the dialog opens.
class CFileDialog : public CDialog {
public:
    CFileDialog(BOOL open, const char* default_ext = nullptr, const char* file_name = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                CWnd* parent = nullptr);
    ~CFileDialog() override;

    // IDOK with a chosen path, or IDCANCEL.
    INT_PTR DoModal() override;
    // Called when the user chose a file, while the extra controls still exist.
    virtual void OnFileChosen() {}
    // Enter and Escape in the extra controls answer the file dialog.
    void OnOK() override;
    void OnCancel() override;

    std::string GetPathName() const { return _path; }
    std::string GetFileName() const;
    std::string GetFileExt() const;
    std::string GetFileTitle() const;
    std::string GetFolderPath() const;
    bool IsOpenDialog() const { return _open; }
    const std::string& Filter() const { return _filter; }

    OPENFILENAME m_ofn;
    // The name the dialog starts with (no folder); changed between runs by whoever reruns it.
    std::string m_file_name;
    // The texts of the accept and cancel buttons; empty keeps the toolkit's.
    std::string m_ok_text, m_cancel_text;

private:
    // The window of the extra controls, hidden and not yet shown anywhere; false without them.
    bool CreateExtraControls();
    void DestroyExtraControls();
    // While the toolkit's dialog is open: accepts (true) or cancels it.
    std::function<void(bool)> _answer;
    bool _open;
    std::string _filter;
    std::string _path;
};

// Asks for a folder; the chosen folder, or nothing when the user cancels.
std::optional<std::string> BrowseForFolder(CWnd* owner, const std::string& title, const std::string& initial);

namespace fw {

struct FileDialogRequest {
    bool open = true;
    bool folder = false;  // the folder browser
    std::string title;
    std::string folder_path;  // where it starts
    std::string file_name;    // the name it starts with
    std::string filter;
    DWORD filter_index = 1;
    std::string ok_text, cancel_text;  // empty: the toolkit's
    HWND extra_controls = nullptr;     // the window of the program's extra controls, while asked
};
struct FileDialogAnswer {
    std::string path;  // empty: cancelled
    DWORD filter_index = 1;
};
// The file types a filter ("Name|patterns|...||") offers, as the dialog lists them.
std::vector<std::string> FileDialogTypeNames(const std::string& filter);
// Answers the dialogs instead of showing them; empty shows them again.
void SetFileDialogAnswerer(std::function<std::optional<FileDialogAnswer>(const FileDialogRequest&)> answerer);

}  // namespace fw
