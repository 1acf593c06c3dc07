#include "app/shell/capture/capture_dlg.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "app/albums/tape_album.h"
#include "app/capture/boards/capturer_vr_vfw.h"
#include "app/capture/capture_manager.h"
#include "app/disc/disk_space.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/foundation/trace_log.h"
#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/model/movie_commands.h"
#include "app/model/movie_format.h"
#include "app/shell/kestova_app.h"
#include "app/uikit/file_dialogs.h"
#include "app/uikit/message_box.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

std::string CaptureExtension() {
    Capturer* capturer = GetCurrentCapturer(false);
    return capturer ? capturer->GetCaptureFileExtension()
                    : AString::LoadResourceString(ids::kMovieFileExtension);
}

std::string CaptureFilter() {
    Capturer* capturer = GetCurrentCapturer(false);
    return capturer ? capturer->GetCaptureFileFilter() : AString::LoadResourceString(ids::kAlbumVideoFilter);
}

std::string FolderOf(const std::string& path) {
    AString folder(path);
    folder.GetDirectory();
    return folder;
}

std::string DriveOf(const std::string& path) {
    AString drive(path);
    drive.GetDrive();
    return drive;
}

bool EndsWithIgnoringCase(const std::string& text, const std::string& end) {
    if (end.empty() || text.size() < end.size())
        return false;
    return std::equal(
        end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
}

}  // namespace

std::string NextCaptureFilePath(const std::string& path) {
    AString folder(path);
    if (!folder.IsDirectory())
        folder.GetDirectory();
    if (folder.empty())
        folder = "./";
    folder.TrailingBackslash(true);
    if (!folder.IsDirectory())
        ::mkdir(folder.c_str(), 0777);
    Settings* settings = GetSettings();
    const std::string tape =
        settings ? settings->GetDefaultTapeName() : AString::LoadResourceString(ids::kDefaultTapeName);
    const std::string extension = CaptureExtension();

    std::string title = tape;
    size_t digits = title.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(title[digits - 1])))
        --digits;
    int number = 0;
    if (digits < title.size())
        number = static_cast<int>(std::min<long>(std::strtol(title.c_str() + digits, nullptr, 10), 9999));
    std::string text = title.substr(0, digits);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (!text.empty())
        text += ' ';
    std::string candidate;
    for (int n = number + 1; n <= 9999; ++n) {
        candidate = folder + text + std::to_string(n) + extension;
        if (!AString(candidate).FileExists())
            return candidate;
    }
    return folder + text + "9999" + extension;
}

CaptureDlg::CaptureDlg(CWnd* parent, const std::string& path) : TDialog(kTemplate, parent), _path(path) {}

bool CaptureDlg::IsVrVfwCapturer() {
    Capturer* capturer = GetCurrentCapturer(false);
    return capturer && capturer->IsKindOf(RUNTIME_CLASS(CapturerVrVfw));
}

int64_t CaptureDlg::RecordableSeconds(const std::string& path) {
    MovieFormat format;
    Capturer* capturer = GetCurrentCapturer(false);
    if (capturer)
        capturer->GetCaptureFormat(format);
    const DiskSpace space(path);
    return static_cast<int64_t>(space.GetRecordableSeconds(capturer ? &format : nullptr, IsVrVfwCapturer()));
}

int CaptureDlg::GetMaxSeconds() const {
    const int64_t chosen = static_cast<int64_t>(_minutes) * 60 + _seconds;
    return static_cast<int>(std::max<int64_t>(0, std::min(chosen, RecordableSeconds(_path))));
}

void CaptureDlg::DoDataExchange(CDataExchange* dx) {
    TDialog::DoDataExchange(dx);
    DDX_Control(dx, kBrowse, _browse_button);
    DDX_Text(dx, kFileTitle, _file_title);
    DDX_Control(dx, IDOK, _ok_button);
    DDX_Control(dx, IDCANCEL, _cancel_button);
    DDX_Text(dx, kMinutes, _minutes);
    DDX_Text(dx, kSeconds, _seconds);
}

bool CaptureDlg::InitializeSkin() {
    if (!LoadSkin(kDialogSkin)) {
        TracePrintf("TDialog::InitializeSkin - Failed to load skin\n");
        return false;
    }
    TDialog::InitializeSkin();
    const Dib* background = &GetBackgroundDib();
    _ok_button.AttachSkin(_skin, 0xFF1400, 1, background, 1);
    _cancel_button.AttachSkin(_skin, 0xFF1400, 1, background, 1);
    _browse_button.AttachSkin(_skin, 0xFF1400, 1, background, 1);
    FreeSkin();
    return true;
}

BOOL CaptureDlg::OnInitDialog() {
    TDialog::OnInitDialog();
    InitializeSkin();
    _file_title = FileTitleOf(_path);
    const int64_t recordable = RecordableSeconds(_path);
    _minutes = static_cast<int>(recordable / 60);
    _seconds = static_cast<int>(recordable % 60);
    const DiskSpace space(_path);
    const uint64_t max_file_gb = space.GetMaxFileSizeGB(IsVrVfwCapturer());
    if (space.GetFreeKB() * 1024 > static_cast<uint64_t>(max_file_gb) << 30) {
        AString note;
        note.FormatResource(ids::kCaptureFileLimitNote, _minutes, _seconds, static_cast<int>(max_file_gb));
        SetDlgItemText(kLimitNote, note);
    }
    UpdateData(FALSE);
    return TRUE;
}

BOOL CaptureDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (LOWORD(wparam) == kBrowse && HIWORD(wparam) == BN_CLICKED) {
        OnBrowse();
        return TRUE;
    }
    return TDialog::OnCommand(wparam, lparam);
}

void CaptureDlg::OnBrowse() {
    const std::string old_drive = DriveOf(_path);
    const std::string extension = CaptureExtension();
    AString proposal(_path);
    proposal.ChangeExtension(extension);
    const std::string filter = CaptureFilter();
    TFileDialog dialog(FALSE, extension.c_str() + (extension.empty() ? 0 : 1), proposal.c_str(),
                       OFN_HIDEREADONLY, filter.c_str(), this);
    dialog.m_title = AString::LoadResourceString(ids::kCaptureFileTitle);
    if (dialog.DoModal() != IDOK)
        return;
    _path = dialog.GetPathWithExtension();
    AString name(_path);
    name.GetFileName();
    _file_title = name;
    SetDlgItemText(kFileTitle, _file_title);
    if (DriveOf(_path) != old_drive)
        if (Settings* settings = GetSettings())
            settings->EnsureDiskSpeeds(_path);
}

std::string CaptureDlg::CleanFileName(const std::string& typed) {
    const size_t first = typed.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    std::string name = typed.substr(first, typed.find_last_not_of(" \t") - first + 1);
    for (char& c : name) {
        switch (c) {
            case ':':
            case '/':
            case '|':
            case '\\':
                c = '-';
                break;
            case '?':
                c = ' ';
                break;
            case '*':
                c = '_';
                break;
            case '"':
                c = '\'';
                break;
            default:
                break;
        }
    }
    return name;
}

void CaptureDlg::OnOK() {
    const std::string minutes = GetDlgItemText(kMinutes);
    const std::string seconds = GetDlgItemText(kSeconds);
    if (minutes.empty() || seconds.empty()) {
        if (minutes.empty())
            SetDlgItemText(kMinutes, "0");
        if (seconds.empty())
            SetDlgItemText(kSeconds, "0");
        return;
    }
    if (!UpdateData(TRUE))
        return;
    std::string name = CleanFileName(_file_title);
    const std::string extension = CaptureExtension();
    if (EndsWithIgnoringCase(name, extension))
        name.erase(name.size() - extension.size());
    const std::string new_path = FolderOf(_path) + name + extension;
    if (CheckOverwrite(new_path)) {
        _path = new_path;
        EndDialog(IDOK);
    }
}

bool CaptureDlg::CheckOverwrite(const std::string& new_path) {
    if (FileTitleOf(new_path).empty())
        return false;
    KestovaApp* app = GetApp();
    if (app)
        app->ReleaseMediaFiles();
    TapeAlbum* album = TapeAlbum::GetTapeAlbum();
    const std::string album_file = album ? album->GetTapeName() : std::string();
    ClipList* movie = Movie::GetCurrentClipList();
    Clip* clip = movie ? movie->FindClipByName(new_path, -1) : nullptr;
    const bool exists = AString(new_path).FileExists();
    if (new_path == album_file || clip) {
        AString question;
        if (!exists && !clip) {
            if (album)
                album->SetTapeName({});
        } else {
            if (clip)
                question.FormatResource(ids::kDeleteCapturedInUseQuestion, new_path.c_str(),
                                        FileTitleOf(new_path).c_str());
            else
                question.FormatResource(ids::kCaptureAlbumFileQuestion, new_path.c_str());
            if (ShowMessageBox(question, {}, MB_YESNOCANCEL | MB_ICONWARNING, this) == IDYES) {
                if (album)
                    album->BeginCapture({}, 0, 0);
                if (app)
                    app->ReleaseMediaFiles();
                if (std::remove(new_path.c_str()) == 0) {
                    AString scenes(new_path);
                    scenes.GetSceneFileName();
                    std::remove(scenes.c_str());
                    if (clip)
                        NewMovieCommand().Execute();
                } else {
                    if (errno == EBUSY || errno == ETXTBSY) {
                        AString text;
                        text.FormatResource(ids::kCannotDeleteFile, new_path.c_str());
                        ShowMessageBox(text, {}, MB_OK | MB_ICONWARNING, this);
                    }
                    if (album)
                        album->SetTapeName(new_path);
                    return false;
                }
            }
        }
    }
    AString question;
    question.FormatResource(ids::kCaptureReplaceQuestion, new_path.c_str());
    return AString(new_path).ConfirmCaptureOverwrite(question, m_hWnd);
}

}  // namespace fw
