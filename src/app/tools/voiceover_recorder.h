#pragma once

// Records a voice-over while the movie plays and places the take in the movie as a clip on the
// Sound_Effect track. It arms and disarms a WaveRenderer, switches the preview between its normal
// and voice-over modes, silences and restores the playback mixer's lines, and turns the start and
// the end of a take into undoable commands. UI thread only.

#include <memory>
#include <string>

#include "app/foundation/timecode.h"
#include "app/model/clip_list_command.h"
#include "app/model/command.h"
#include "platform/graph/formats.h"
#include "platform/ui/command.h"
#include "resources/command_ids.h"

namespace fw {

class WaveRenderer;

// What the recorder asks of its tool, the recorder's user interface, when the toolbox has made it.
class VoiceoverToolHooks {
public:
    virtual ~VoiceoverToolHooks() = default;
    // Brings the record button and the status display up to date with the recorder's state.
    virtual void Refresh() = 0;
    // Counts down before a take; blocks for its length.
    virtual void Countdown() = 0;
    virtual void SetLevelSlider(int32_t level) = 0;
};

class VoiceoverRecorder : public CCmdTarget {
public:
    enum State { kOff = 0, kReady = 1, kBusy = 2, kRecording = 3, kArmed = 4 };
    enum PreviewMode { kNormalPreview = 1, kStandbyPreview = 4, kRecordingPreview = 8 };
    static constexpr UINT kVoiceoverCommand = ids::kCommandVoiceover,
                          kRecordCommand = ids::kCommandVoiceoverRecord,
                          kStopCommand = ids::kCommandVoiceoverStop;
    static constexpr int32_t kVoiceoverTrack = 3;

    VoiceoverRecorder();
    ~VoiceoverRecorder() override;

    // True when the renderer opened; otherwise the recorder is reset and the reason is logged.
    bool Prepare();
    // Prepare, and armed only when that worked: a recorder without an input stays off.
    bool Arm();
    void Disarm();
    void Reset();
    void StartRecording();
    // Stops the renderer; false when it was not recording.
    bool StopRenderer();
    void SetRecordLevel(int32_t level);
    int32_t GetRecordLevel() const { return _record_level; }
    int GetState() const { return _state; }
    int GetLevel();
    int GetPreviewMode() const;
    const std::string& GetFilePath() const { return _file_path; }
    Timecode GetStartPosition() const { return _start_position; }
    // Why the last Prepare failed ("" when it did not).
    const std::string& GetLastError() const { return _last_error; }

    BOOL OnCmdMsg(UINT id, int code, void* extra) override;

private:
    void SetState(int state);
    void SetPreviewMode(int mode);
    WAVEFORMATEX RecordingFormat() const;

    std::unique_ptr<WaveRenderer> _renderer;
    std::string _file_path;
    Timecode _start_position;
    int32_t _record_level = 1000;
    int _state = kOff;
    std::string _last_error;
};

// The main view's recorder; null while there is none.
VoiceoverRecorder* GetVoiceoverRecorder();
// The main view (or a test) installs its recorder; null takes it back.
void SetVoiceoverRecorder(VoiceoverRecorder* recorder);

class VoiceoverRecordCommand : public ClipListCommand {
    DECLARE_SERIAL(VoiceoverRecordCommand)

public:
    int GetNameId() const override;
    bool PausesPlayer() const override { return false; }
    bool SeeksPlayer() const override { return false; }
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;
};

class VoiceoverStopCommand : public ClipListCommand {
    DECLARE_SERIAL(VoiceoverStopCommand)

public:
    int GetNameId() const override;
    bool PausesPlayer() const override { return false; }
    void Do(CArchive& ar) override;
};

class VoiceoverVolumeCommand : public Command {
    DECLARE_SERIAL(VoiceoverVolumeCommand)

public:
    explicit VoiceoverVolumeCommand(int32_t level = 500) : _level(level) {}
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    bool CanMerge() const override { return true; }
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;

private:
    int32_t _level;
};

}  // namespace fw
