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

// The analog output of the Ostrak card family. One running graph feeds the card's render device
// with decoded video and shows the same movie in an on-screen window of the player; the model with
// audio control plays its sound through the card, the other two through the computer.
//
// The UI thread calls it; Seek and GetPosition take the outputter's lock.
class OutputterOstrak : public Outputter {
    DECLARE_SERIAL(OutputterOstrak)

public:
    // The model with audio control and its own audio output.
    static constexpr GUID kAudioModel = MakeGuid("{06FC019B-6EC5-45C1-943C-8A7918B09E91}");
    static constexpr GUID kOstrakinModel = MakeGuid("{32521103-2F9E-4DAF-B58E-B6A415DC9746}");
    static constexpr GUID kPlusModel = MakeGuid("{CCE7DEE6-11CF-411C-B612-1AB71E397DDE}");
    // The render device's private property set.
    static constexpr GUID kPropertySet = MakeGuid("{D07910E5-2D6C-11D4-861B-00500448E60F}");

    // CreateObject makes the audio model.
    OutputterOstrak() : OutputterOstrak(kAudioModel) {}
    explicit OutputterOstrak(const GUID& model);
    ~OutputterOstrak() override;
    OutputterOstrak* Clone() const override;

    std::string GetCompressionName() override { return "DV"; }
    void InitMovieFormat(MovieFormat& format, void* context) override;
    bool AdjustMovieFormat(MovieFormat& format, void* context) override;
    bool CanPlayFile(const std::string& path) override;
    bool PlaysTimeline() override { return true; }
    bool IsAviOutput() override { return true; }
    bool IsMpegOutput() override { return false; }
    bool HasOwnAudioOutput() override { return IsAudioModel(); }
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
    bool SetAudioVolume(int percent) override;
    bool GetAudioVolume(int* percent) override;
    void ShowOverlay() override;
    void HideOverlay() override;
    void UpdateOverlay() override {}

    static bool IsAllowedSize(int width, int height, bool pal);
    static void NearestAllowedSize(int& width, int& height, bool pal);
    static std::string ChooseCompression(const ClipList* clips);
    bool BuildGraph();
    bool AddRenderer();
    bool EnableRenderer(int value);

    bool IsAudioModel() const { return _model == kAudioModel; }
    Timecode GetLastSought() const { return _last_sought; }
    int GetStoredVolume() const { return _volume; }
    GraphController* GetController() const { return _controller.get(); }

private:
    HRESULT Property(bool set, DWORD id, BYTE block[40]);

    GUID _model{};
    std::unique_ptr<GraphController> _controller;
    std::unique_ptr<OnscreenTarget> _target;
    EFilter _video_source_filter;
    EFilter _audio_source_filter;
    EFilter _renderer;
    ComPtr<IMediaSeeking> _video_seeking;
    ComPtr<IMediaSeeking> _audio_seeking;
    Timecode _last_sought = -1;
    int _volume = 100;
    RefPtr<ClipList> _video;
    RefPtr<ClipList> _audio;
    EVideoSource _video_stream;
    EAudioSource _audio_stream;
    std::recursive_mutex _lock;
};

}  // namespace fw
