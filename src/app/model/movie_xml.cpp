#include <cerrno>
#include <sstream>

#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/foundation/std_istream.h"
#include "app/foundation/stream_encryption.h"
#include "app/model/files_in_use.h"
#include "app/model/movie.h"
#include "app/model/undoer.h"
#include "app/model/view_state.h"
#include "app/foundation/app_services.h"
#include "common/xml/xml_document.h"
#include "platform/object/trace.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

constexpr char kExportName[] = "FramewellExport";
// The key number and pass phrase of encrypted exports are installation values; these are the
// ones the program has always used, in force when an installation sets none.
constexpr char kExportKeyNumberSetting[] = "Export key number";
constexpr char kExportPassPhraseSetting[] = "Export pass phrase";
constexpr int32_t kDefaultExportKeyNumber = 0x2A17;
constexpr char kDefaultExportPassPhrase[] = "fw9xp";

int32_t ExportKeyNumber() {
    Settings* settings = GetSettings();
    return settings ? settings->GetInt(HKEY_LOCAL_MACHINE, Settings::GetInstallSection(), kExportKeyNumberSetting,
                                       kDefaultExportKeyNumber, false)
                    : kDefaultExportKeyNumber;
}

std::string ExportPassPhrase() {
    Settings* settings = GetSettings();
    return settings ? settings->GetString(HKEY_LOCAL_MACHINE, Settings::GetInstallSection(), kExportPassPhraseSetting,
                                          kDefaultExportPassPhrase, false)
                    : kDefaultExportPassPhrase;
}

}  // namespace

std::string Movie::XmlVersionText(const std::string& version) {
    size_t first = version.find_first_of("1234567890");
    if (first == std::string::npos) first = 0;
    const size_t last = version.rfind('.');
    if (last == std::string::npos || last < first) return version.substr(first);
    return version.substr(first, last - first);
}

std::string Movie::XmlStandardName(int32_t standard) {
    switch (standard) {
        case 1: return "PAL";
        case 2: return "SECAM";
        case 3: return "PAL-M";
        case 4: return "PAL-N";
        default: return "NTSC";
    }
}

bool Movie::SaveToXml(const std::string& path, bool with_files, bool encrypted) {
    // Never over a file that the movie or an album reads, by whatever name.
    if (RefuseWritingOverInput(_clip_list.Get(), path)) return false;
    ViewState& view = GetViewState();
    view.BeginWaitCursor();
    RefPtr<ClipList> list = _clip_list;
    bool copied = true;
    if (with_files) {
        list = _clip_list->Clone();
        copied = list->ExportWorkingFiles(path);
    }

    XmlDocument document;
    bool saved = false;
    if (SUCCEEDED(document.CreateNew(kXmlRoot)) && document.root) {
        Settings* settings = GetSettings();
        document.root->SetAttribute("FramewellVersion",
                                    XmlVersionText(settings ? settings->GetProductVersion() : std::string()));
        document.root->SetAttribute("VideoStandard", XmlStandardName(settings ? settings->GetVideoStandard() : 0));
        document.root->SetAttribute("AspectRatio", GetAspect() == 1 ? "16x9" : "4x3");
        list->AppendXml(*document.root, false);
        errno = 0;
        if (!encrypted) {
            saved = SUCCEEDED(document.Save(path));
        } else {
            std::stringstream bytes;
            StdIStreamIO stream(&bytes);
            stream.AddRef();
            if (SUCCEEDED(document.SaveToStream(&stream))) {
                bytes.seekg(0);
                StreamEncryption cipher(&bytes, kExportName, ExportKeyNumber());
                saved = cipher.EncryptToFile(path, ExportPassPhrase());
            }
        }
    }
    view.EndWaitCursor();
    if (!saved) {
        // The user is told why the file is not there, as when a project cannot be saved.
        _file_errno = errno;
        AString message;
        message.FormatResource(ids::kCannotWriteFile, path.c_str(), SaveFailureReason(path).c_str());
        while (!message.empty() && message.back() == '\n') message.pop_back();
        view.ShowMessage(message, Buttons::kOk, true);
    }
    // An export whose media could not all be copied beside it is not a complete export.
    return saved && copied;
}

bool Movie::LoadFromXmlFile(const std::string& path) {
    ViewState& view = GetViewState();
    view.BeginWaitCursor();
    XmlDocument document;
    if (!document.Load(path) || !document.root) {
        TracePrintf("Movie::LoadFromXmlFile - cannot load file, reason: %s\n", document.GetParseErrorReason().c_str());
        view.EndWaitCursor();
        return false;
    }
    {
        std::lock_guard lock(_lock);
        _clip_list->ReadXml(*document.root);
        _clip_list->UpdateTimes(false);
    }
    // The movie was replaced outside any command: it is unsaved, and no recorded step fits it.
    GetUndoer().Clear();
    SetModifiedFlag(TRUE);
    _clip_list->Notify();
    view.RedrawMovieWindow(1);
    view.EndWaitCursor();
    return true;
}

}  // namespace fw
