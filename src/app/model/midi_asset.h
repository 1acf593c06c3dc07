#pragma once

#include <atomic>
#include <string>

#include "app/model/assets/asset.h"
#include "app/foundation/progress_job.h"
#include "platform/object/ref_ptr.h"

namespace fw {

class MidiAsset;

// The job the progress dialog runs to record the part of a MIDI file that a clip needs.
class MidiRenderCallback : public ProgressDlgCallback {
public:
    explicit MidiRenderCallback(MidiAsset* asset) : _asset(asset) {}
    void Run(ProgressDlg* dialog) override;
    void Cancel(ProgressDlg* dialog) override;

private:
    MidiAsset* _asset;  // not owned
};

// The asset of a MIDI music file on the music track. It comes into a movie only with a project and
// is copied with its clips; its archive form is the plain asset form. A clip does not play the MIDI
// file itself: before playback the clip's part of it is rendered into a wave file in the
// working-files folder, as fast as the synthesiser goes and with the sound the sequencer plays it
// with, and the clip plays from there.
class MidiAsset : public Asset {
    DECLARE_SERIAL(MidiAsset)
    FW_DECLARE_MEMCLASS()

public:
    MidiAsset() = default;
    MidiAsset(const MidiAsset& other);

    RefObject* Clone() const override;
    // The storyboard's frame pictures, loaded once and shared by every MIDI asset.
    Dib* GetSelectedSnapshotImage() override;
    Dib* GetSnapshotImage() override;
    int GetType() const override { return asset_type::kMidi; }
    int GetDefaultTrack() const override { return asset_track::kMusic; }
    std::string GetKindText(const Clip* clip) const override;
    // The clip's duration, as "label = duration".
    std::string GetDetailText(const Clip* clip) const override;
    std::string GetListLine(const Clip* clip) const override;

    // Until a recording of it fails.
    bool HasAudio() const override { return !_render_failed; }
    // The recorded wave file, opened on demand; null when there is none or it does not open.
    MediaFile* GetAudioMediaFile() override;
    void ReleaseMedia() override { _wave_file = nullptr; }

    // Preparation before playback: the clip's part is recorded unless the recording covers it.
    bool CanPrepare() const override { return true; }
    bool NeedsPreparation(const Clip* clip) override;
    bool Prepare(Clip* clip, bool restart) override;
    void ResetPreparation() override { ReleaseMedia(); }
    std::string GetFile(int index) const override { return index == 0 ? _wave_path : std::string(); }
    void SetFile(const std::string& path, int index) override {
        if (index == 0) SetWavePath(path);
    }
    Timecode GetPreparedStart() const override { return _render_start; }

    // Renders [render start, render start + render length) of the MIDI file into a new wave file;
    // `dialog` (may be null) shows the progress. True when the recording was made; otherwise the
    // reason is in GetRenderError (empty when it was cancelled).
    bool DoRender(ProgressDlg* dialog);
    void CancelRender() { _render_cancelled = true; }
    bool IsRenderCancelled() const { return _render_cancelled; }
    const std::string& GetRenderError() const { return _render_error; }
    // What the user is told of a recording that failed.
    std::string GetFailureText() const;
    const std::string& GetWavePath() const { return _wave_path; }
    void SetWavePath(const std::string& path);
    Timecode GetRenderStart() const { return _render_start; }
    Timecode GetRenderLength() const { return _render_length; }

private:
    RefPtr<MediaFile> _wave_file;
    std::string _wave_path;
    Timecode _render_start = 0;
    Timecode _render_length = 0;
    std::atomic<bool> _render_cancelled{false};
    bool _render_failed = false;
    std::string _render_error;
};

// The text-list row of a music clip: description, file mark-in, duration and start.
std::string MusicListLine(const Clip* clip);

}  // namespace fw
