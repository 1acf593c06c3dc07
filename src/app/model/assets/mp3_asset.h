#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "app/model/assets/asset.h"
#include "app/foundation/progress_job.h"
#include "platform/graph/formats.h"
#include "platform/object/ref_ptr.h"

namespace fw {

class MP3Asset;

// The job the progress dialog runs to decode the part of an MP3 file that a clip needs.
class MP3RenderCallback : public ProgressDlgCallback {
public:
    explicit MP3RenderCallback(MP3Asset* asset) : _asset(asset) {}
    void Run(ProgressDlg* dialog) override;
    void Cancel(ProgressDlg* dialog) override;

private:
    MP3Asset* _asset;  // not owned
};

// The asset of an MP3 music file. Clips do not play the MP3 file itself: before playback the asset
// decodes the part a clip uses, with ten seconds of margin on both sides, into a PCM wave file in
// the temporary-files folder, and the clip plays from there, starting at its mark-in minus the start
// of the decoded part. The file's tag texts are shown in the album and kept in the project.
class MP3Asset : public Asset {
    DECLARE_SERIAL(MP3Asset)
    FW_DECLARE_MEMCLASS()

public:
    static constexpr int kMarginSeconds = 10;
    // How often the render loop looks at the cancel flag and updates the progress, in ms.
    static constexpr int kPollMs = 250;

    MP3Asset();
    explicit MP3Asset(const std::string& path);
    MP3Asset(const MP3Asset& other);
    ~MP3Asset() override;

    RefObject* Clone() const override;
    void Serialize(CArchive& ar) override;

    bool HasAudio() const override { return true; }
    bool HasDirectAudio() { return GetAudioFile() != nullptr; }
    Dib* GetSelectedSnapshotImage() override { return GetSelectedFrame(); }
    Dib* GetSnapshotImage() override { return GetUnselectedFrame(); }
    Dib* GetSelectedFrame();
    Dib* GetUnselectedFrame();
    int GetType() const override { return GetAssetType(); }
    int GetAssetType() const { return asset_type::kMp3; }
    int GetDefaultTrack() const override { return asset_track::kMusic; }
    std::string GetKindText(const Clip* clip) const override;
    std::string GetDisplayName(const Clip*) const override { return GetLabel(); }
    std::string GetDetailText(const Clip* clip) const override { return GetInfoText(clip); }
    std::string GetListLine(const Clip* clip) const override { return GetListText(clip); }
    std::string GetLabel() const;
    std::string GetInfoText(const Clip* clip) const;
    std::string GetListText(const Clip* clip) const;

    // The rendered wave file, opened on demand; null when there is none or it does not open.
    MediaFile* GetAudioFile();
    MediaFile* GetAudioMediaFile() override { return GetAudioFile(); }
    void ReleaseMediaFiles();
    void ReleaseMedia() override { ReleaseMediaFiles(); }
    int PlaysRenderedAudio() const { return 1; }

    // Preparation before playback.
    bool NeedsRender(Clip* clip);
    bool RenderWave(Clip* clip, bool reset);
    void ClearCancelled() { _render_cancelled = 0; }
    bool CanPrepare() const override { return PlaysRenderedAudio() != 0; }
    bool NeedsPreparation(const Clip* clip) override { return NeedsRender(const_cast<Clip*>(clip)); }
    bool Prepare(Clip* clip, bool restart) override { return RenderWave(clip, restart); }
    void ResetPreparation() override { ReleaseMediaFiles(); }

    // Decodes [render start, render start + render length) of the MP3 file into a new wave file;
    // `dialog` (may be null) shows the progress. True when every step succeeded.
    bool DoRender(ProgressDlg* dialog);
    // What the progress dialog's cancel does: the flag, and no render range.
    void CancelRender();

    std::string GetWavePath() const { return _wave_path; }
    void SetWavePath(const std::string& path);
    Timecode GetRenderStart() const { return _render_start; }
    Timecode GetRenderLength() const { return _render_length; }
    bool IsRenderCancelled() const { return _render_cancelled != 0; }
    // Why a render of the file failed, in the user's words, where that is known: the file is gone,
    // holds no MPEG audio, a kind the decoder does not take or frames it made no sound of, or the
    // working folder cannot be written; empty otherwise. Reads the file's first frames.
    std::string FailureCause();
    const WAVEFORMATEX& GetWaveFormat() const { return _wave_format; }

    // The playback file and the start of its range.
    std::string GetFile(int index) const override { return index == 0 ? _wave_path : std::string(); }
    void SetFile(const std::string& path, int index) override {
        if (index == 0) SetWavePath(path);
    }
    Timecode GetPreparedStart() const override { return _render_start; }

    bool ReadFromXml(XmlNode* element) override;
    bool WriteToXml(XmlNode* element) override;

    uint64_t GetFileLength() const { return _file_length; }

private:
    // The render range for a clip, with the margins (steps 2 to 4 of a render).
    void SetRenderRange(const Clip* clip);

    RefPtr<MediaFile> _wave_file;
    std::string _wave_path;
    Timecode _render_start = 0;
    Timecode _render_length = 0;
    std::atomic<int32_t> _render_cancelled{0};
    WAVEFORMATEX _wave_format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    std::string _content_type, _recording_year, _album_title, _track_number, _artist, _song_title;
    uint64_t _file_length = 0;
    // The last render ran to its end and its decoder made no sound of the frames it was given.
    bool _decoded_nothing = false;

    friend class MP3RenderCallback;
};

}  // namespace fw
