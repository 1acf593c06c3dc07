// The string's questions to the user: message boxes owned by a window. They live with the window
// kit so that the string itself, which the window-free folders use, needs no window.
#include "app/foundation/astring.h"

#include "platform/system/file.h"
#include "platform/system/files.h"
#include "platform/system/paths.h"
#include "platform/ui/dialog.h"
#include "resources/string_ids.h"

namespace fw {

int AString::ShowMessage(UINT style, HWND owner) const {
    return ::MessageBox(owner, *this, LoadResourceString(ids::kAppTitle), style);
}

bool AString::ConfirmOverwrite(const std::string& prompt, HWND owner) const {
    CFile file;
    CFileException error(CFileException::none, 0, *this);
    if (file.Open(*this, CFile::modeRead | CFile::shareDenyWrite, &error)) {
        file.Close();
        if (prompt.empty()) return true;
        const std::string text = prompt + "\n\n" + LoadResourceString(ids::kReplaceQuestion);
        return ::MessageBox(owner, text, LoadResourceString(ids::kAppTitle), MB_YESNOCANCEL | MB_ICONEXCLAMATION) ==
               IDYES;
    }
    int cause = error.m_cause;
    if (cause == CFileException::none || cause == CFileException::fileNotFound) {
        // A missing file may be written; a missing folder is a bad path.
        AString folder(*this);
        folder.GetDirectory();
        if (folder.empty() || FolderExists(folder)) return true;
        cause = CFileException::badPath;
    }
    const AString reason = FileErrorReason(cause);
    AString message;
    message.FormatResource(ids::kCannotWriteFile, c_str(), reason.c_str());
    ::MessageBox(owner, message, LoadResourceString(ids::kAppTitle), MB_OK);
    return false;
}

bool AString::ConfirmCaptureOverwrite(const std::string& prompt, HWND owner) const {
    if (GetFileInfo(*this)) return ConfirmOverwrite(prompt, owner);
    const auto continuations = CaptureContinuations();
    if (!continuations.empty()) return AString(continuations.front()).ConfirmOverwrite(prompt, owner);
    return true;
}

}  // namespace fw
