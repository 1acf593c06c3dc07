#pragma once

#include <cstdint>
#include <string>

#include "app/uikit/playee.h"
#include "platform/object/ref_ptr.h"

namespace fw {

class Outputter;

// The movie played out on an output device instead of the preview window: its clips go to the
// device as a video and an audio edit list, and the player's transport goes to the device. Without
// a device it answers as a playee that has nothing to play.
class VideoPlayee : public Playee {
public:
    // The id the make-video panel gives it.
    static constexpr int32_t kId = 858;
    // Posted to the owner when the device has let the playee go.
    static constexpr UINT kMsgDeviceReleased = 3056;

    VideoPlayee(int32_t id, ClipList* clips, CWnd* owner, Outputter* outputter);
    ~VideoPlayee() override;

    // The previous device.
    RefPtr<Outputter> SetOutputter(Outputter* outputter);
    Outputter* GetOutputter() const { return _outputter.Get(); }

    // Hands the movie to the device and stands at `position`; false when there is no device or
    // it is not ready, which is closed again then.
    bool Load(Timecode position);
    // Closes and lets go of the device for good.
    void Unload();
    // False when there is no device or it cannot play the file.
    bool SetFile(const std::string& path);
    // False while the device still plays; when it has stopped on its own the player hears of the end.
    bool CanContinue();

    bool Prepare() override { return Load(_position); }
    void Close() override { Unload(); }
    void Attach(PreviewGraph* graph) override;
    Timecode GetPosition() override;
    Timecode GetMediaPosition() override;
    void SetPlayMode(int mode) override;
    void Seek(Timecode position) override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void OnEnd() override;
    void ExecuteSeek(Timecode position, int precision, int pauses_player) override;
    bool SetName(const std::string& path) override { return SetFile(path); }
    // The device's volume: set, then the playback and the recording volume in percent (-1 when
    // the device has none of its own).
    int Custom1(int percent) override;
    int Custom2(int) override;
    int Custom3(int) override;
    bool CheckEnd() override { return CanContinue(); }
    void Poll(int, int) override;
    // Whether the device plays the timeline itself.
    bool IsValid() override;
    bool DescribeFormat(MovieFormat& format) override;
    std::string GetDescription() override;
    std::string GetTypeName() const override { return "VideoPlayee"; }
    bool UsesMenuLoops() override { return false; }
    bool CanScan() override;
    bool CanRewind() override;
    bool EnterFullScreen() override;
    bool ExitFullScreen() override;
    bool IsFullScreen() override;
    bool CancelFullScreen() override;

private:
    RefPtr<Outputter> _outputter;
};

}  // namespace fw
