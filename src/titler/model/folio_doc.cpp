/*
 * Stores and loads a title document's header, and keeps its window number, title and modified
 * mark. Serialize writes the header with a directory of file offsets that are still zero, and
 * notes their place in directory_position; WriteAfterBody and SetFirstPictureOffset later patch
 * real offsets in there. SaveToFile runs Serialize, AfterSerialize and WriteAfterBody on one file
 * and commits it last, while LoadFromFile reads through the same Serialize. While an archive is at
 * work the document holds objects in three lists, and AfterSerialize lets them go and puts the
 * screen geometry back, so it has to follow a failed run as well. The picture readers use the
 * directory and the document's path to open the file again.
 */
#include "titler/model/folio_doc.h"

#include <cstring>
#include <set>
#include <stdexcept>

#include "platform/system/atomic_file.h"
#include "platform/ui/mdi.h"
#include "resources/command_ids.h"
#include "titler/klang/kerror.h"
#include "titler/klang/kobj.h"
#include "titler/model/kgen_doc.h"
#include "titler/render/glyph.h"
#include "titler/render/pixarr.h"

namespace fw::titler {
namespace {

constexpr char kMagic[4] = {'k', 'i', 'r', 'o'};
// The highest header schema accepted when loading; storing picks one from 1 to 4.
constexpr WORD kNewestHeader = 4;
// Headers from other writers are checked against these before anything is sized by them.
constexpr DWORD kMaxDirectory = 4096;
constexpr DWORD kMaxFrameSide = 16384;

// Keeps what an archive read, and shares equal objects while storing, for title documents.
struct TitleObjects : ArchiveDocumentObjects {
    // The document holds a reference to each object read until AfterSerialize or DeleteContents
    // clears the list.
    void Keep(CDocument* document, KOBJ* object) override {
        if (auto* folio = dynamic_cast<FOLIO_DOC*>(document))
            folio->loaded_objects.emplace_back(object);
    }
    // Returns the object the archive should write: the given one, or an equal one stored earlier.
    // When B equals an already stored A, A comes back and the archive writes a reference instead
    // of a second copy. Archives without a memory kind do not share.
    KOBJ* PrepareStore(CArchive& ar, KOBJ* object) override {
        auto* folio = dynamic_cast<FOLIO_DOC*>(ar.m_pDocument);
        if (!folio)
            return object;
        // The archive knows what it wrote by address: a temporary written and then freed must
        // not leave its address to a later object, which would be stored as a reference to it.
        folio->written_objects.emplace_back(object);
        if (!ArchiveMemoryKind(ar) || !object->IsShareable(folio))
            return object;
        // The class is compared before IsEqual, so objects of different classes are not compared
        // by content.
        for (const KPTR<KOBJ>& stored : folio->stored_objects)
            if (stored.get() != object && stored->SameClass(object) && stored->IsEqual(object))
                return stored.get();
        folio->stored_objects.emplace_back(object);
        return object;
    }
};

// Schema, name length, then the name without a closing zero. Serialize reads the same layout back
// and refuses a length of 64 or more, so a class name must stay shorter than that.
void WriteClassRecord(CArchive& ar, const CRuntimeClass* run_time_class) {
    const auto length = static_cast<WORD>(std::strlen(run_time_class->m_lpszClassName));
    ar << static_cast<WORD>(run_time_class->m_wSchema) << length;
    ar.Write(run_time_class->m_lpszClassName, length);
}

}  // namespace

const std::string& ControlVersionText() {
    static const std::string version = "1.0.0.640";
    return version;
}

// The hook object is static because the archive code keeps its address. Each constructor calls
// this, and repeated calls change nothing.
void InstallTitleArchiveHooks() {
    static TitleObjects objects;
    if (GetArchiveDocumentObjects() != &objects)
        SetArchiveDocumentObjects(&objects);
}

IMPLEMENT_DYNCREATE(FOLIO_DOC, CObject)

FOLIO_DOC::FOLIO_DOC()
    : version_text(ControlVersionText()),
      frame_format(GetCurrentFrameFormat()),
      frame_format_copy(GetCurrentFrameFormat()),
      cap_size_mode(CapSizePreference()) {
    InstallTitleArchiveHooks();
    // Gives frame_box, frame_aspect and load_scale their first values from the screen.
    AfterSerialize();
    constexpr UINT kCutCommand = ids::kCommandCut, kCopyCommand = ids::kCommandCopy,
                   kPasteCommand = ids::kCommandPaste;
    Commands().On(kCutCommand, [this] { OnCut(); }).Update([this](CCmdUI* ui) { OnUpdateCut(ui); });
    Commands().On(kCopyCommand, [this] { OnCopy(); }).Update([this](CCmdUI* ui) { OnUpdateCopy(ui); });
    Commands().On(kPasteCommand, [this] { OnPaste(); }).Update([this](CCmdUI* ui) { OnUpdatePaste(ui); });
}

FOLIO_DOC::~FOLIO_DOC() = default;

// Back to the state of an empty document. The directory keeps one entry of 0, which ReadPictureAt
// takes as "no picture".
void FOLIO_DOC::DeleteContents() {
    name.clear();
    frame_format = frame_format_copy = GetCurrentFrameFormat();
    version_text = ControlVersionText();
    build = kBuildNumber;
    loaded_objects.clear();
    stored_objects.clear();
    written_objects.clear();
    directory.assign(1, 0);
    cap_size_mode = CapSizePreference();
    load_report.Clear();
    CDocument::DeleteContents();
}

// Ends a store or load. Loading sets the frame fields and load_scale to the file's units for the
// time of the read; here they return to the screen's, and the object lists are released.
void FOLIO_DOC::AfterSerialize() {
    const ScreenBox& screen = GetScreenBox();
    frame_box.Set(screen.left, screen.top, screen.right, screen.bottom);
    frame_aspect = screen.aspect;
    load_scale = 1.0;
    loaded_objects.clear();
    stored_objects.clear();
    written_objects.clear();
}

// The 0 returned here is raised to 1 by Serialize, so a directory written to a file has at least
// one entry.
std::uint32_t FOLIO_DOC::GetPictureCount(std::uint32_t* pages, std::uint32_t* extra) {
    *pages = 0;
    *extra = 0;
    return 0;
}

// The title shows the flag as a star, so it is rebuilt only when the flag changes.
void FOLIO_DOC::SetModified(bool modified) {
    const bool changed = modified != IsModified();
    SetModifiedFlag(modified);
    if (changed)
        UpdateTitle();
}

// A positive number is taken as it is, even if another window has it. Otherwise the lowest number
// not used by another FOLIO_DOC of the same template is chosen: with 1, 2 and 4 taken it is 3.
// Without a multi-document template the result is 1.
void FOLIO_DOC::NumberWindow(int wanted) {
    int number = wanted;
    if (number <= 0) {
        std::set<int> taken;
        if (auto* owner = dynamic_cast<CMultiDocTemplate*>(GetDocTemplate()))
            for (CDocument* other : owner->GetDocuments())
                if (auto* folio = dynamic_cast<FOLIO_DOC*>(other); folio && folio != this)
                    taken.insert(folio->window_number);
        for (number = 1; taken.count(number); ++number) {
        }
    }
    window_number = number;
    UpdateTitle();
}

std::string FOLIO_DOC::GetTypeName() const {
    return window_number > 1 ? kind_name + "." + std::to_string(window_number) : kind_name;
}

// File name without folders and without its last extension: "/shows/news.v2.ext" gives "news.v2".
// A dot in first place is not an extension, so ".draft" stays whole. An empty path gives an empty
// name.
std::string FOLIO_DOC::GetDisplayName() const {
    const std::string& path = GetPathName();
    const auto slash = path.find_last_of('/');
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = file.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        file.resize(dot);
    return file;
}

// Builds name, star, " - " and type, such as "news* - Title.2". With no name at all only the type
// is shown, without a star.
void FOLIO_DOC::UpdateTitle() {
    std::string title = GetDisplayName();
    if (title.empty())
        title = GetDefaultName();
    const std::string type = GetTypeName();
    if (!title.empty()) {
        if (IsModified())
            title += "*";
        if (!type.empty())
            title += " - ";
    }
    SetTitle(title + type);
}

int FOLIO_DOC::TitleKind() const {
    if (kind != 1)
        return kind;
    return window_number > 1 ? -5 : -6;
}

// Levels 0 and 3 take effect at once; others can only raise the level. At 2 a request for 1 is
// ignored, while 0 resets it.
void FOLIO_DOC::RequestRedraw(int level) {
    if (level == 0 || level == 3 || level > redraw_level)
        redraw_level = level;
}

// Storing and loading must keep the same field order. A file gets a new directory; a memory image
// keeps the present one and adds path and modified flag, so that a document restored from it still
// finds its pictures on disk.
void FOLIO_DOC::Serialize(CArchive& ar) {
    const bool file = ArchiveIsFile(ar);
    if (ar.IsStoring()) {
        ar.Write(kMagic, 4);
        cap_size_mode = CapSizePreference();
        std::uint32_t n = static_cast<std::uint32_t>(directory.size());
        if (file) {
            std::uint32_t pages = 0, extra = 0;
            n = GetPictureCount(&pages, &extra);
        }
        if (n == 0)
            n = 1;
        schema4_value = GetSchema4Value();
        // The lowest schema that can hold the data. Each one includes the fields of those below:
        // with cap_size_mode set and one picture it is 3, and the count of 1 is written too.
        const WORD schema = schema4_value ? 4 : cap_size_mode ? 3 : n > 1 ? 2 : 1;
        SerializeSchema(ar, this, schema);
        WriteClassRecord(ar, GetRuntimeClass());
        version_text = ControlVersionText();
        build = kBuildNumber;
        ar << version_text << static_cast<DWORD>(build);
        frame_format.Serialize(ar);
        ar << GetScreenBox().Height() << name;
        if (schema >= 2)
            ar << static_cast<DWORD>(n);
        // The file position is right only once the archive's buffer is written out. The noted
        // place is that of the extra object's offset; the directory entries follow 4 bytes later.
        ar.Flush();
        directory_position = static_cast<std::uint32_t>(ar.GetFile()->GetPosition());
        // Offsets from an earlier file mean nothing in the new one, so zeros reserve the space
        // until they are patched.
        if (file) {
            extra_object_offset = 0;
            directory.assign(n, 0);
        }
        ar << static_cast<DWORD>(extra_object_offset);
        for (std::uint32_t entry : directory)
            ar << static_cast<DWORD>(entry);
        if (schema >= 3)
            ar << static_cast<DWORD>(cap_size_mode ? 1 : 0);
        if (schema >= 4)
            ar << static_cast<DWORD>(schema4_value);
        if (!file)
            ar << GetPathName() << static_cast<BYTE>(IsModified() ? 1 : 0);
        return;
    }

    const std::string error = ModelMessage(kMsgNotATitle, GetTypeName().c_str());
    // The old format has a mark of two bytes and the newer one of four, so only two are read at
    // first; reading four would swallow header data of an old file.
    BYTE lead[2] = {};
    ar.ReadExact(lead, 2);
    if (lead[0] == 0xC0 && lead[1] == 0xDE) {
        version_text = "0.8";
        build = 0;
    } else {
        BYTE rest[2] = {};
        ar.ReadExact(rest, 2);
        const BYTE magic[4] = {lead[0], lead[1], rest[0], rest[1]};
        if (std::memcmp(magic, kMagic, 4) != 0)
            throw FOLIO_EXCEPTION(error, 0);
        build = kBuildNumber;
    }
    const WORD schema = SerializeSchema(ar, this, kNewestHeader);
    WORD class_schema = 0, length = 0;
    ar >> class_schema >> length;
    // Checked before the string is sized by it.
    if (length >= 64)
        throw FOLIO_EXCEPTION(error, 0);
    std::string class_name(length, '\0');
    ar.ReadExact(class_name.data(), length);
    const CRuntimeClass* named = CRuntimeClass::FromName(class_name.c_str());
    // The class must be exactly this document's own, with the same class schema; a file of a
    // derived class is refused as well.
    if (!named || !named->IsDerivedFrom(GetRuntimeClass()) || named != GetRuntimeClass() ||
        class_schema != named->m_wSchema)
        throw FOLIO_EXCEPTION(error, 0);
    if (!IsOldFormat()) {
        DWORD written_build = 0;
        ar >> version_text >> written_build;
        build = written_build;
    }
    FRAME_FORMAT format;
    format.Serialize(ar);
    double unit_height = 0;
    ar >> unit_height;
    // The ranges are written as negated "inside" tests so that a NaN fails them too. They must
    // come before unit_height is used as a divisor below.
    if (format.Width() <= 0 || format.Height() <= 0 || DWORD(format.Width()) > kMaxFrameSide ||
        DWORD(format.Height()) > kMaxFrameSide || !(format.aspect > 0.01 && format.aspect < 100) ||
        !(unit_height > 1e-9 && unit_height < 1e12))
        throw FOLIO_EXCEPTION(error, 0);
    frame_format = frame_format_copy = format;
    // The frame is centred on the origin in the file's units: height 10 and aspect 1.5 give left
    // -7.5, top 5, right 7.5, bottom -5. With a screen height of 20, load_scale is then 2.
    frame_box.Set(-unit_height * format.aspect / 2, unit_height / 2, unit_height * format.aspect / 2, -unit_height / 2);
    frame_aspect = format.aspect;
    load_scale = GetScreenBox().Height() / unit_height;
    ar >> name;
    DWORD n = 1;
    if (schema >= 2)
        ar >> n;
    if (n == 0 || n > kMaxDirectory)
        throw FOLIO_EXCEPTION(error, 0);
    DWORD extra = 0;
    ar >> extra;
    extra_object_offset = extra;
    directory.assign(n, 0);
    for (DWORD i = 0; i < n; ++i) {
        DWORD entry = 0;
        ar >> entry;
        directory[i] = entry;
    }
    // The directory ends at the first 0, but keeps at least one entry: {120, 400, 0, 900} becomes
    // {120, 400}, and {0, 50} becomes {0}.
    if (n > 1)
        for (std::size_t i = 0; i < directory.size(); ++i)
            if (directory[i] == 0) {
                directory.resize(std::max<std::size_t>(i, 1));
                break;
            }
    // Lower schemas lack these fields, and the zeros then reset the members.
    DWORD cap = 0, value = 0;
    if (schema >= 3)
        ar >> cap;
    cap_size_mode = cap & 1;
    if (schema >= 4)
        ar >> value;
    schema4_value = value;
    if (!file) {
        std::string path;
        BYTE modified = 0;
        ar >> path >> modified;
        if (!path.empty())
            CDocument::SetPathName(path, FALSE);
        CDocument::SetModifiedFlag(modified != 0);
    }
}

// Appends the extra object and patches its offset into the header. Serialize must have stored to
// this same file before, since it sets directory_position, and its archive must be closed, because
// this code seeks in the file directly.
void FOLIO_DOC::WriteAfterBody(CFile* file) {
    CObject* extra = GetExtraObject();
    if (!extra)
        return;
    const std::uint64_t at = file->SeekToEnd();
    {
        CArchive ar(file, CArchive::store, 512);
        ar.m_pDocument = this;
        extra->Serialize(ar);
        ar.Close();
    }
    // SaveToFile has already called AfterSerialize, so what this second archive recorded is
    // released here.
    written_objects.clear();
    extra_object_offset = static_cast<std::uint32_t>(at);
    // Low byte first: an offset of 0x0102 is written as 02 01 00 00.
    const BYTE bytes[4] = {BYTE(at), BYTE(at >> 8), BYTE(at >> 16), BYTE(at >> 24)};
    file->Seek(directory_position, CFile::begin);
    file->Write(bytes, 4);
    file->SeekToEnd();
}

void FOLIO_DOC::SetFirstPictureOffset(CFile* file, std::uint32_t offset) {
    if (directory.empty())
        return;
    directory[0] = offset;
    // The position is put back at the end, so a caller in the middle of writing can go on where it
    // was.
    const std::uint64_t end = file->GetPosition();
    const BYTE bytes[4] = {BYTE(offset), BYTE(offset >> 8), BYTE(offset >> 16), BYTE(offset >> 24)};
    file->Seek(directory_position + 4, CFile::begin);
    file->Write(bytes, 4);
    file->Seek(static_cast<std::int64_t>(end), CFile::begin);
}

bool FOLIO_DOC::SaveToFile(const std::string& path, bool silent) {
    // An empty path saves under the document's present name.
    const std::string target = path.empty() ? GetPathName() : path;
    // Glyphs read from the file being replaced would be looked for at offsets it no longer has.
    GetGlyphCache().DropOwnersNamed(target);
    AtomicFile file(target);
    try {
        if (!file.IsReady())
            throw std::runtime_error(file.LastError().empty() ? "cannot create the file" : file.LastError());
        {
            // With bNoFlushOnDelete the destructor writes nothing when an exception unwinds, so
            // the explicit Close is what brings out the last buffered bytes.
            CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete, 512);
            ar.m_pDocument = this;
            Serialize(ar);
            ar.Close();
        }
        AfterSerialize();
        WriteAfterBody(&file);
        if (!file.Commit())
            throw std::runtime_error(file.LastError());
    } catch (const std::exception& error) {
        AfterSerialize();
        file.Discard();
        if (!silent)
            ReportSaveLoadException(target, error, true, 0);
        return false;
    }
    // Reached only after Commit, so a failed save leaves the modified flag and the path as they
    // were.
    CDocument::SetModifiedFlag(FALSE);
    CDocument::SetPathName(target, FALSE);
    UpdateTitle();
    return true;
}

bool FOLIO_DOC::LoadFromFile(const std::string& path, bool silent) {
    CFile file;
    CFileException failure(CFileException::none, 0, path);
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &failure)) {
        if (silent)
            last_error = failure.what();
        else
            ReportSaveLoadException(path, failure, false, 0);
        return false;
    }
    // The old contents go only once the file is open; a path that cannot be opened leaves the
    // document untouched.
    DeleteContents();
    CDocument::SetPathName(path, FALSE);
    try {
        CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete, 4096);
        ar.m_pDocument = this;
        Serialize(ar);
        ar.Close();
    } catch (const std::exception& error) {
        // A half-read document is emptied rather than kept.
        AfterSerialize();
        DeleteContents();
        if (silent)
            last_error = error.what();
        else
            ReportSaveLoadException(path, error, false, 0);
        return false;
    }
    AfterSerialize();
    CDocument::SetModifiedFlag(FALSE);
    UpdateTitle();
    return true;
}

// Reads the header into this document, replacing its fields. AfterSerialize is not called, so on
// success frame_box, frame_aspect and load_scale stay in the file's units. Errors give false
// without a message.
bool FOLIO_DOC::ReadHeader(const std::string& path, CFile* file) {
    if (!path.empty())
        CDocument::SetPathName(path, FALSE);
    try {
        CFile own;
        if (!file) {
            if (!own.Open(GetPathName(), CFile::modeRead | CFile::shareDenyWrite))
                return false;
            file = &own;
        }
        file->SeekToBegin();
        CArchive ar(file, CArchive::load | CArchive::bNoFlushOnDelete, 512);
        ar.m_pDocument = this;
        // Named with its class so that an override in a derived class does not run and read on
        // into the body.
        FOLIO_DOC::Serialize(ar);
        ar.Abort();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Null without a message means no path, no offset or a file that cannot be opened; an error while
// reading is also reported.
KPTR<PIXARR> FOLIO_DOC::ReadPicture(const std::string& path, std::uint32_t offset) {
    if (path.empty() || offset == 0)
        return nullptr;
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
        return nullptr;
    KPTR<PIXARR> picture;
    try {
        file.Seek(offset, CFile::begin);
        CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete, 512);
        ar.m_pDocument = this;
        // Aborts the archive while the file is still open, then lets the outer handler report the
        // error.
        try {
            picture = new PIXARR(kPixarrColour, 1, 1,
                                 SizeBox{frame_format.Width(), frame_format.Height(), frame_format.aspect});
            picture->Serialize(ar);
        } catch (...) {
            ar.Abort();
            throw;
        }
        AfterSerialize();
        ar.Close();
    } catch (const std::exception& error) {
        AfterSerialize();
        file.Abort();
        ReportSaveLoadException(path, error, false, 61697);
        return nullptr;
    }
    file.Close();
    return picture;
}

KPTR<PIXARR> FOLIO_DOC::ReadPictureAt(std::size_t index) {
    if (index >= directory.size() || directory[index] == 0 || GetPathName().empty())
        return nullptr;
    return ReadPicture(GetPathName(), directory[index]);
}

// A negative page throws, while one past the directory's end gives null.
KPTR<PIXARR> FOLIO_DOC::ReadPagePicture(int page) {
    if (page < 0)
        throw std::invalid_argument("page index below 0");
    return ReadPictureAt(std::size_t(page));
}

// badIndex while saving means that the archive ran out of object numbers, so it gets a plainer
// text. last_error is set even when there is no message service.
void FOLIO_DOC::ReportSaveLoadException(const std::string& path, const std::exception& error, bool saving, unsigned) {
    const auto* archive = dynamic_cast<const CArchiveException*>(&error);
    if (saving && archive && archive->m_cause == CArchiveException::badIndex)
        last_error = "Trying to save too many objects.";
    else
        last_error = path.empty() ? std::string(error.what()) : "File '" + path + "': " + error.what();
    if (MessageServices* services = GetMessageServices())
        services->ShowMessage(last_error, true);
}

// Stores `object`, or the document itself when it is null, and returns false after reporting an
// error.
bool StoreDocumentImage(FOLIO_DOC* document, CFile* file, CObject* object) {
    CObject* target = object ? object : document;
    auto attempt = [&]() {
        CArchive ar(file, CArchive::store | CArchive::bNoFlushOnDelete, 512);
        ar.m_pDocument = document;
        try {
            target->Serialize(ar);
            ar.Close();
        } catch (...) {
            ar.Abort();
            throw;
        }
        document->AfterSerialize();
    };
    try {
        attempt();
        return true;
    } catch (const CArchiveException& error) {
        document->AfterSerialize();
        auto* memory = dynamic_cast<MEMFILE*>(file);
        // Too many objects in a memory file that does not share yet is worth a second try: sharing
        // lets equal objects be stored once. The file is emptied first, since the failed run left
        // part of its output there.
        if (memory && !memory->SharesObjects() && error.m_cause == CArchiveException::badIndex) {
            memory->Empty();
            memory->SetShareObjects(true);
            try {
                attempt();
                return true;
            } catch (const std::exception& again) {
                document->AfterSerialize();
                document->ReportSaveLoadException({}, again, true, 0);
                return false;
            }
        }
        document->ReportSaveLoadException({}, error, true, 0);
        return false;
    } catch (const std::exception& error) {
        document->AfterSerialize();
        document->ReportSaveLoadException({}, error, true, 0);
        return false;
    }
}

}  // namespace fw::titler
