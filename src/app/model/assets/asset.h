#pragma once

#include <cstdint>
#include <string>

#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"
#include "platform/object/ref_ptr.h"

class CArchive;

namespace fw {

class Clip;
class Dib;
class MediaFile;
class SourceTape;
class XmlNode;

// Asset type ids (`Asset::GetType`). Stored in clip lists and compared across the program.
namespace asset_type {
inline constexpr int kAsset = 0;
inline constexpr int kTransition = 1;
inline constexpr int kScene = 2;
inline constexpr int kGraphic = 3;
inline constexpr int kWave = 4;
inline constexpr int kMidi = 5;
inline constexpr int kCd = 6;
inline constexpr int kSonic = 8;
inline constexpr int kMp3 = 10;
inline constexpr int kDiscMenu = 12;
inline constexpr int kDiscChapter = 13;
inline constexpr int kDiscJump = 14;
inline constexpr int kVideo = 16;
inline constexpr int kFolder = 17;
}  // namespace asset_type

// Track ids a clip of an asset goes to by default (`Asset::GetDefaultTrack`); -1 is none.
namespace asset_track {
inline constexpr int kNone = -1;
inline constexpr int kVideo1 = 0;
inline constexpr int kGraphic = 1;
inline constexpr int kAudio1 = 2;
inline constexpr int kSoundEffect = 3;
inline constexpr int kMusic = 4;
inline constexpr int kMenu = 5;
inline constexpr int kVideo2 = 6;
inline constexpr int kAudio2 = 7;
}  // namespace asset_track

// Media kinds by file extension (`Asset::GetMediaKind`); 0 for anything else.
namespace media_kind {
inline constexpr int kNone = 0;
inline constexpr int kWav = 1;
inline constexpr int kMp3 = 2;
inline constexpr int kWma = 3;
inline constexpr int kWmv = 4;
inline constexpr int kAvi = 5;
inline constexpr int kMpeg = 6;
inline constexpr int kWmf = 7;
inline constexpr int kAsf = 8;
inline constexpr int kMov = 9;
}  // namespace media_kind

// The media kind of a path by its extension, compared in lower case.
int MediaKindOfPath(const std::string& path);

// A piece of media that clips stand on: a video file, a captured scene, a still, a sound file, a
// CD track, a transition, a disc menu and so on. Every asset has a path, an in point and a
// duration in time-code frames, and it may own a working file: a file the program made itself,
// whose file title begins with "_", which a project file carries inside it and which the asset
// manager deletes once no asset holds it any more.
//
// The archive form is the path, the in point, the duration and the working-file block (its marker,
// and for an embedded file the stored path and the bytes). Derived classes call Serialize first
// and append their own data. Assets take no lock; one thread works with an object at a time.
class Asset : public RefObject {
    DECLARE_SERIAL(Asset)
    FW_DECLARE_MEMCLASS()

public:
    // Markers of the working-file block.
    static constexpr uint32_t kNoWorkingFile = 0;
    static constexpr uint32_t kWorkingFileInPlace = 0x80000000u;

    Asset();
    Asset(const std::string& path, Timecode in_point, Timecode duration);
    // Copies every field, the temporary and shortcut flags included: a clone of a temporary asset
    // names the same working file.
    Asset(const Asset& other);
    // A temporary asset hands its working file to the asset manager, unless the program is
    // shutting down (then the asset manager deletes what is left itself).
    ~Asset() override;

    RefObject* Clone() const override;
    void Serialize(CArchive& ar) override;

    virtual bool IsEqual(const Asset* other) const;
    virtual bool IsDifferent(const Asset* other) const { return !IsEqual(other); }
    // Both paths equal, compared case-sensitively.
    virtual bool IsSameFile(const Asset* other) const;
    // Sets the path; a temporary asset given a path whose file title does not begin with "_"
    // stops being temporary (and says so in the trace log).
    virtual void SetWorkingFile(const std::string& path);
    virtual std::string GetPath() const { return _path; }
    // Draws the asset's small picture at the target's size; false when the class draws none.
    virtual bool CreatePicon(Dib* target, Clip* clip);
    // Drops cached renderings.
    virtual void Invalidate() {}
    virtual bool HasAudio() const { return false; }
    virtual bool CanReadPcm() { return false; }
    // Skin pictures of the asset's album snapshot; none in the base.
    virtual Dib* GetSelectedSnapshotImage() { return nullptr; }
    virtual Dib* GetSnapshotImage() { return nullptr; }
    // The content has its own time axis (stills, titles, transitions do not).
    virtual bool HasSourceTimeline() const { return true; }
    // Whether the asset applies its clip's effects itself, so that the preview need not render
    // them beforehand.
    virtual bool AppliesClipEffects() const { return false; }
    virtual RefPtr<Dib> GetImage(int width, int height, int bit_count, double aspect_ratio);
    virtual RefPtr<Dib> Render(int width, int height, int bit_count, double aspect_ratio, bool flag);
    // The base answers whether the open movie is 16:9; `flag`, when given, is set false.
    virtual bool IsWidescreen(bool* flag = nullptr);
    virtual int GetType() const { return asset_type::kAsset; }
    virtual int GetBaseType() const { return GetType(); }
    virtual int GetDefaultTrack() const { return asset_track::kNone; }
    virtual std::string GetKindText(const Clip* clip) const;
    // The title and, when it differs, the file title in brackets; the translated file title when
    // there is no distinct title; empty for a temporary asset without a title.
    virtual std::string GetDisplayName(const Clip* clip) const;
    virtual std::string GetDetailText(const Clip* clip) const { return GetDisplayName(clip); }
    // The clip's line in the plain-text export of a clip list.
    virtual std::string GetListLine(const Clip* clip) const;
    virtual std::string GetTitle() const { return {}; }
    virtual int GetMediaKind() const { return MediaKindOfPath(GetPath()); }
    virtual bool NeedsAuxiliaryCopy() const { return false; }
    virtual bool IsTemporary() const { return _temporary; }

    // The working-file block of the archive form.
    virtual void StoreWorkingFile(CArchive& ar);
    // Embeds a file: its length as the marker, then the path and the bytes. A file that cannot be
    // read whole throws CFileException before anything is written, so that the save fails rather
    // than store a project that has lost the file.
    virtual void WriteFileToArchive(CArchive& ar, const std::string& path);
    // A working file named in place is taken only from the temporary-files folder. An embedded file
    // that cannot be written again leaves the asset with its stored path, not temporary, and the
    // user is told.
    virtual void LoadWorkingFile(CArchive& ar);
    // Reads the marker and, for an embedded file, writes its bytes to a new working file.
    // False for markers 0 and in-place.
    virtual bool ReadFileFromArchive(CArchive& ar, std::string& stored_path, std::string& new_path,
                                     uint32_t& marker);
    // Temporary when the path is not empty, then SetWorkingFile.
    virtual void SetTemporaryWorkingFile(const std::string& path);
    // The path when temporary, else empty.
    virtual std::string GetWorkingFile() const { return _temporary ? _path : std::string(); }

    // The asset's open media files, owned by the asset: the caller takes no reference.
    virtual MediaFile* GetAudioMediaFile() { return nullptr; }
    virtual MediaFile* GetVideoMediaFile() { return nullptr; }
    virtual SourceTape* GetSourceTape() { return nullptr; }
    // Lets go of the media files and sources held open.
    virtual void ReleaseMedia() {}
    // Music whose title comes from stored disc information reads it again; others keep theirs.
    virtual void ResetTitle() {}
    // The source has a fixed length (stills and titles do not).
    virtual bool HasLimitedLength() const { return true; }
    // Preparation before playback: ripping a CD track, decoding an MP3 file, generating music.
    virtual bool CanPrepare() const { return false; }
    virtual bool NeedsPreparation(const Clip* /*clip*/) { return false; }
    virtual bool Prepare(Clip* /*clip*/, bool /*restart*/) { return false; }
    virtual void ResetPreparation() {}
    // The files the program made for this asset, which the asset manager keeps and moves.
    virtual int GetFileCount() const { return GetFile(0).empty() ? 0 : 1; }
    virtual std::string GetFile(int /*index*/) const { return {}; }
    virtual void SetFile(const std::string& /*path*/, int /*index*/) {}
    virtual Timecode GetPreparedStart() const { return 0; }
    virtual bool IsShortcut() const { return _shortcut; }
    virtual void SetShortcut(bool shortcut) { _shortcut = shortcut; }
    virtual std::string GetContentName() const { return GetPath(); }
    // The asset's part of a clip element: "ClipIn", "ClipDuration" and "MediaFile".
    virtual bool ReadFromXml(XmlNode* element);
    virtual bool WriteToXml(XmlNode* element);

    Timecode GetInPoint() const { return _in_point; }
    void SetInPoint(Timecode in_point) { _in_point = in_point; }
    Timecode GetDuration() const { return _duration; }
    void SetDuration(Timecode duration) { _duration = duration; }

    // The largest embedded working file a project may hold; a larger count is refused at load.
    static constexpr uint32_t kMaxEmbeddedBytes = 0x7FFFFFFFu;

protected:
    // The clip elements every asset's XML begins with: "ClipIn", "ClipDuration" and "MediaFile" with
    // `file`, carrying the "Duration" of `media` when it knows one.
    void WriteClipXml(XmlNode* element, const std::string& file, MediaFile* media);
    // Reads the in point and duration that are there; true with `file` when "MediaFile" is there.
    bool ReadClipXml(XmlNode* element, std::string* file);

    std::string _path;
    Timecode _in_point;
    Timecode _duration;
    bool _temporary = false;
    bool _shortcut = false;
};

// The file title (name without folder and extension) of a path.
std::string FileTitleOf(const std::string& path);

// Whether an archive writes the movie's project file (a save under its name or an autosave), the
// only archive into which working files are embedded; undo checkpoints and copies in memory name
// them in place.
bool IsProjectArchive(const CArchive& ar);

}  // namespace fw
