#pragma once

// The CD tool's preview: plays the CD track of a clip straight from the disc through the CD device,
// from the clip's mark-in for the clip's duration, and tells the player when it has played out.

#include "app/uikit/playee.h"

namespace fw {

class CdDevice;

class CdPlayee : public Playee {
public:
    CdPlayee(int32_t id, ClipList* clips, CWnd* owner, CdDevice* device = nullptr);

    // The preview graph is never kept: the sound comes from the drive.
    void Attach(PreviewGraph* graph) override;
    Timecode GetPosition() override { return _position; }
    // While playing: the device's position, kept as the playee's; when playback ended during this
    // poll the player is told that the playee played out.
    Timecode UpdatePosition() override { return PollPosition(); }
    Timecode GetMediaPosition() override;
    Timecode GetDuration() override;
    Timecode GetStopPosition() override { return GetDuration(); }
    void Seek(Timecode position) override { SetPosition(position); }
    void ExecuteSeek(Timecode position, int mode, int pauses_player) override;
    void SetStopPosition(Timecode) override {}
    void SetRate(double) override {}
    void Play() override;
    void Pause() override;
    void Stop() override;
    void OnEnd() override {}
    // Polls once; true when not playing.
    bool CheckEnd() override;
    bool CanScan() override { return false; }
    bool CanRewind() override { return false; }
    std::string GetTypeName() const override { return "CdPlayee"; }

    // Seeks the drive to the place of the movie's `position` in the CD clip that covers it; nothing
    // happens where no CD clip lies.
    void SetPosition(Timecode position);
    Timecode PollPosition();
    bool IsPlaying() const { return _playing != 0; }

private:
    CdDevice* Device() const;

    CdDevice* _device;
    DWORD _track_offset = 0;   // ms on the disc where the clip's material starts
    DWORD _stop_position = 0;  // ms on the disc where it ends
    DWORD _clip_start = 0;     // ms of the clip's start on the time line
    int _playing = 0;
};

}  // namespace fw
