/*
 * Renders a list of clips into files, page by page, and keeps their names in one flat list ordered
 * by page and then by stream; an empty name marks a file still to be made. SetRenderer takes the
 * makers, RenderNext starts the next unnamed file, and repeated calls of Continue carry the work
 * from one finished file to the next until the makers are dropped. Failing or stopping deletes
 * what was made. CheckFiles tells later whether finished files still match their sources.
 */
#include "app/model/assets/compound_asset.h"
#include "app/model/render/compressor_list.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>

#include "app/model/assets/asset_manager.h"
#include "app/model/assets/compound_renderer.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/clip_iterator.h"
#include "app/model/clip_list.h"
#include "app/model/disc_menu.h"
#include "app/model/track_info.h"
#include "app/foundation/astring.h"
#include "common/bitmap/dib.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"
#include "platform/system/files.h"
#include "platform/text/char_class.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// Null until SetCompoundRenderer sets it. It can be swapped while others read it, so each helper
// loads it once and tests and uses that same pointer. With none set, starting fails and nothing
// counts as running or as failed.
std::atomic<CompoundRenderer*> g_renderer{nullptr};

bool MakerInitialize(RefObject& renderer, const MovieFormat& format, ClipList& clips) {
    CompoundRenderer* maker = g_renderer.load();
    return maker && maker->Initialize(renderer, format, clips);
}
bool MakerStart(RefObject& renderer) {
    CompoundRenderer* maker = g_renderer.load();
    return maker && maker->Start(renderer);
}
void MakerStop(RefObject& renderer) {
    if (CompoundRenderer* maker = g_renderer.load()) maker->Stop(renderer);
}
bool MakerIsRunning(RefObject& renderer) {
    CompoundRenderer* maker = g_renderer.load();
    return maker && maker->IsRunning(renderer);
}
bool MakerHasFailed(RefObject& renderer) {
    CompoundRenderer* maker = g_renderer.load();
    return maker && maker->HasFailed(renderer);
}
// A negative position counts as 0, so it cannot pull down the sum in GetRenderedLength.
Timecode MakerPosition(RefObject& renderer) {
    CompoundRenderer* maker = g_renderer.load();
    const Timecode position = maker ? maker->Position(renderer) : Timecode(0);
    return position.GetValue() < 0 ? Timecode(0) : position;
}

}  // namespace

// Returns the renderer that was set before, which is not deleted here; the caller can put it back
// or dispose of it.
CompoundRenderer* SetCompoundRenderer(CompoundRenderer* renderer) { return g_renderer.exchange(renderer); }

// 4 is the schema written now; VERSIONABLE_SCHEMA lets Serialize load lower ones too. Raise the
// number whenever a field is added there.
IMPLEMENT_SERIAL(CompoundAsset, Scene, VERSIONABLE_SCHEMA | 4)
FW_IMPLEMENT_MEMCLASS(CompoundAsset, "CompoundAsset")

CompoundAsset::CompoundAsset() = default;

CompoundAsset::CompoundAsset(ClipList* clips, const MovieFormat& format, int32_t prerendered)
    : _format(format), _prerendered(prerendered) {
    // The list is held, not copied, so the menu copies made below land in the caller's own clips.
    SetClipList(clips);
    if (_clips) SetDuration(_clips->GetDuration());
    // The compound's pages are rendered from menus of its own, which later edits cannot touch.
    if (_clips) {
        for (const RefPtr<Clip>& clip : _clips->Clips()) {
            if (auto* menu = dynamic_cast<DiscMenu*>(clip->GetAsset())) {
                RefPtr<Asset> copy = static_cast<Asset*>(menu->Clone());
                clip->SetAsset(copy.Get());
            }
        }
    }
    ComputeLayout();
}

// Both compounds then hold the same clip list. Makers of a rendering under way are not handed
// over, and Scene starts from its defaults, so the duration is set again from the clips.
CompoundAsset::CompoundAsset(const CompoundAsset& other)
    : Scene(), _format(other._format), _files(other._files), _prerendered(other._prerendered) {
    SetClipList(other._clips.Get());
    if (_clips) SetDuration(_clips->GetDuration());
    ComputeLayout();
}

CompoundAsset::~CompoundAsset() = default;

RefObject* CompoundAsset::Clone() const {
    return new CompoundAsset(*this);
}

void CompoundAsset::SetClipList(ClipList* clips) {
    _clips = clips;
    if (_clips)
        for (const RefPtr<Clip>& clip : _clips->Clips())
            clip->SetInCompound(true);
}

void CompoundAsset::SetFormat(const MovieFormat* format) {
    if (format) _format = *format;
}

DiscMenu* CompoundAsset::GetDiscMenu() const {
    if (!_clips) return nullptr;
    Clip* clip = _clips->FindFirstClip(track::kAll, asset_type::kDiscMenu, 0);
    return clip ? dynamic_cast<DiscMenu*>(clip->GetAsset()) : nullptr;
}

std::string CompoundAsset::GetFile(int index) const {
    return index >= 0 && index < GetFileCount() ? _files[size_t(index)] : std::string();
}

// Writing past the end fills the gap with empty names, which RenderNext reads as files still to be
// made. With one file listed, setting index 2 leaves index 1 empty.
void CompoundAsset::SetFile(const std::string& path, int index) {
    if (index < 0) return;
    if (index >= GetFileCount()) _files.resize(size_t(index) + 1);
    _files[size_t(index)] = path;
}

// ---- Equality and the archive form ---------------------------------------------------------------

bool CompoundAsset::IsSameFile(const Asset* other) const {
    const auto* compound = dynamic_cast<const CompoundAsset*>(other);
    if (compound == nullptr) return false;
    // Without clips on both sides there is nothing to compare: two compounds lacking a list are
    // the same, one lacking it is not.
    if (!_clips || !compound->_clips) return !_clips && !compound->_clips;
    return _clips->Equals(*compound->_clips);
}

bool CompoundAsset::IsEqual(const Asset* other) const {
    const auto* compound = dynamic_cast<const CompoundAsset*>(other);
    if (compound == nullptr || !Asset::IsEqual(other)) return false;
    // The names are blanked on copies, so formats that differ in nothing but the name are still
    // equal.
    MovieFormat mine = _format, theirs = compound->_format;
    mine.SetName({});
    theirs.SetName({});
    return mine.IsEqual(theirs) && _prerendered == compound->_prerendered;
}

// Reading must follow the order of writing. The file names came with schema 2, the two layout
// numbers with 3 and the prerendered value with 4; a new field goes at the end, behind a higher
// schema.
void CompoundAsset::Serialize(CArchive& ar) {
    Scene::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteObject(_clips.Get());
        _format.Serialize(ar);
        ar.WriteCount(_files.size());
        for (const std::string& file : _files) ar << file;
        ar << LONG(_pages) << LONG(_streams_per_page) << LONG(_prerendered);
        return;
    }
    const UINT schema = ar.GetObjectSchema();
    RefPtr<ClipList> clips;
    SerializeRefPtr(ar, clips);
    SetClipList(clips.Get());
    _format.Serialize(ar);
    // Names gather in a local list first, so _files is replaced only after all of them have been
    // read. An archive below schema 2 leaves it empty.
    std::vector<std::string> files;
    if (schema >= 2) {
        for (ULONGLONG n = ar.ReadCount(); n > 0; --n) {
            std::string file;
            ar >> file;
            files.push_back(std::move(file));
        }
    }
    _files = std::move(files);
    // What older archives get: one page with one stream, which also keeps the divisor in
    // RenderNext from being zero.
    _pages = 1;
    _streams_per_page = 1;
    _prerendered = 0;
    LONG value = 0;
    if (schema >= 3) {
        ar >> value;
        _pages = value;
        ar >> value;
        _streams_per_page = value;
    }
    if (schema >= 4) {
        ar >> value;
        _prerendered = value;
    }
}

// ---- Layout --------------------------------------------------------------------------------------

bool CompoundAsset::NeedsSeparateAudio() const {
    // Pictures that are not for a DVD carry their sound in the same file. Otherwise the answer
    // hangs on the first file's name: \".mpg\" already holds both, while \".m2v\", or no file yet,
    // means a sound file of its own. The layout can therefore change with the file list.
    if (!_format.IsAudioEnabled()) return false;
    if (_format.IsVideoEnabled() && _format.GetDiscType() != MovieFormat::kDvd) return false;
    if (_files.empty() || _files.front().empty()) return true;
    return !MediaFile::ExtensionEquals(_files.front(), ".mpg");
}

bool CompoundAsset::HasHighlightStream() const {
    return GetDiscMenu() != nullptr && _format.GetDiscType() == MovieFormat::kDvd;
}

// Call it after the clips, the format or the first file's name change. A DVD with pictures,
// separate sound and a menu of 4 pages has 3 streams per page, so 12 files.
void CompoundAsset::ComputeLayout() {
    DiscMenu* menu = GetDiscMenu();
    _pages = menu ? menu->GetPageCount() : 1;
    _streams_per_page = (_format.IsVideoEnabled() ? 1 : 0) + (HasHighlightStream() ? 1 : 0) + (NeedsSeparateAudio() ? 1 : 0);
}

// The order pictures, highlight, sound is the order of files within a page. GetFileIndex and
// ComputeLayout count by the same rules, so the three must be changed together.
int CompoundAsset::GetStreamKind(int stream) const {
    int present[3];
    int count = 0;
    if (_format.IsVideoEnabled()) present[count++] = kVideoStream;
    if (HasHighlightStream()) present[count++] = kHighlightStream;
    if (NeedsSeparateAudio()) present[count++] = kAudioStream;
    return stream >= 0 && stream < count ? present[stream] : kNoStream;
}

// Gives the place in the file list, or -1 when the format has no such stream. With 3 streams per
// page, page 2 starts at 6: pictures 6, highlight 7, sound 8.
int CompoundAsset::GetFileIndex(int kind, int page) const {
    const int base = page * _streams_per_page;
    const bool video = _format.IsVideoEnabled();
    if (kind == kHighlightStream) return HasHighlightStream() ? base + (video ? 1 : 0) : -1;
    // Sound that is enabled but not separate skips this branch and gets the index of the picture
    // file, which contains it.
    if (kind == kAudioStream && (NeedsSeparateAudio() || !_format.IsAudioEnabled())) {
        if (!NeedsSeparateAudio()) return -1;
        return base + (video ? 1 : 0) + (HasHighlightStream() ? 1 : 0);
    }
    return video ? base : -1;
}

std::string CompoundAsset::GetStreamFile(int kind, int page) const {
    const int index = GetFileIndex(kind, page);
    return index < 0 ? std::string() : GetFile(index);
}

// An MPEG format with neither pictures nor sound falls through to the resource's extension, as
// does any other compression.
std::string CompoundAsset::GetExtension(const MovieFormat& format) {
    if (format.GetVideoCompression() == "MPEG") {
        const bool video = format.IsVideoEnabled(), audio = format.IsAudioEnabled();
        if (video && audio) return format.GetMpegType() == MovieFormat::kMpeg4 ? ".mp4" : ".mpg";
        if (video) return format.GetMpegType() != MovieFormat::kMpeg1 ? ".m2v" : ".m1v";
        if (audio) {
            return format.GetAudioCompression() == GetCompressors().GetDefaultAudioCompression() ? ".wav" : ".mpa";
        }
    }
    return AString::LoadResourceString(ids::kMovieFileExtension, false, true);
}

// A page can be one still picture when the first menu lies on the first video track and none of
// its buttons has motion; a menu without buttons qualifies too.
bool CompoundAsset::NeedsStillMenuPage() const {
    if (_format.GetDiscType() != MovieFormat::kDvd || !_clips) return false;
    Clip* clip = _clips->FindFirstClip(track::kAll, asset_type::kDiscMenu, 0);
    auto* menu = clip ? dynamic_cast<DiscMenu*>(clip->GetAsset()) : nullptr;
    if (menu == nullptr || clip->GetTrack() != track::kVideo1) return false;
    for (int i = 0; i < menu->GetButtonCount(); ++i) {
        if (menu->GetButtonMotion(i)) return false;
    }
    return true;
}

// ---- Rendering -----------------------------------------------------------------------------------

bool CompoundAsset::SetRenderer(RefObject* file_maker, RefObject* sound_maker) {
    // After FailRendering no new makers are accepted, so a failed compound is not started over and
    // over.
    if (_failed) return false;
    _renderer = file_maker;
    _sound_renderer = sound_maker;
    _sound_file = -1;
    ComputeLayout();
    return true;
}

// The makers are stopped before the files are deleted, since they may still be writing them.
// Unlike StopRendering, this also bars a new start.
void CompoundAsset::FailRendering() {
    if (_renderer) MakerStop(*_renderer);
    if (_sound_renderer) MakerStop(*_sound_renderer);
    _renderer = nullptr;
    _sound_renderer = nullptr;
    _sound_file = -1;
    DeleteFiles();
    _failed = 1;
}

// True also means there was nothing to start: no second maker, no separate sound, a file already
// named, or the maker still busy with an earlier page. In that last case the name stays empty, and
// RenderNext later makes the sound with the main maker.
bool CompoundAsset::StartSoundOf(int page) {
    const int index = GetFileIndex(kAudioStream, page);
    if (!_sound_renderer || _sound_file >= 0 || index < 0 || !GetFile(index).empty()) return true;
    MovieFormat sound = _format;
    sound.SetVideoEnabled(false);
    sound.SetAudioEnabled(true);
    const std::string path = GetAssetManager().MakeProjectFileName(GetExtension(sound));
    if (path.empty()) return false;
    // The file is listed before its maker starts, so that when this fails, the caller's
    // FailRendering finds and deletes it.
    SetFile(path, index);
    sound.SetName(path);
    if (!MakerInitialize(*_sound_renderer, sound, *_clips) || !MakerStart(*_sound_renderer)) return false;
    _sound_file = index;
    return true;
}

// True means a file is being made; false means that all is done or that something failed. Pages
// drawn here directly need no maker, so the loop goes on until it has started one or runs out of
// files.
bool CompoundAsset::RenderNext() {
    if (!_renderer || !_clips) return false;
    for (;;) {
        // Each pass works on a fresh copy: the name and the picture and sound switches set below
        // must not reach _format, from which the layout is worked out.
        MovieFormat work = _format;
        // The first file not named yet: a page's sound may be under way before the files between.
        int n = 0;
        while (n < GetFileCount() && !_files[size_t(n)].empty()) ++n;
        // The test for zero streams must stay ahead of the division below.
        if (n >= _pages * _streams_per_page || _streams_per_page == 0) {
            // The pictures are through; their sound may still be coming.
            if (_sound_file >= 0) return true;
            _renderer = nullptr;
            _sound_renderer = nullptr;
            return false;
        }
        const int page = n / _streams_per_page;
        const int stream = n % _streams_per_page;
        // StartNextPage and RenderMenuPage are not told which page to draw, so the menu has to be
        // turned to it first.
        if (DiscMenu* menu = GetDiscMenu()) menu->SetPage(page);
        bool sound_beside = false;
        switch (GetStreamKind(stream)) {
            case kHighlightStream:
                if (!StartNextPage()) return false;
                continue;
            case kVideoStream:
                if (NeedsStillMenuPage()) {
                    if (!RenderMenuPage()) return false;
                    continue;
                }
                if (NeedsSeparateAudio()) {
                    work.SetVideoEnabled(true);
                    work.SetAudioEnabled(false);
                    sound_beside = true;
                }
                break;
            case kAudioStream:
                work.SetVideoEnabled(false);
                work.SetAudioEnabled(true);
                break;
            default:
                return false;
        }
        const std::string path = GetAssetManager().MakeProjectFileName(GetExtension(work));
        if (path.empty()) {
            FailRendering();
            return false;
        }
        SetFile(path, n);
        work.SetName(path);
        // The sound starts only once the picture maker runs. If either fails, both are stopped and
        // the files of all pages go.
        const bool started = MakerInitialize(*_renderer, work, *_clips) && MakerStart(*_renderer) &&
                             (!sound_beside || StartSoundOf(page));
        if (!started) FailRendering();
        return started;
    }
}

bool CompoundAsset::StartNextPage() {
    DiscMenu* menu = GetDiscMenu();
    if (menu == nullptr) return false;
    RefPtr<Dib> mask = new Dib;
    if (!mask->Create(_format.GetWidth(), _format.GetHeight(), 8) || !menu->RenderHighlightMask(menu_index::kAll, *mask))
        return false;
    const std::string path = GetAssetManager().MakeProjectFileName(".bmp");
    TracePrintf("** CompoundAsset::StartNextPage(): hl bitmap name=%s, page=%d\n", path.c_str(), menu->GetCurrentPage());
    if (!mask->SaveToFile(path)) return false;
    AppendFile(path);
    return true;
}

bool CompoundAsset::RenderMenuPage() {
    DiscMenu* menu = GetDiscMenu();
    RefPtr<Dib> picture = menu ? menu->GetImage(_format.GetWidth(), _format.GetHeight(), 0, 1.0) : nullptr;
    if (!picture) return false;
    const std::string path = GetAssetManager().MakeProjectFileName(".bmp");
    if (!picture->SaveToFile(path)) return false;
    AppendFile(path);
    return true;
}

// Meant to be called again and again: it returns at once while the main maker runs and otherwise
// starts the next file. False covers both the finished and the failed rendering.
bool CompoundAsset::Continue() {
    if (!_renderer) return false;
    // A file whose maker stopped on an error (a full disk, a source that could not be read) is
    // not whole: the asset fails rather than pass it for made.
    if (_sound_file >= 0 && !MakerIsRunning(*_sound_renderer)) {
        if (MakerHasFailed(*_sound_renderer)) {
            FailRendering();
            return false;
        }
        // Clearing _sound_file frees the second maker for the next page and lets RenderNext end
        // the rendering.
        MakerStop(*_sound_renderer);
        _sound_file = -1;
    }
    if (MakerIsRunning(*_renderer)) return true;
    if (MakerHasFailed(*_renderer)) {
        FailRendering();
        return false;
    }
    MakerStop(*_renderer);
    return RenderNext();
}

// Only asks; unlike Continue, it neither stops a maker nor starts the next file.
bool CompoundAsset::IsMakingFile() const {
    if (!_renderer) return false;
    if (_sound_file >= 0 && _sound_renderer && MakerIsRunning(*_sound_renderer)) return true;
    return MakerIsRunning(*_renderer);
}

// RenderNext drops the main maker when all is done, so stopping a finished rendering returns here
// and keeps its files.
void CompoundAsset::StopRendering() {
    if (!_renderer) return;
    MakerStop(*_renderer);
    if (_sound_renderer) MakerStop(*_sound_renderer);
    _renderer = nullptr;
    _sound_renderer = nullptr;
    _sound_file = -1;
    DeleteFiles();
}

Timecode CompoundAsset::GetRenderedLength() {
    const int parts = _streams_per_page * _pages;
    if (_renderer) {
        if (parts == 0) return 0;
        // A page's sound is made beside its pictures in a small part of their time: where there are
        // pictures, the length rendered is theirs, or the sound, through in a moment, would count
        // for as much work as the pictures and the share done would run ahead of the time taken.
        const bool pictures_lead = NeedsSeparateAudio() && _streams_per_page > 1;
        auto counted = [&](size_t index) {
            return !pictures_lead || GetStreamKind(int(index) % _streams_per_page) != kAudioStream;
        };
        // Every named file is whole but those the two makers are still making.
        int named = 0, counted_parts = 0;
        // Leaves sound files out of the divisor as well as out of the sum, so that the share can
        // still reach the full duration.
        for (size_t index = 0; index < size_t(parts); ++index) counted_parts += counted(index) ? 1 : 0;
        for (size_t index = 0; index < _files.size(); ++index) named += _files[index].empty() || !counted(index) ? 0 : 1;
        int64_t done = 0;
        if (MakerIsRunning(*_renderer)) {
            --named;
            done += MakerPosition(*_renderer).GetValue();
        }
        if (_sound_file >= 0 && !pictures_lead) {
            --named;
            done += MakerPosition(*_sound_renderer).GetValue();
        }
        // Two pages of pictures with separate sound, each 1000 long, the second at 400: two
        // picture files are named, one of them under way, so 400 + 1000 = 1400, and over 2 parts
        // that is 700.
        done += int64_t(GetDuration().GetValue()) * std::max(named, 0);
        return static_cast<int32_t>(std::min<int64_t>(done / std::max(counted_parts, 1), GetDuration().GetValue()));
    }
    return !_files.empty() && !_files.front().empty() ? GetDuration() : Timecode(0);
}

double CompoundAsset::GetTotalFileSize() {
    // Asking for the size also drives the rendering forward, and 0 comes back as long as it goes
    // on.
    if (_renderer && Continue()) return 0;
    double total = 0;
    for (const std::string& file : _files) {
        if (file.empty()) continue;
        const int64_t size = AString(file).FileSize();
        if (size > 0) total += double(size);
    }
    return total;
}

namespace {

// No value for an empty path or an unreadable time. Both users skip such a file, so a missing
// source does not by itself make a rendering outdated.
std::optional<std::filesystem::file_time_type> ModifiedAt(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::error_code error;
    const auto time = std::filesystem::last_write_time(path, error);
    if (error) return std::nullopt;
    return time;
}

// The first file that the clips are made of (a scene's video, a picture, a sound and what was
// prepared of it, an inner rendering) written after `made`; empty when there is none.
std::string SourceWrittenAfter(const ClipList& clips, std::filesystem::file_time_type made) {
    ClipIterator it(clips, -1);
    for (Clip* clip = it.First(); clip != nullptr; clip = it.Next()) {
        const Asset* asset = clip->GetAsset();
        if (asset == nullptr) continue;
        std::vector<std::string> sources{asset->GetPath()};
        for (int i = 0; i < asset->GetFileCount(); ++i) sources.push_back(asset->GetFile(i));
        for (const std::string& source : sources)
            if (const auto time = ModifiedAt(source); time && *time > made) return source;
        // An inner compound may have no files of its own yet, so its clips are searched too, to
        // any depth.
        if (const auto* inner = dynamic_cast<const CompoundAsset*>(asset); inner && inner->GetClipList()) {
            const std::string found = SourceWrittenAfter(*inner->GetClipList(), made);
            if (!found.empty()) return found;
        }
    }
    return {};
}

}  // namespace

// False means the files cannot be used as they are. Except where a name is still empty, the list
// is then cleared too, so that rendering begins from the first file.
bool CompoundAsset::CheckFiles(bool open) {
    if (_files.empty()) return false;
    std::optional<std::filesystem::file_time_type> made;
    for (const std::string& file : _files) {
        // An unnamed file means a rendering not yet complete; the list is kept, because RenderNext
        // goes on from it.
        if (file.empty()) return false;
        if (!FileExists(file)) {
            _files.clear();
            return false;
        }
        // The oldest file counts. With files of 10:00 and 10:05, a source written at 10:03 is
        // newer than the first, so the whole rendering is outdated.
        if (const auto time = ModifiedAt(file); time && (!made || *time < *made)) made = time;
    }
    // A finished rendering shows its files as they were when it was made: once one of them has been
    // written since (a picture edited, a video replaced under its name), it is made again.
    if (!_renderer && made && _clips) {
        const std::string changed = SourceWrittenAfter(*_clips, *made);
        if (!changed.empty()) {
            TracePrintf("CompoundAsset: '%s' changed after it was rendered\n", changed.c_str());
            _files.clear();
            return false;
        }
    }
    // Without `open` the check ends with existence and dates; opening each file costs more but
    // also finds those that exist and cannot be read.
    if (!open) return true;
    for (size_t i = 0; i < _files.size(); ++i) {
        const int kind = _streams_per_page > 0 ? GetStreamKind(int(i) % _streams_per_page) : kNoStream;
        if (kind != kVideoStream && kind != kAudioStream) continue;
        // Inside the class the plain names mean its own stream kinds; the qualified ones are those
        // that the media file expects.
        RefPtr<MediaFile> media =
            MediaFile::OpenCached(_files[i], kind == kVideoStream ? fw::kVideoStream : fw::kAudioStream, 0);
        if (!media || !media->IsOpen()) {
            const std::string unusable = _files[i];
            // Our reference and the cache are let go first, since a file still held open may
            // resist deletion.
            media = nullptr;
            MediaFile::ClearCache();
            RemoveOwnFile(unusable);
            _files.clear();
            return false;
        }
    }
    return true;
}

// The list is emptied whatever happens on disk: a file outside the auxiliary folder, or one that
// cannot be removed, stays there but is no longer listed.
void CompoundAsset::DeleteFiles() {
    ReleaseMedia();
    MediaFile::ClearCache();
    for (const std::string& file : _files) {
        if (file.empty() || !FileExists(file)) continue;
        RemoveOwnFile(file);
    }
    _files.clear();
}

// The file list comes from a project file too: only a file of the auxiliary folder, where the
// compound's own files are made, may be deleted.
void CompoundAsset::RemoveOwnFile(const std::string& file) {
    if (!GetAssetManager().IsInAuxiliaryFolder(file)) {
        TracePrintf("CompoundAsset: '%s' is outside the auxiliary folder, not deleted\n", file.c_str());
        return;
    }
    if (!RemoveFile(file)) TracePrintf("CompoundAsset: can't delete '%s'\n", file.c_str());
}

}  // namespace fw
