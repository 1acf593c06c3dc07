#pragma once

#include "app/capture/outputter.h"
#include "common/interfaces/hal_server.h"
#include "platform/object/com_ptr.h"

namespace fw {

// The movie played out through the analog/DV board of the hardware-abstraction server. The board
// gets two edit lists, video and audio, each a chain of segments that point into the movie's
// files; it plays them in real time, shows the picture as its overlay in the player's video window
// and sends it to its analog output. UI thread only; the board plays on its own.
class OutputterHAL : public Outputter {
    DECLARE_SERIAL(OutputterHAL)

public:
    OutputterHAL();
    ~OutputterHAL() override;
    OutputterHAL* Clone() const override;

    std::string GetCompressionName() override { return "DV"; }
    bool CanPlayFile(const std::string& path) override;
    bool PlaysTimeline() override { return true; }
    bool UpdateWindowPosition() override;
    bool IsPlaying() override;
    bool Seek(Timecode position, int precision) override;
    void SetSeekMode(int mode) override;
    Timecode* GetPosition(Timecode* out) override;
    bool Play() override;
    bool Stop() override;
    bool Close() override;
    bool Open() override;
    bool ListReset() override;
    bool ListBegin() override;
    bool GetPlaybackVolume(int* percent) override;
    void ShowOverlay() override;
    void HideOverlay() override;
    void UpdateOverlay() override;
    bool ListAdd(const std::string& file, int64_t offset, int64_t duration, int kind) override;
    bool ListEnd() override;

    bool SetPlaybackVolume(unsigned left, unsigned right);
    bool IsOpen() const { return _open; }
    int64_t GetListTime() const { return _list_time; }
    int GetFrameHeightValue() const { return _frame_height; }

private:
    HRESULT FillSegment(IKALSegment* segment, const std::string& file, int64_t offset, int64_t duration,
                        IKALEditList* list, bool video);
    HRESULT SetTimeStamp(IUnknown* object, int64_t start, int64_t end);
    HRESULT SetVideoSize(int width, int height);
    HRESULT GetFileVideoSize(IKALObject* source, double& width, double& height, double& third);
    HRESULT SetState(int state);
    ComPtr<IKALClock> SystemClock() const;

    bool _open = false;
    ComPtr<IUnknown> _list_root;
    int _attach_cookie = 0;
    ComPtr<IKALObject> _system;
    ComPtr<IKALObject> _overlay;
    ComPtr<IKALEditList> _video_edl;
    ComPtr<IKALEditList> _audio_edl;
    GUID _device_class_id{};
    GUID _device_instance_id{};
    unsigned _device_index = 0;
    int _frame_width = 720;
    int _frame_height = 480;
};

}  // namespace fw
