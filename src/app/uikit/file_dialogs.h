#pragma once

#include <string>

#include "platform/ui/file_dialog.h"

namespace fw {

// The program's file dialog: the toolkit's dialog, but the questions whether a file exists and
// whether to replace it are the program's own message boxes, and a name typed without an
// extension takes the one of the chosen filter.
class TFileDialog : public CFileDialog {
public:
    static constexpr UINT kFileNotFound = 50370, kReplaceQuestion = 50371;

    TFileDialog(BOOL open, const char* default_ext, const char* file_name, DWORD flags, const char* filter,
                CWnd* parent);

    // IDOK or IDCANCEL; the dialog opens again after a refused answer, in the folder and with the
    // name of the path refused.
    INT_PTR DoModal() override;
    // The chosen path, with the chosen filter's extension when it has none of its own.
    std::string GetPathWithExtension() const;

    // Set by callers before DoModal.
    std::string m_ok_label, m_cancel_label, m_title;

private:
    void ReopenAt(const std::string& path);
    DWORD _saved_flags = 0;
};

// Asks for a folder under a title from the string resources.
class FolderBrowser {
public:
    explicit FolderBrowser(CWnd* owner) : _owner(owner) {}
    // IDOK with the path set, or IDCANCEL.
    int Browse(UINT title_id, const char* initial_folder);
    const std::string& Path() const { return _path; }

private:
    CWnd* _owner;
    std::string _path;
    std::string _initial;
};

}  // namespace fw
