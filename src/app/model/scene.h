#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "app/model/assets/asset.h"
#include "app/model/source_tape.h"
#include "platform/object/ref_ptr.h"

namespace fw {

class Clip;
class Dib;

// The asset of one scene of a video file: `GetInPoint` is the position of its first frame in the
// file and `GetDuration` its length. The file is the scene's source tape; the asset's own path
// stays empty. Scene clips fill the tape album, go into movies and are stored in scene files.
class Scene : public Asset {
    DECLARE_SERIAL(Scene)
    FW_DECLARE_MEMCLASS()

public:
    Scene();
    Scene(SourceTape* tape, Timecode position, Timecode length);
    // Shares the tape; the audio answers and the recording date are looked up anew.
    Scene(const Scene& other);
    ~Scene() override;

    RefObject* Clone() const override;
    // The asset record, then the tape as an object reference.
    void Serialize(CArchive& ar) override;

    // An empty path drops the tape; else the tape is renamed, or a new one is made.
    void SetWorkingFile(const std::string& path) override;
    std::string GetPath() const override;
    // The scene's frame at the clip's mark-in plus `offset` (timeline frames). Any thread.
    bool CreatePicon(Dib* target, Clip* clip) override;
    bool CreatePicon(Dib* target, Clip* clip, Timecode offset);
    bool HasAudio() const override;
    bool HasDirectAudio();
    Dib* GetSelectedSnapshotImage() override;
    Dib* GetSnapshotImage() override;
    // 1 (16:9) from the tape; 0 without one. `fixed`, when given, gets the tape's answer.
    int GetAspect(int* fixed);
    bool IsWidescreen(bool* flag = nullptr) override;
    int GetType() const override { return asset_type::kScene; }
    int GetDefaultTrack() const override { return asset_track::kVideo1; }
    std::string GetKindText(const Clip* clip) const override;
    // The file title, the mark-in in brackets, and the recording date and time when known.
    std::string GetDisplayName(const Clip* clip) const override;
    // Recording date, time, mark-in and duration, one "label = value" line each.
    std::string GetDetailText(const Clip* clip) const override;
    std::string GetListLine(const Clip* clip) const override;
    MediaFile* GetVideoMediaFile() override;
    MediaFile* GetAudioMediaFile() override;
    SourceTape* GetSourceTape() override { return _source_tape.Get(); }
    void SetSourceTape(SourceTape* tape);
    void ReleaseMedia() override;

    // Empty when the scene carries no recording date.
    std::string GetRecordingDate();
    std::string GetRecordingTime();
    std::string GetRecordingDateTime();
    // The automation date (days since 30 December 1899) of the recording; 0 when there is none.
    double GetRecordedDate();

    // A clip at 0 on `track` holding one scene of the whole file; null when the file does not open
    // as video or has no frames.
    static RefPtr<Clip> CreateClipForFile(const std::string& path, int32_t track);

    // The automation date of a calendar date and time; false for an impossible one.
    static bool ToAutomationDate(int year, int month, int day, int hour, int minute, int second, double& date);
    // The four-digit year of a recording's two-digit year.
    static int FullYear(int two_digit_year) { return two_digit_year <= 29 ? 2000 + two_digit_year : 1900 + two_digit_year; }

private:
    enum class DatePart { kDate, kTime, kBoth };
    void LookUpRecordingDate();
    std::string FormatRecording(DatePart part);

    std::recursive_mutex _lock;
    RefPtr<SourceTape> _source_tape;
    // Whether the file has sound, and sound read as it is: -1 until looked up. A streaming thread
    // looks them up through its clip while the interface asks.
    std::atomic<int> _has_audio{-1};
    std::atomic<int> _has_direct_audio{-1};
    double _recorded = 0;
    int _recorded_state = 0;
    int _recorded_known = -1;
};

}  // namespace fw
