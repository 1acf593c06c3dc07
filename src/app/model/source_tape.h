#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"
#include "platform/object/ref_ptr.h"

class CArchive;
class CFile;

namespace fw {

class ClipList;
class MediaFile;
class SourceTape;

// The frames a capture dropped from a tape, so that a frame position in the captured file can be
// turned back into the camcorder's tape counter. Owned by its tape.
class TapeSync : public CObject {
    DECLARE_SERIAL(TapeSync)

public:
    TapeSync() = default;
    explicit TapeSync(SourceTape* owner) : _owner(owner) {}

    // `frames` (which already includes the tape's start) plus the frames dropped before it.
    Timecode FramesToTapeCounter(Timecode frames) const;

    // Appends a record: `dropped` frames in all, up to and including `position` (relative to the
    // tape's start). Positions must rise.
    void AddRecord(Timecode position, uint16_t dropped);
    int GetCount() const { return static_cast<int>(_drop_positions.size()); }

    // The two arrays in the word-array and double-word-array forms; loading takes as many records as
    // there are 16-bit values, a positions array of another length is refused.
    void Serialize(CArchive& ar) override;

    SourceTape* GetOwner() const { return _owner; }
    void SetOwner(SourceTape* owner) { _owner = owner; }

private:
    SourceTape* _owner = nullptr;
    std::vector<uint16_t> _drop_counts;
    std::vector<int32_t> _drop_positions;
};

// One captured or opened video file of the tape album: its path, the tape counter of its first
// frame, its media files (opened on first use), a few per-file flags and the dropped-frame records of
// its capture. Every scene of the file refers to it.
//
// Beside the video file lies its scene file: a header, this record and the album's scene list,
// then the size, time and sampled bytes of the video it was made of. A scene file is replaced whole (written aside
// and renamed), so a failed write keeps the old scenes, and a file of that name that is not a scene
// file is never replaced. A scene file serves only the video it describes. UI thread only.
class SourceTape : public RefObject {
    DECLARE_SERIAL(SourceTape)
    FW_DECLARE_MEMCLASS()

public:
    // Flag bits (`SetFlags`, `TestFlags`).
    enum Flag : uint16_t {
        kKeep = 0x0001,
        kMjpeg = 0x0002,
        kDropFrame = 0x0004,
        kPalCapture = 0x0008,
        kWide = 0x0010,
        kAspectSet = 0x0020,
    };
    static constexpr uint32_t kSceneFileMagic = 0x00012663;
    static constexpr uint16_t kSceneFileVersion = 4;
    static constexpr uint16_t kOldestSceneFileVersion = 3;
    // Follows the scene list: the video's size in bytes and its modification time (seconds and
    // nanoseconds since 1970). Scene files written before it was added end with the list.
    static constexpr uint32_t kVideoIdentityTag = 0x44495646;
    // May follow the size and time: a check sum of bytes taken from the video's start, middle and
    // end, by which a copy of the video (the same bytes at another time) is told from another video
    // of the same size.
    static constexpr uint32_t kVideoSampleTag = 0x4D535646;

    SourceTape();
    // Reads the header of the file's scene file, when there is one, for the flags.
    SourceTape(const std::string& name, Timecode start);
    // Shares the media files; no dropped-frame records and no scene list.
    SourceTape(const SourceTape& other);
    ~SourceTape() override;

    RefObject* Clone() const override;
    void Serialize(CArchive& ar) override;

    const std::string& GetName() const { return _name; }
    // Reads the new name's scene-file header and closes the media files.
    void SetName(const std::string& name);
    Timecode GetStart() const { return _start; }
    void SetStart(Timecode start) { _start = start; }
    // The file name without folder and extension.
    std::string GetTitle() const;
    // The names compare equal, case ignored; false for no tape.
    bool IsSameTape(const SourceTape* other) const;

    // The file in video or audio mode, opened on first use and kept; null while it cannot be opened
    // or is not usable. The audio of an elementary video stream comes from its companion file.
    // Threads that ask at once (the storyboard's renderer and the player) get the one file kept.
    MediaFile* GetVideoFile();
    MediaFile* GetAudioFile();
    void ReleaseMediaFiles();

    ClipList* GetScenes() const { return _scenes.Get(); }
    void SetScenes(ClipList* scenes);

    // The dropped-frame records, read from the scene file when the tape has none yet.
    TapeSync* GetTapeSync();
    void DropTapeSync();
    // Takes over a capture's records (the tape becomes their owner).
    void SetTapeSync(TapeSync* sync);

    void SetFlags(uint16_t mask, bool on);
    bool TestFlags(uint16_t mask) const { return (_flags & mask) != 0; }
    uint16_t GetFlags() const { return _flags; }
    // 1 (16:9) or 0; remembered over what the media file says.
    void SetAspect(int wide);
    // 1 for 16:9. `fixed`, when given, receives whether a scene file was present.
    int GetAspect(int* fixed);
    bool IsSceneFilePresent() const { return _scene_file_present != 0; }

    // The tape counter of `frames` (which already includes the start): dropped frames added when
    // asked, then drop-frame numbering when the tape counts that way.
    Timecode ToTapeCounter(Timecode frames, bool apply_drops);

    // The path of this tape's scene file.
    std::string GetSceneFilePath() const;
    // Opens the scene file for reading (renaming an MPEG file's older-named one first); 1 when it
    // opened and is not empty.
    int OpenSceneFile(CFile& file);
    // 1 on success, 0 on failure or when there is no scene file. A failure is traced.
    int ReadSceneFileHeader();
    // Reads the scene list into a new `GetScenes` list and the dropped-frame records into this tape;
    // the scenes come to refer to one tape record that carries this tape's name. 0 as well when the
    // list was made of another video: one of another size or other sampled bytes, or (for a scene
    // file that stored none) of another kind, or one whose scenes reach past the video's end.
    int ReadSceneFile();
    // Writes `GetScenes` with a new tape record that the scenes come to refer to. Nothing changes
    // on disk or in memory when the file cannot be written, or when a file of that name is not a
    // scene file.
    int WriteSceneFile();
    // Whether a file lies at the scene file's path that is no scene file (neither empty nor starting
    // with a scene file's header): such a file is the user's, and is never replaced.
    bool IsSceneFileForeign() const;

private:
    struct VideoIdentity {
        uint64_t size = 0;
        int64_t seconds = 0;
        int32_t nanoseconds = 0;
        bool operator==(const VideoIdentity&) const = default;
    };
    // The video file's size and time now; nothing when it cannot be looked at.
    static std::optional<VideoIdentity> IdentityOf(const std::string& path);
    // The check sum of the video's sampled bytes; nothing when the file cannot be read.
    static std::optional<uint64_t> SampleOf(const std::string& path);
    // Whether `scenes`, read from the scene file with `stored` (nothing for an older file) and a
    // record that named `stored_name`, were made of this tape's video as it is now.
    bool DescribesVideo(const ClipList& scenes, const std::optional<VideoIdentity>& stored,
                        const std::optional<uint64_t>& sample,
                        const std::string& stored_name);
    MediaFile* KeepMediaFile(RefPtr<MediaFile>& slot, const std::string& path, int kind);

    std::string _name;
    Timecode _start = 0;
    mutable std::mutex _media_lock;  // guards the two files below
    RefPtr<MediaFile> _audio_file;
    RefPtr<MediaFile> _video_file;
    TapeSync* _tape_sync = nullptr;  // owned
    RefPtr<ClipList> _scenes;
    uint16_t _flags = 0;
    int _scene_file_present = 0;
};

}  // namespace fw
