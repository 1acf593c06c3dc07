#include "app/model/source_tape.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>

#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/scene.h"
#include "app/foundation/astring.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"
#include "platform/system/atomic_file.h"
#include "platform/system/file.h"
#include "platform/system/files.h"
#include "platform/system/paths.h"
#include "platform/text/char_class.h"
#include "resources/string_ids.h"

namespace fw {

IMPLEMENT_SERIAL(TapeSync, CObject, VERSIONABLE_SCHEMA | 4)
IMPLEMENT_SERIAL(SourceTape, RefObject, VERSIONABLE_SCHEMA | 3)
FW_IMPLEMENT_MEMCLASS(SourceTape, "SourceTape")

// ---- TapeSync ------------------------------------------------------------------------------------

void TapeSync::AddRecord(Timecode position, uint16_t dropped) {
    _drop_positions.push_back(position.GetValue());
    _drop_counts.push_back(dropped);
}

Timecode TapeSync::FramesToTapeCounter(Timecode frames) const {
    const int count = GetCount();
    if (count == 0) return frames;
    const int32_t relative = frames.GetValue() - (_owner ? _owner->GetStart().GetValue() : 0);
    const auto first_at_or_after = std::find_if(_drop_positions.begin(), _drop_positions.end(),
                                                [relative](int32_t position) { return position >= relative; });
    int used = -1;
    if (first_at_or_after == _drop_positions.end()) {
        used = count - 1;
    } else if (first_at_or_after != _drop_positions.begin()) {
        used = static_cast<int>(first_at_or_after - _drop_positions.begin()) - 1;
    }
    const int dropped = used < 0 ? 0 : _drop_counts[static_cast<size_t>(used)];
    TracePrintf("TapeSync::FramesToTapeCounter(): adding %d dropped frames\n", dropped);
    return frames.GetValue() + dropped;
}

void TapeSync::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        const size_t count = std::min(_drop_counts.size(), _drop_positions.size());
        _drop_counts.resize(count);
        _drop_positions.resize(count);
        ar.WriteCount(count);
        for (uint16_t dropped : _drop_counts) ar << WORD(dropped);
        ar.WriteCount(count);
        for (int32_t position : _drop_positions) ar << LONG(position);
        return;
    }
    // Every element is read before it is kept, so a count larger than the file stops at its end.
    std::vector<uint16_t> counts;
    for (ULONGLONG n = ar.ReadCount(); n > 0; --n) {
        WORD dropped = 0;
        ar >> dropped;
        counts.push_back(dropped);
    }
    std::vector<int32_t> positions;
    for (ULONGLONG n = ar.ReadCount(); n > 0; --n) {
        LONG position = 0;
        ar >> position;
        positions.push_back(position);
    }
    if (positions.size() != counts.size()) CArchiveException::Throw(CArchiveException::badIndex, ar.m_strFileName);
    _drop_counts = std::move(counts);
    _drop_positions = std::move(positions);
}

// ---- SourceTape ----------------------------------------------------------------------------------

namespace {

std::string WithExtension(const std::string& path, UINT extension_id) {
    AString changed(path);
    changed.ChangeExtension(AString::LoadResourceString(extension_id, false, true));
    return changed;
}

bool IsElementaryVideo(const std::string& path) {
    return MediaFile::ExtensionEquals(path, ".m1v") || MediaFile::ExtensionEquals(path, ".mpv");
}

// Every scene clip of the list comes to refer to `tape`; other clips are traced under `caller`.
void PointScenesAt(ClipList& scenes, SourceTape* tape, const char* caller) {
    for (const RefPtr<Clip>& clip : scenes.Clips()) {
        if (Scene* scene = dynamic_cast<Scene*>(clip->GetAsset())) {
            scene->SetSourceTape(tape);
        } else {
            TracePrintf("%s: not a Scene!\n", caller);
        }
    }
}

// A file at `path` that a scene file may not replace: one that is there, is not empty and does not
// start with a scene file's magic (a folder, a text of the user's, another program's file).
bool IsForeignFile(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) return false;
    if (!std::filesystem::is_regular_file(status)) return true;
    std::ifstream in(path, std::ios::binary);
    if (!in) return true;
    unsigned char head[4] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const std::streamsize got = in.gcount();
    if (got == 0) return false;
    if (got < 4) return true;
    const uint32_t magic = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
    return magic != SourceTape::kSceneFileMagic;
}

// The scenes' last frame, in frames of the video: the end of the scene that reaches furthest.
Timecode EndOfScenes(const ClipList& scenes) {
    Timecode end = 0;
    for (const RefPtr<Clip>& clip : scenes.Clips())
        if (const Scene* scene = dynamic_cast<const Scene*>(clip->GetAsset()))
            end = std::max(end, Timecode(scene->GetInPoint().GetValue() + scene->GetDuration().GetValue()));
    return end;
}

}  // namespace

SourceTape::SourceTape() = default;

SourceTape::SourceTape(const std::string& name, Timecode start) : _name(name), _start(start) {
    ReadSceneFileHeader();
}

SourceTape::SourceTape(const SourceTape& other)
    : RefObject(other),
      _name(other._name),
      _start(other._start),
      _flags(other._flags),
      _scene_file_present(other._scene_file_present) {
    std::lock_guard guard(other._media_lock);
    _audio_file = other._audio_file;
    _video_file = other._video_file;
}

SourceTape::~SourceTape() {
    delete _tape_sync;
}

RefObject* SourceTape::Clone() const {
    return new SourceTape(*this);
}

void SourceTape::SetName(const std::string& name) {
    _name = name;
    ReadSceneFileHeader();
    ReleaseMediaFiles();
}

std::string SourceTape::GetTitle() const {
    AString title(_name);
    title.GetFileTitle();
    return title;
}

bool SourceTape::IsSameTape(const SourceTape* other) const {
    return other != nullptr && text::ToLower(_name) == text::ToLower(other->_name);
}

// Opening a file takes long (a graph is built for it), so it happens outside the lock. When another
// thread kept a file of this tape meanwhile, that one serves and the one opened here is closed:
// a file that one caller still reads is never replaced under it.
MediaFile* SourceTape::KeepMediaFile(RefPtr<MediaFile>& slot, const std::string& path, int kind) {
    {
        std::lock_guard guard(_media_lock);
        if (slot) return slot->IsOpen() ? slot.Get() : nullptr;
    }
    RefPtr<MediaFile> opened = MediaFile::Create(path, kind, 0);
    std::lock_guard guard(_media_lock);
    if (!slot) slot = opened;
    return slot && slot->IsOpen() ? slot.Get() : nullptr;
}

MediaFile* SourceTape::GetVideoFile() {
    return KeepMediaFile(_video_file, _name, kVideoStream);
}

MediaFile* SourceTape::GetAudioFile() {
    const std::string path = IsElementaryVideo(_name) ? WithExtension(_name, ids::kWaveFileExtension) : _name;
    return KeepMediaFile(_audio_file, path, kAudioStream);
}

void SourceTape::ReleaseMediaFiles() {
    RefPtr<MediaFile> audio, video;
    std::lock_guard guard(_media_lock);
    audio = std::move(_audio_file);
    video = std::move(_video_file);
}

void SourceTape::SetScenes(ClipList* scenes) {
    _scenes = scenes;
}

TapeSync* SourceTape::GetTapeSync() {
    if (_tape_sync == nullptr) {
        RefPtr<ClipList> kept = _scenes;
        ReadSceneFile();
        _scenes = kept;
    }
    return _tape_sync;
}

void SourceTape::DropTapeSync() {
    delete _tape_sync;
    _tape_sync = nullptr;
}

void SourceTape::SetTapeSync(TapeSync* sync) {
    if (sync == _tape_sync) return;
    delete _tape_sync;
    _tape_sync = sync;
    if (_tape_sync) _tape_sync->SetOwner(this);
}

void SourceTape::SetFlags(uint16_t mask, bool on) {
    _flags = on ? uint16_t(_flags | mask) : uint16_t(_flags & ~mask);
}

void SourceTape::SetAspect(int wide) {
    SetFlags(kAspectSet, true);
    SetFlags(kWide, wide == 1);
}

int SourceTape::GetAspect(int* fixed) {
    if (fixed) *fixed = _scene_file_present;
    if (_scene_file_present || TestFlags(kAspectSet)) return TestFlags(kWide) ? 1 : 0;
    MediaFile* video = GetVideoFile();
    return video && video->IsWidescreen() ? 1 : 0;
}

Timecode SourceTape::ToTapeCounter(Timecode frames, bool apply_drops) {
    Timecode counter = frames;
    if (apply_drops && _tape_sync) counter = _tape_sync->FramesToTapeCounter(frames);
    if (TestFlags(kDropFrame)) counter = counter.ToDropFrame();
    return counter;
}

std::string SourceTape::GetSceneFilePath() const {
    AString path(_name);
    path.GetSceneFileName();
    return path;
}

int SourceTape::OpenSceneFile(CFile& file) {
    const std::string path = GetSceneFilePath();
    auto open = [&file](const std::string& scene_path) {
        if (!file.Open(scene_path, CFile::modeRead | CFile::shareDenyWrite)) return -1;
        return file.GetLength() != 0 ? 1 : 0;
    };
    if (const int opened = open(path); opened >= 0) return opened;
    if (!MediaFile::IsMpegExtension(_name)) return 0;
    // Older versions named an MPEG file's scene file by replacing its extension, which a movie of
    // the same title would share; such a file moves to the new name unless that movie exists.
    const std::string older = WithExtension(_name, ids::kSceneFileExtension);
    if (older == path || !FileExists(older) || FileExists(WithExtension(_name, ids::kMovieFileExtension))) return 0;
    // A file of the older name that is no scene file is the user's own, and stays where it is.
    if (IsForeignFile(older)) return 0;
    try {
        CFile::Rename(older, path);
    } catch (const std::exception&) {
        return 0;
    }
    return std::max(open(path), 0);
}

namespace {

// Reads the header's magic, version and flags. The flags are kept before the version is judged.
void ReadHeader(CArchive& ar, uint16_t& flags) {
    DWORD magic = 0;
    ar >> magic;
    if (magic != SourceTape::kSceneFileMagic) CArchiveException::Throw(CArchiveException::badClass, ar.m_strFileName);
    WORD version = 0, stored_flags = 0;
    ar >> version >> stored_flags;
    flags = stored_flags;
    if (version < SourceTape::kOldestSceneFileVersion || version > SourceTape::kSceneFileVersion)
        CArchiveException::Throw(CArchiveException::badSchema, ar.m_strFileName);
}

}  // namespace

int SourceTape::ReadSceneFileHeader() {
    CFile file;
    _scene_file_present = OpenSceneFile(file);
    if (!_scene_file_present) return 0;
    try {
        CArchive ar(&file, CArchive::load);
        ar.m_strFileName = GetSceneFilePath();
        ReadHeader(ar, _flags);
        return 1;
    } catch (const std::exception&) {
        TracePrintf("SourceTape::ReadSceneFileHeader %s failed\n", GetSceneFilePath().c_str());
        return 0;
    }
}

int SourceTape::ReadSceneFile() {
    CFile file;
    _scene_file_present = OpenSceneFile(file);
    if (!_scene_file_present) return 0;
    _scenes = new ClipList;
    DropTapeSync();
    const std::string path = GetSceneFilePath();
    RefPtr<SourceTape> loaded;
    std::optional<VideoIdentity> stored;
    std::optional<uint64_t> sample;
    try {
        CArchive ar(&file, CArchive::load);
        ar.m_strFileName = path;
        ReadHeader(ar, _flags);
        SerializeRefPtr(ar, loaded);
        if (!loaded) CArchiveException::Throw(CArchiveException::badClass, path);
        _scenes->Serialize(ar);
        // What follows the list names the video it was made of; an older file ends here.
        const auto next_tag = [&ar] {
            unsigned char tag[4] = {};
            if (ar.Read(tag, sizeof tag) != sizeof tag) return uint32_t(0);
            return uint32_t(tag[0]) | uint32_t(tag[1]) << 8 | uint32_t(tag[2]) << 16 | uint32_t(tag[3]) << 24;
        };
        if (next_tag() == kVideoIdentityTag) {
            unsigned long long size = 0;
            long long seconds = 0;
            LONG nanoseconds = 0;
            ar >> size >> seconds >> nanoseconds;
            stored = VideoIdentity{size, seconds, nanoseconds};
            if (next_tag() == kVideoSampleTag) {
                unsigned long long sum = 0;
                ar >> sum;
                sample = sum;
            }
        }
    } catch (const std::exception&) {
        TracePrintf("SourceTape::ReadSceneFile %s failed\n", path.c_str());
        _scenes->RemoveAll();
        return 0;
    }
    if (!DescribesVideo(*_scenes, stored, sample, loaded->_name)) {
        TracePrintf("SourceTape::ReadSceneFile %s was made of another video\n", path.c_str());
        _scenes->RemoveAll();
        return 0;
    }
    // The file's record may name where the video lay when it was written; this tape knows where it
    // lies now.
    loaded->_name = _name;
    loaded->_flags = _flags;
    loaded->_scene_file_present = _scene_file_present;
    _start = loaded->_start;
    SetTapeSync(loaded->_tape_sync);
    loaded->_tape_sync = nullptr;
    for (const RefPtr<Clip>& clip : _scenes->Clips()) {
        clip->SetSelected(false);
        clip->SetShownSelected(false);
    }
    PointScenesAt(*_scenes, loaded.Get(), "SourceTape::ReadSceneFile");
    return 1;
}

int SourceTape::WriteSceneFile() {
    const std::string path = GetSceneFilePath();
    if (!_scenes) {
        TracePrintf("SourceTape::WriteSceneFile %s failed\n", path.c_str());
        return 0;
    }
    if (IsForeignFile(path)) {
        TracePrintf("SourceTape::WriteSceneFile %s is no scene file: not replaced\n", path.c_str());
        return 0;
    }
    AtomicFile file(path);
    if (!file.IsReady()) {
        TracePrintf("SourceTape::WriteSceneFile %s failed\n", path.c_str());
        return 0;
    }
    RefPtr<SourceTape> record = new SourceTape(_name, _start);
    record->_flags = _flags;
    record->_scene_file_present = _scene_file_present;

    // The scenes refer to the new record only once it is on disk, so that a failed write leaves
    // both the file and the scenes as they were.
    std::vector<RefPtr<SourceTape>> previous;
    for (const RefPtr<Clip>& clip : _scenes->Clips()) {
        Scene* scene = dynamic_cast<Scene*>(clip->GetAsset());
        previous.emplace_back(scene ? scene->GetSourceTape() : nullptr);
    }
    PointScenesAt(*_scenes, record.Get(), "SourceTape::WriteSceneFile");
    bool written = false;
    try {
        CArchive ar(&file, CArchive::store);
        ar.m_strFileName = path;
        ar << DWORD(kSceneFileMagic) << WORD(kSceneFileVersion) << WORD(_flags);
        ar.WriteObject(this);
        _scenes->Serialize(ar);
        if (const auto identity = IdentityOf(_name)) {
            ar << DWORD(kVideoIdentityTag) << static_cast<unsigned long long>(identity->size)
               << static_cast<long long>(identity->seconds) << LONG(identity->nanoseconds);
            if (const auto sum = SampleOf(_name)) ar << DWORD(kVideoSampleTag) << static_cast<unsigned long long>(*sum);
        }
        ar.Close();
        written = file.Commit();
    } catch (const std::exception&) {
        written = false;
    }
    if (!written) {
        file.Discard();
        size_t i = 0;
        for (const RefPtr<Clip>& clip : _scenes->Clips()) {
            if (Scene* scene = dynamic_cast<Scene*>(clip->GetAsset())) scene->SetSourceTape(previous[i].Get());
            ++i;
        }
        TracePrintf("SourceTape::WriteSceneFile %s failed\n", path.c_str());
        return 0;
    }
    return 1;
}

bool SourceTape::IsSceneFileForeign() const {
    return IsForeignFile(GetSceneFilePath());
}

std::optional<SourceTape::VideoIdentity> SourceTape::IdentityOf(const std::string& path) {
    std::error_code error;
    const std::filesystem::path file = std::filesystem::canonical(path, error);
    if (error) return std::nullopt;
    const auto info = GetFileInfo(file.string());
    if (!info || info->is_folder) return std::nullopt;
    const auto since = info->modified.time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
    return VideoIdentity{info->size, static_cast<int64_t>(seconds.count()), static_cast<int32_t>(nanoseconds.count())};
}

std::optional<uint64_t> SourceTape::SampleOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return std::nullopt;
    // Three pieces: enough to tell footage apart, little to read from a video of any length.
    constexpr std::streamoff kPiece = 64 * 1024;
    uint64_t sum = 0xcbf29ce484222325ULL;
    std::vector<char> piece(static_cast<size_t>(kPiece));
    for (const std::streamoff at : {std::streamoff(0), std::max<std::streamoff>(0, size / 2 - kPiece / 2),
                                    std::max<std::streamoff>(0, size - kPiece)}) {
        in.clear();
        in.seekg(at);
        in.read(piece.data(), kPiece);
        const std::streamsize got = in.gcount();
        if (got != std::min(kPiece, size - at)) return std::nullopt;
        for (std::streamsize i = 0; i < got; ++i) {
            sum ^= static_cast<unsigned char>(piece[static_cast<size_t>(i)]);
            sum *= 0x100000001b3ULL;
        }
    }
    return sum;
}

// A scene file that names the video's size and time serves it while both are the same; a copy of
// the video (another time, the same size, the same sampled bytes) keeps its scenes. A scene file
// that names no sampled bytes serves a video of its size while its scenes lie within it; an older
// one, which names neither, a video of the kind it was made of whose frames hold its scenes.
// Without a video to compare (gone, or not one that opens) the scenes are read as they stand: no
// other video can take them.
bool SourceTape::DescribesVideo(const ClipList& scenes, const std::optional<VideoIdentity>& stored,
                                const std::optional<uint64_t>& sample, const std::string& stored_name) {
    const auto now = IdentityOf(_name);
    if (!now) return true;
    if (stored) {
        if (stored->size != now->size) return false;
        if (*stored == *now) return true;
        if (sample) return SampleOf(_name) == sample;
    } else if (LowerExtension(stored_name) != LowerExtension(_name)) {
        return false;
    }
    MediaFile* video = GetVideoFile();
    return video == nullptr || EndOfScenes(scenes) <= video->GetDuration();
}

void SourceTape::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << _name;
        ar << LONG(_start.GetValue());
        ar.WriteObject(_tape_sync);
        ar << WORD(_flags);
        return;
    }
    std::string name;
    ar >> name;
    LONG start = 0;
    ar >> start;
    CObject* object = ar.ReadObject(RUNTIME_CLASS(TapeSync));
    TapeSync* sync = DynamicDowncast<TapeSync>(object);
    if (object && !sync) CArchiveException::Throw(CArchiveException::badClass, ar.m_strFileName);
    // A crafted file may refer to one record from two tapes; each tape owns a record of its own.
    if (sync && sync->GetOwner() != nullptr) sync = new TapeSync(*sync);
    _name = name;
    _start = start;
    SetTapeSync(sync);
    _flags = 0;
    if (ar.GetObjectSchema() >= 3) {
        WORD flags = 0;
        ar >> flags;
        _flags = flags;
    }
    CFile file;
    _scene_file_present = OpenSceneFile(file);
}

}  // namespace fw
