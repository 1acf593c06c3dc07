/*
 * Wraps the toolkit's file and folder dialogs. TFileDialog::DoModal turns off the toolkit's own
 * checks, then tests each accepted path itself and shows the dialog again until the path passes or
 * the user cancels. The tests use GetPathWithExtension, so they apply to the name with the
 * filter's extension added.
 */
#include "app/uikit/file_dialogs.h"

#include <filesystem>
#include <system_error>

#include "app/foundation/astring.h"
#include "app/uikit/message_box.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"

namespace fw {

namespace {

std::string WithPath(const std::string& format, const std::string& path) {
    std::string text = format;
    // Plain text replacement of the first "%s", so percent signs within the path have no effect. A
    // format without the mark comes back unchanged.
    if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, path);
    return text;
}

bool Exists(const std::string& path) {
    std::error_code error;
    // With an error code the call does not throw on a file system error; such a path counts as
    // absent.
    return std::filesystem::exists(path, error);
}

// The main view is disabled while the dialog is up, and enabled again whatever happens.
class MainViewDisabled {
public:
    MainViewDisabled() : _main(AfxGetMainWnd()) {
        if (_main && _main->m_hWnd) _main->EnableWindow(FALSE);
    }
    ~MainViewDisabled() {
        // The handle is tested again because the window may have been destroyed in the meantime.
        if (_main && _main->m_hWnd) _main->EnableWindow(TRUE);
    }

private:
    CWnd* _main;
};

}  // namespace

TFileDialog::TFileDialog(BOOL open, const char* default_ext, const char* file_name, DWORD flags, const char* filter,
                         CWnd* parent)
    : CFileDialog(open, default_ext, nullptr, flags, filter, parent) {
    // "C:\Music\a.wav" is split into the name "a.wav" and the starting folder "C:\Music"; a bare
    // name leaves the folder unset.
    if (file_name && *file_name) {
        const std::filesystem::path path(file_name);
        m_file_name = path.filename().string();
        if (path.has_parent_path()) m_ofn.lpstrInitialDir = path.parent_path().string();
    }
}

std::string TFileDialog::GetPathWithExtension() const {
    AString path(GetPathName());
    const std::string ext = std::filesystem::path(std::string(path)).extension().string();
    // A name that ends in a dot, such as "song.", has the extension "." and counts as having none.
    if (!ext.empty() && ext != ".") return path;
    // The pattern that follows the chosen entry's name: "|*.ext".
    const std::string& filter = Filter();
    std::size_t at = std::string::npos, from = 0;
    // The filter index counts from 1. For "Wave|*.wav|Text|*.txt;*.log|" and index 2, the second
    // "|*" leaves from at ".txt", and the search below stops at the semicolon.
    for (DWORD n = 0; n < m_ofn.nFilterIndex; ++n) {
        at = filter.find("|*", from);
        if (at == std::string::npos) return path;
        from = at + 2;
    }
    // The whole extension, up to the end of the pattern; not only its first three letters.
    const std::size_t end = filter.find_first_of("|;", from);
    const std::string pattern_ext = filter.substr(from, end == std::string::npos ? std::string::npos : end - from);
    // "*.*" gives ".*", which names no extension, so the path stays as typed.
    if (pattern_ext.size() < 2 || pattern_ext[0] != '.' || pattern_ext.find('*') != std::string::npos) return path;
    if (!path.empty() && path.back() == '.') path.pop_back();
    path.ChangeExtension(pattern_ext);
    return path;
}

void TFileDialog::ReopenAt(const std::string& path) {
    const std::filesystem::path p(path);
    m_file_name = p.filename().string();
    m_ofn.lpstrInitialDir = p.parent_path().string();
}

INT_PTR TFileDialog::DoModal() {
    _saved_flags = m_ofn.Flags;
    // The loop below reads the saved flags, as these are cleared for the toolkit; they are put
    // back before returning.
    m_ofn.Flags &= ~(OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_ENABLESIZING);
    if (!m_title.empty()) m_ofn.lpstrTitle = m_title;
    m_ok_text = m_ok_label;
    m_cancel_text = m_cancel_label;
    // Lives until the method returns, so the main window also stays disabled during the message
    // boxes and reopened dialogs.
    MainViewDisabled disabled;
    INT_PTR result = CFileDialog::DoModal();
    while (result == IDOK) {
        if (IsOpenDialog()) {
            if (!(_saved_flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST))) break;
            const std::string path = GetPathWithExtension();
            if (Exists(path)) break;
            const AString format = AString::LoadResourceString(kFileNotFound, true, true);
            ShowMessageBox(WithPath(format, path), "", MB_OK);
            ReopenAt(path);
        } else {
            if (!(_saved_flags & OFN_OVERWRITEPROMPT)) break;
            const std::string path = GetPathWithExtension();
            if (!Exists(path)) break;
            const AString format = AString::LoadResourceString(kReplaceQuestion, false, true);
            // Any answer but Yes leads back to the dialog.
            if (ShowMessageBox(WithPath(format, path), "", MB_ICONQUESTION | MB_YESNO) == IDYES) break;
            ReopenAt(path);
        }
        result = CFileDialog::DoModal();
    }
    m_ofn.Flags = _saved_flags;
    return result;
}

int FolderBrowser::Browse(UINT title_id, const char* initial_folder) {
    AString title;
    title.LoadString(title_id, true);
    _initial = initial_folder ? initial_folder : "";
    auto chosen = ::BrowseForFolder(_owner, title, _initial);
    // A cancelled or empty choice leaves _path as an earlier call set it.
    if (!chosen || chosen->empty()) return IDCANCEL;
    _path = *chosen;
    return IDOK;
}

}  // namespace fw
