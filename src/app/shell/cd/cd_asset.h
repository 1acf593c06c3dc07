#pragma once

// The asset of an audio CD track on the music track: which disc (its identity and title), which
// track, the song's title, and a working WAV file with the part of the track that its clips use.
// Before playback or rendering that part is copied from the disc, digitally through the CD reader
// or, when the settings choose a sound-card input, recorded while the drive plays it, under a
// progress dialog; the user is asked for the disc when it is not in the drive.

#include <atomic>
#include <string>

#include "app/model/assets/asset.h"
#include "app/media/audio/cd_ripper.h"
#include "app/uikit/message_box.h"
#include "app/uikit/progress_dialog.h"
#include "platform/graph/formats.h"
#include "platform/object/ref_ptr.h"

namespace fw {

class CdAsset : public Asset, public ProgressDlgCallback, public MessageBoxCloseCondition {
    DECLARE_SERIAL(CdAsset)
    FW_DECLARE_MEMCLASS()

public:
    // Margin copied before a clip's mark-in.
    static constexpr int kMarginSeconds = 10;

    CdAsset();
    CdAsset(const std::string& album_title, Timecode length, const std::string& disc_id, int track_index,
            const std::string& song_title);
    // Copies the titles, identity, track and flags, without the working file.
    CdAsset(const CdAsset& other);
    ~CdAsset() override;

    RefObject* Clone() const override;
    void Serialize(CArchive& ar) override;

    int GetType() const override { return asset_type::kCd; }
    int GetDefaultTrack() const override { return asset_track::kMusic; }
    std::string GetKindText(const Clip* clip) const override;
    std::string GetDisplayName(const Clip*) const override { return _song_title; }
    std::string GetListLine(const Clip* clip) const override;
    bool HasAudio() const override { return true; }

    // The working file, opened once; null (and the path forgotten) when it does not open.
    MediaFile* GetAudioMediaFile() override { return GetWorkingMedia(); }
    MediaFile* GetWorkingMedia();
    void ReleaseMedia() override { _working = nullptr; }
    // The disc's title (the asset's name) becomes the one stored for its identity, if any.
    void ResetTitle() override;

    bool CanPrepare() const override { return true; }
    bool NeedsPreparation(const Clip* clip) override;
    bool Prepare(Clip* clip, bool force) override;
    // Lets a preparation run again after one failed or was cancelled.
    void ResetPreparation() override { _no_rip = false; }
    std::string GetFile(int index) const override { return index == 0 ? _working_path : std::string(); }
    void SetFile(const std::string& path, int index) override;
    // Where the working file starts in the track.
    Timecode GetPreparedStart() const override { return _rip_start; }
    bool IsAvailable();

    bool ReadFromXml(XmlNode* element) override;
    bool WriteToXml(XmlNode* element) override;

    // No preparation until forced, and no range.
    void DisableRip();
    // Milliseconds the drive takes to start playing the track; measured once.
    int GetStartLatency();
    bool IsOnDrive();

    int GetTrackIndex() const { return _track_index; }
    const std::string& GetSongTitle() const { return _song_title; }
    const std::string& GetDiscId() const { return _disc_id; }
    Timecode GetRipStart() const { return _rip_start; }
    Timecode GetRipLength() const { return _rip_length; }
    bool IsRipDisabled() const { return _no_rip; }

    // The preparation job, on the progress dialog's worker (or the caller's thread without one).
    void Run(ProgressDlg* dialog) override;
    void Cancel(ProgressDlg* dialog) override;
    // Closes the disc box once the drive reports a readable disc.
    bool ShouldClose() override;

private:
    bool WaitForDisc();
    void RunJob(ProgressDlg* dialog);
    bool RipDigitally(ProgressDlg* dialog, const std::string& drive);
    bool RecordThroughCard(ProgressDlg* dialog);
    void Forget();

    int _track_index = 0;
    std::string _song_title;
    std::string _disc_id;
    int _start_latency = -1;
    RefPtr<MediaFile> _working;
    std::string _working_path;
    Timecode _rip_start = 0;
    Timecode _rip_length = 0;
    std::atomic<bool> _no_rip{false};
    WAVEFORMATEX _format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    std::atomic<bool> _busy{false};
};

}  // namespace fw
