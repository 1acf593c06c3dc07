#pragma once

#include <memory>

#include "app/capture/outputter.h"
#include "app/graph/cut_manager.h"
#include "app/model/clip_list.h"
#include "common/graph/egraph.h"

namespace fw {

class GraphController;
class OnscreenTarget;

// The VR10/VR30 Motion-JPEG cards as play-out devices through the card's installable MCI video
// driver: the movie's MJPEG segments are handed to the driver as a play list, which the card plays
// to its analog output and shows in the player's video window. The driver is opened once for the
// process, by the first outputter given a window.
class OutputterVrVfw : public Outputter {
    DECLARE_DYNCREATE(OutputterVrVfw)

public:
    OutputterVrVfw();
    ~OutputterVrVfw() override;
    OutputterVrVfw* Clone() const override;

    std::string GetCompressionName() override { return "VR10 MJPEG"; }
    bool PlaysTimeline() override { return true; }
    bool CanPlayFile(const std::string& path) override;
    void SetVideoWindow(CWnd* window) override;
    bool Open() override;
    bool Close() override;
    bool UpdateWindowPosition() override;
    bool IsPlaying() override;
    Timecode* GetPosition(Timecode* out) override;
    bool Seek(Timecode position, int precision) override;
    void SetSeekMode(int mode) override;
    bool Play() override;
    bool Stop() override;
    void ShowOverlay() override;
    void HideOverlay() override;
    void UpdateOverlay() override;
    bool ListReset() override;
    bool ListBegin() override;
    bool ListAdd(const std::string& file, int64_t offset, int64_t duration, int kind) override;
    bool ListEnd() override;

    // The result of the last driver message.
    int GetLastResult() const { return _last_result; }
    // Lets the process's driver go, so that the next window opens it again (for tests).
    static void ReleaseDriver();
    static bool IsDriverOpen();

private:
    LRESULT Send(UINT message, DWORD flags, void* parameters);
    LRESULT SendList(DWORD flags, void* record);
    DWORD QueryStatus(DWORD item);

    int _last_result = 0;
};

// The same cards through their own play-out renderer: the movie's clip lists are read by the disk-I/O
// source, the pictures go to the card's renderer, which sends them to the card's analog output in
// the chosen standard and on to the screen, and the sound goes through the audio mixer to the screen's
// sound.
class OutputterVrWdm : public Outputter {
    DECLARE_DYNCREATE(OutputterVrWdm)

public:
    // Handed to the on-screen target as its renderer.
    static constexpr CLSID kScreenRenderer = MakeGuid("{11C012C1-5563-11D3-8D66-00AA00A01893}");

    OutputterVrWdm();
    ~OutputterVrWdm() override;
    OutputterVrWdm* Clone() const override;

    std::string GetCompressionName() override { return "VR10 MJPEG"; }
    bool PlaysTimeline() override { return true; }
    bool CanPlayFile(const std::string& path) override;
    bool Open() override { return true; }
    bool Close() override;
    bool UpdateWindowPosition() override {
        UpdateOverlay();
        return true;
    }
    bool IsPlaying() override;
    Timecode* GetPosition(Timecode* out) override;
    bool Seek(Timecode position, int precision) override;
    bool Play() override;
    bool Pause() override;
    bool Stop() override;
    void ShowOverlay() override;
    void HideOverlay() override;
    void UpdateOverlay() override {}
    bool ListReset() override;
    bool SetClipList(ClipList* clips, int kind) override;
    bool LoadClips() override;
    bool IsReady() override { return _controller != nullptr; }

    GraphController* GetController() const { return _controller.get(); }
    // Puts the card's output into the settings' standard and routes the picture to its composite
    // output, or to S-Video when "VR10 Video output" asks for it; the first failing call's result.
    static HRESULT ConfigureVideoOutput(EFilter& renderer);

private:
    bool BuildGraph();
    void EnableRendererOutput();

    std::unique_ptr<GraphController> _controller;
    std::unique_ptr<OnscreenTarget> _target;
    EFilter _source;
    RefPtr<ClipList> _video;
    EVideoSource _video_stream;
    RefPtr<ClipList> _audio;
    EAudioSource _audio_stream;
    EFilter _renderer;
};

}  // namespace fw
