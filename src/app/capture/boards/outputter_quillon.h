#pragma once

#include <memory>
#include <mutex>

#include "app/capture/outputter.h"
#include "app/graph/cut_manager.h"
#include "app/model/clip_list.h"
#include "common/graph/egraph.h"
#include "platform/graph/interfaces.h"
#include "platform/object/com_ptr.h"

namespace fw {

class GraphController;
class OnscreenTarget;

// The Quillon USB box as a play-out device: the movie's DV or Motion-JPEG clips are read by two
// disk-I/O streams, the video decoded and sent to the box's renderer and, through a tee, to a
// preview window on the screen; the sound goes to the box through the audio mixer. The setting
// "MaxResUncompressed" limits the picture the box gets; larger pictures are scaled down.
//
// The movie playee's thread calls it; Seek and GetPosition take the outputter's lock.
class OutputterQuillon : public Outputter {
    DECLARE_DYNCREATE(OutputterQuillon)

public:
    // The largest picture the box takes, by the setting's value.
    struct SizeLimit {
        int width, pal_height, ntsc_height;
        bool scaling;
    };
    static SizeLimit LimitFor(int value);

    OutputterQuillon();
    ~OutputterQuillon() override;
    OutputterQuillon* Clone() const override { return new OutputterQuillon; }

    std::string GetCompressionName() override { return "DV"; }
    void InitMovieFormat(MovieFormat& format, void* context) override;
    bool AdjustMovieFormat(MovieFormat& format, void* context) override;
    bool CanPlayFile(const std::string& path) override;
    bool PlaysTimeline() override { return false; }
    bool IsAviOutput() override { return true; }
    bool IsMpegOutput() override { return false; }
    bool HasOwnAudioOutput() override { return true; }
    bool UpdateWindowPosition() override {
        UpdateOverlay();
        return true;
    }
    bool IsPlaying() override;
    bool Seek(Timecode position, int precision) override;
    Timecode* GetPosition(Timecode* out) override;
    bool Play() override;
    bool Pause() override;
    bool Stop() override;
    bool Close() override;
    bool Open() override { return true; }
    bool ListReset() override;
    bool LoadClips() override;
    bool SetClipList(ClipList* clips, int kind) override;
    bool IsReady() override { return _controller != nullptr; }
    std::string GetStatusText() override;
    bool SetAudioVolume(int) override { return false; }
    bool GetPlaybackVolume(int* percent) override;
    bool GetAudioVolume(int* percent) override;
    void ShowOverlay() override;
    void HideOverlay() override;
    void UpdateOverlay() override {}

    // "PICVIDEO MJPEG" when the list has more Motion-JPEG than DV scene time, else "DV".
    static std::string ChooseCompression(const ClipList* clips);

    bool IsScaled() const { return _scaled; }
    Timecode GetLastSeekPosition() const { return _last_seek; }
    GraphController* GetController() const { return _controller.get(); }

private:
    bool BuildGraph();
    bool InsertScaler(EPin& pin, int width, int height, bool pal);
    void DeleteGraph();

    std::unique_ptr<GraphController> _controller;
    std::unique_ptr<OnscreenTarget> _target;
    EFilter _renderer;
    EFilter _video_source_filter;
    EFilter _audio_source_filter;
    EVideoSource _video_stream;
    EAudioSource _audio_stream;
    ComPtr<IMediaSeeking> _renderer_seeking;
    ComPtr<IMediaSeeking> _video_seeking;
    ComPtr<IMediaSeeking> _audio_seeking;
    RefPtr<ClipList> _video;
    RefPtr<ClipList> _audio;
    Timecode _last_seek = 0;
    int _size_limit = 1;
    bool _scaled = false;
    std::recursive_mutex _lock;
};

}  // namespace fw
