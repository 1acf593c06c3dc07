/*
 * Holds the path, in point, duration and flags of an asset and carries them through copying,
 * comparison, archives and clip XML. In an archive a working-file block follows the plain fields,
 * and its first DWORD, the marker, decides what comes after it, so storing and loading must keep
 * the same order. File bytes go into a project archive alone; on loading, the asset manager writes
 * them to a new file whose path the asset then takes. The temporary flag ties an asset to that
 * manager: it is what makes the destructor hand the file over.
 */
#include "app/model/assets/asset.h"

#include <vector>

#include "app/foundation/movie_facts.h"
#include "app/model/assets/asset_manager.h"
#include "app/media/files/media_file.h"
#include "app/model/view_state.h"
#include "app/foundation/astring.h"
#include "common/xml/xml_node.h"
#include "common/xml/xml_values.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"
#include "platform/system/file.h"
#include "platform/system/files.h"
#include "resources/string_ids.h"


namespace fw {

IMPLEMENT_SERIAL(Asset, RefObject, VERSIONABLE_SCHEMA | 1)

FW_IMPLEMENT_MEMCLASS(Asset, "Asset")

namespace {

struct MediaKindRow {
    const char* extension;
    int kind;
};

// Extensions carry their dot and are lower case, so a match relies on GetExtension giving that
// same form. Two rows may share a kind, as ".mpg" and ".mpeg" do.
constexpr MediaKindRow kMediaKinds[] = {
    {".wav", media_kind::kWav}, {".mp3", media_kind::kMp3},  {".wma", media_kind::kWma},
    {".wmv", media_kind::kWmv}, {".avi", media_kind::kAvi},  {".mpg", media_kind::kMpeg},
    {".mpeg", media_kind::kMpeg}, {".wmf", media_kind::kWmf}, {".asf", media_kind::kAsf},
    {".mov", media_kind::kMov},
};

// Judges by the name alone: "/t/_a.wav" has the title "_a" and passes, "/t/a.wav" does not. An
// empty title is tested first, so an empty path gives false.
bool IsWorkingFileTitle(const std::string& path) {
    const std::string title = FileTitleOf(path);
    return !title.empty() && title[0] == '_';
}

}  // namespace

std::string FileTitleOf(const std::string& path) {
    AString title(path);
    title.GetFileTitle();
    return title;
}

int MediaKindOfPath(const std::string& path) {
    AString extension(path);
    extension.GetExtension();
    for (const MediaKindRow& row : kMediaKinds)
        if (extension == row.extension) return row.kind;
    return media_kind::kNone;
}

// With no open movie the answer is false, and StoreWorkingFile then names a working file in place
// rather than embedding it.
bool IsProjectArchive(const CArchive& ar) {
    const MovieFacts* facts = GetMovieFacts();
    return facts != nullptr && facts->IsWritingFile(ar.m_pDocument);
}

Asset::Asset() = default;

Asset::Asset(const std::string& path, Timecode in_point, Timecode duration)
    : _path(path), _in_point(in_point), _duration(duration) {}

Asset::Asset(const Asset& other)
    : RefObject(other),
      _path(other._path),
      _in_point(other._in_point),
      _duration(other._duration),
      _temporary(other._temporary),
      _shortcut(other._shortcut) {}

// Releasing is not deleting: ReleaseFile leaves a file alone that a clip still names and queues
// the rest, so an undo state that names the file in place can still get it back through
// ReclaimFile.
Asset::~Asset() {
    // At shutdown the asset manager deletes the remaining working files itself.
    if (_temporary && !GetViewState().IsShuttingDown()) GetAssetManager().ReleaseFile(_path);
}

RefObject* Asset::Clone() const {
    return new Asset(*this);
}

// The path must be read before the working-file block, because LoadWorkingFile checks and reclaims
// _path when the marker says the file is in place.
void Asset::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << _path;
        ar << _in_point << _duration;
        StoreWorkingFile(ar);
    } else {
        ar >> _path;
        ar >> _in_point >> _duration;
        LoadWorkingFile(ar);
    }
    // Only a trace: a title with "_" on an asset that is not temporary means the file is not owned
    // here, for instance because it was missing when the archive was read.
    if (!_temporary && IsWorkingFileTitle(_path)) TracePrintf("Asset::Serialize nwf: %s\n", _path.c_str());
}

// The temporary and shortcut flags and the title are left out, so a clone equals its source until
// its class, type, path or times differ.
bool Asset::IsEqual(const Asset* other) const {
    return other != nullptr && GetRuntimeClass() == other->GetRuntimeClass() && GetType() == other->GetType() &&
           IsSameFile(other) && _in_point == other->_in_point && _duration == other->_duration;
}

bool Asset::IsSameFile(const Asset* other) const {
    return other != nullptr && GetPath() == other->GetPath();
}

void Asset::SetWorkingFile(const std::string& path) {
    _path = path;
    // Dropping the flag keeps the destructor from handing the new file to the asset manager, which
    // would in time delete it. A path such as "/v/holiday.avi" therefore ends the ownership.
    if (_temporary && !IsWorkingFileTitle(path)) {
        TracePrintf("Asset::SetWorkingFile unexpected working file: %s\n", path.c_str());
        _temporary = false;
    }
}

bool Asset::CreatePicon(Dib*, Clip*) {
    TracePrintf("%s: missing CreatePicon\n", GetRuntimeClass()->m_lpszClassName);
    return false;
}

RefPtr<Dib> Asset::GetImage(int, int, int, double) {
    return nullptr;
}

RefPtr<Dib> Asset::Render(int, int, int, double, bool) {
    return nullptr;
}

bool Asset::IsWidescreen(bool* flag) {
    if (flag != nullptr) *flag = false;
    return IsCurrentMovieWide();
}

std::string Asset::GetKindText(const Clip*) const {
    return {};
}

std::string Asset::GetDisplayName(const Clip*) const {
    const std::string title = GetTitle();
    const std::string file_title = FileTitleOf(GetPath());
    // With the title "Song" and the path "/m/track1.mp3" this gives "Song [track1]". When both are
    // "track1" the translated file title below is used instead.
    if (!title.empty() && title != file_title) return title + " [" + file_title + "]";
    if (!_temporary) {
        AString translated(file_title);
        translated.Translate();
        return translated;
    }
    return {};
}

std::string Asset::GetListLine(const Clip*) const {
    return {};
}

// Writes the marker and, in a project archive, the file behind it. Other archives get the marker
// alone, so what they describe can be restored only while the file itself still exists.
void Asset::StoreWorkingFile(CArchive& ar) {
    if (IsProjectArchive(ar)) {
        if (_temporary) {
            WriteFileToArchive(ar, GetPath());
            return;
        }
        if (IsWorkingFileTitle(_path)) TracePrintf("Asset::StoreWorkingFile oops: %s\n", _path.c_str());
        ar << static_cast<DWORD>(kNoWorkingFile);
        return;
    }
    ar << static_cast<DWORD>(_temporary ? kWorkingFileInPlace : kNoWorkingFile);
}

void Asset::WriteFileToArchive(CArchive& ar, const std::string& path) {
    // The whole file is read before anything is written, so that a file that cannot be read fails
    // the save instead of storing a project that silently lost it.
    CFile file;
    CFileException error(CFileException::none, 0, path);
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error)) {
        TracePrintf("Asset::WriteFileToArchive length 0: %s\n", _path.c_str());
        throw error;
    }
    const uint64_t length = file.GetLength();
    if (length == 0) {
        // Nothing to lose: the asset reads back as not temporary.
        TracePrintf("Asset::WriteFileToArchive length 0: %s\n", _path.c_str());
        // This count is the same value as kNoWorkingFile, and the reader stops after it, so
        // neither a path nor bytes may follow.
        ar << static_cast<DWORD>(0);
        return;
    }
    // The limit keeps a count apart from the in-place marker: the largest count is 0x7FFFFFFF and
    // kWorkingFileInPlace is 0x80000000.
    if (length > kMaxEmbeddedBytes) CFileException::Throw(CFileException::diskFull, path);
    const uint32_t count = static_cast<uint32_t>(length);
    std::vector<BYTE> bytes(count);
    const uint32_t got = file.Read(bytes.data(), count);
    // The file may have shrunk since its length was taken. The check stands before the first
    // write, as a count larger than the bytes behind it would make the rest of the archive
    // unreadable.
    if (got != count) {
        TracePrintf("Asset::WriteFileToArchive: read %d, got %d\n", static_cast<int>(count), static_cast<int>(got));
        CFileException::Throw(CFileException::endOfFile, path);
    }
    ar << static_cast<DWORD>(count);
    ar << path;
    ar.Write(bytes.data(), count);
}

// The marker has three readings: 0 is no working file, 0x80000000 is a file in place, and a value
// between them is the byte count. A marker of 3000 is thus followed by the stored path and 3000
// bytes. True means that the block was read, not that the file was written: a failed write shows
// as an empty new_path.
bool Asset::ReadFileFromArchive(CArchive& ar, std::string& stored_path, std::string& new_path, uint32_t& marker) {
    DWORD value = 0;
    ar >> value;
    marker = value;
    if (marker == kNoWorkingFile || marker == kWorkingFileInPlace) return false;
    // No store writes a count of 0x80000001 or more: such an archive is damaged.
    if (marker > kMaxEmbeddedBytes) CArchiveException::Throw(CArchiveException::genericException, ar.m_strFileName);
    ar >> stored_path;
    std::vector<BYTE> bytes;
    // The count is checked against the data as it is read, never allocated blindly.
    constexpr uint32_t kStep = 1u << 20;
    // Reads in steps of 1 MiB: a count of 2500000 takes two steps of 1048576 bytes and a last one
    // of 402848. The buffer's size runs at most one step ahead of the data read, whatever the
    // marker claims.
    for (uint32_t left = marker; left > 0;) {
        const uint32_t step = left < kStep ? left : kStep;
        const std::size_t at = bytes.size();
        bytes.resize(at + step);
        ar.ReadExact(bytes.data() + at, step);
        left -= step;
    }
    // The stored path serves as a model for the extension only; the folder and the number are the
    // manager's own.
    new_path = GetAssetManager().WriteAuxiliaryFile(stored_path, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return true;
}

void Asset::LoadWorkingFile(CArchive& ar) {
    std::string stored_path;
    std::string new_path;
    uint32_t marker = kNoWorkingFile;
    const bool embedded = ReadFileFromArchive(ar, stored_path, new_path, marker);
    if (marker == kNoWorkingFile) {
        _temporary = false;
        return;
    }
    AssetManager& manager = GetAssetManager();
    if (marker == kWorkingFileInPlace) {
        // Only a file of the temporary-files folder may become a working file: the asset manager
        // deletes working files, so a damaged or crafted archive must not hand it any other file.
        manager.ReclaimFile(_path);
        if (!manager.IsInTemporaryFolder(_path)) {
            TracePrintf("Asset::LoadWorkingFile: '%s' is no working file\n", _path.c_str());
        } else if (FileExists(_path)) {
            // The file can be gone although the archive names it, since ReleaseFile deletes queued
            // files once their total reaches the limit.
            _temporary = true;
        } else {
            TracePrintf("Asset::LoadWorkingFile: reclaimed file '%s' is missing\n", _path.c_str());
        }
        return;
    }
    if (embedded) {
        manager.ReclaimFile(_path);
        if (new_path.empty()) {
            // Keep what the project named, and let the user know that its content is lost.
            AString text;
            text.Format(AString::LoadResourceString(ids::kWorkingFileNotRestored).c_str(), stored_path.c_str());
            GetViewState().ShowMessage(text, Buttons::kOk, true);
            _temporary = false;
            return;
        }
        SetTemporaryWorkingFile(new_path);
    }
}

// The flag is set first so that SetWorkingFile can still clear it for a title without "_". An
// empty path clears both the flag and the path.
void Asset::SetTemporaryWorkingFile(const std::string& path) {
    _temporary = !path.empty();
    SetWorkingFile(path);
}

void Asset::WriteClipXml(XmlNode* element, const std::string& file, MediaFile* media) {
    element->AppendChild("ClipIn", _in_point.FormatLong());
    element->AppendChild("ClipDuration", _duration.FormatLong());
    RefPtr<XmlElement> node;
    element->AppendChild("MediaFile", file, &node);
    if (media != nullptr && node) {
        const Timecode duration = media->GetDuration();
        // A duration of 0 is taken as unknown and the attribute is left out.
        if (duration != 0) node->SetAttribute("Duration", duration.FormatLong());
    }
}

// An element that is missing or empty leaves its field as it was. The times may have changed even
// when the result is false, which speaks of "MediaFile" alone; `file` is then untouched.
bool Asset::ReadClipXml(XmlNode* element, std::string* file) {
    std::string text;
    if (element->GetChildText("ClipIn", text) && !text.empty()) _in_point = Timecode(text.c_str());
    text.clear();
    if (element->GetChildText("ClipDuration", text) && !text.empty()) _duration = Timecode(text.c_str());
    RefPtr<XmlElement> media;
    if (!element->FindChildElement("MediaFile", media) || !media) return false;
    file->clear();
    media->GetText(*file);
    return true;
}

bool Asset::WriteToXml(XmlNode* element) {
    if (element == nullptr) return false;
    MediaFile* file = GetVideoMediaFile();
    // The video file is preferred for the duration, and the audio file is asked only when there is
    // none.
    if (file == nullptr) file = GetAudioMediaFile();
    WriteClipXml(element, GetPath(), file);
    return true;
}

bool Asset::ReadFromXml(XmlNode* element) {
    if (element == nullptr) return false;
    std::string file;
    // Goes through SetWorkingFile, so XML can end an asset's temporary state but not begin it. A
    // missing "MediaFile" keeps the old path and still counts as success.
    if (ReadClipXml(element, &file)) SetWorkingFile(file);
    return true;
}

}  // namespace fw
