#pragma once

// The DV capturers. Their common base binds the DV device that the lookup finds, builds the DV graphs
// (a front graph that splits the camcorder's stream into capture and preview, the preview branch,
// and one capture branch per encoding: DV as it comes, MJPEG in AVI, MPEG to a file or to output
// pins), passes the tape transport and its time code through to the device, and watches the running
// capture graph for the picture's aspect. CCapturerDV serves camcorders and decks, CCapturerEastmere
// the Clipcase DV box with its analog inputs, picture and sound levels.
//
// The graph event thread is the one other thread: it shares the parameters and the notification
// sinks with the capturer's own thread under one lock.

#include <atomic>
#include <mutex>
#include <thread>

#include "capture/devices/dv/dv_library.h"
#include "capture/framework/raw_capture.h"
#include "platform/graph/sync.h"

namespace fw::capture {

// Its time code's frame count: frame digits plus frames per second times the seconds of the other six
// digits; 30, 25 or 24 frames a second for those formats and 29 for any other.
LONG BcdTimecodeToFrames(LONG format, DWORD packed);

class CCapturerBaseDV : public CRawCapture, public DvSceneHost {
public:
    CCapturerBaseDV();
    ~CCapturerBaseDV() override;

    HRESULT QueryInterface(REFIID iid, void** object) override;

    HRESULT Start() override;
    HRESULT Stop() override;
    HRESULT GetOutputPins(IPin** video, IPin** audio) override;

    // Parameter and sink access, shared with the graph event thread.
    HRESULT GetCaptureParameter(GUID id, LONG* value) override;
    HRESULT PutCaptureParameter(GUID id, LONG value) override;
    HRESULT PutCaptureParameterWithNotify(GUID id, LONG value, GUID** changed, ULONG* count) override;
    HRESULT GetCaptureParameterRange(GUID id, LONG* minimum, LONG* maximum, LONG* step) override;
    HRESULT GetCaptureParameterValues(GUID id, LONG** values, ULONG* count) override;
    HRESULT GetCaptureParameterDefault(GUID id, LONG* value) override;
    HRESULT GetCaptureParameterSet(IStream* stream) override;
    HRESULT PutCaptureParameterSet(IStream* stream) override;
    HRESULT RegisterNotificationCallback(ITlvnCaptureNotification* sink) override;
    HRESULT UnregisterNotificationCallback(ITlvnCaptureNotification* sink) override;

    // ITlvnCaptureVideoControl: the one IEEE 1394 input.
    HRESULT get_VideoSourceCount(ULONG* count) override;
    HRESULT GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT SetVideoSource(LONG type, LONG type_index) override;

    // ITlvnCaptureDeviceControl: through to the device's transport and time-code reader.
    HRESULT get_Mode(LONG* mode) override;
    HRESULT put_Mode(LONG mode) override;
    HRESULT get_MediaState(LONG* state) override;
    HRESULT put_MediaState(LONG state) override;
    HRESULT GetCapability(LONG item, LONG* value) override;
    HRESULT GetStatus(LONG item, LONG* value) override;
    HRESULT GetTimecode(LONG* frame_count, LONG* drop_frame, LONG* frame_rate) override;
    HRESULT GetTransportAudioParameter(LONG param, LONG* value) override;
    HRESULT GetTransportVideoParameter(LONG param, LONG* value) override;
    HRESULT GetTransportBasicParameter(LONG param, LONG* value) override;
    HRESULT SetTransportAudioParameter(LONG param, LONG value) override;
    HRESULT SetTransportVideoParameter(LONG param, LONG value) override;
    HRESULT SetTransportBasicParameter(LONG param, LONG value) override;

    // The capturer's constants.
    bool AllowsTimestampSceneDetection() override = 0;
    virtual bool IsDigitalSource() = 0;
    virtual bool UsesTransportServices() = 0;
    virtual bool InsertsAudioCodec() = 0;
    virtual bool AlwaysPreviewsAudio() = 0;

    // How long Stop waits for the graph to say it stopped.
    static constexpr DWORD kStopWaitMs = 5000;
    // The last good frame count of every capturer of the library.
    static void ResetLastGoodTimecode();

protected:
    virtual bool WantsBox() = 0;
    virtual const char* DeviceFilterName() = 0;

    LONG MinimumClock(LONG format, LONG level) override;
    bool IsIntraFrameFormat(LONG) override { return true; }
    bool DeviceDeliversOwnAudio() override { return true; }
    bool HasVideoSources() override { return false; }
    std::unique_ptr<CCaptureParamSet> CreateParamSet() override;
    const ProfileResources* ProfileLibrary() override { return &DvProfiles(); }
    HRESULT CreateGraph() override;
    HRESULT AddDeviceFilter() override;
    HRESULT BuildPreviewGraph() override;
    HRESULT BuildCaptureGraph() override;
    void ReleaseGraph() override;

    // A device interface, queried afresh from the bound device filter; E_FAIL without either.
    template <class T>
    HRESULT DeviceInterface(ComPtr<T>& object) {
        if (!_device_filter.IsValid())
            return E_FAIL;
        return SUCCEEDED(_device_filter.RawQueryInterface(T::kIid, object.ReleaseAndGetVoidAddress())) &&
                       object
                   ? S_OK
                   : E_FAIL;
    }

    std::recursive_mutex _lock;

private:
    // Graph building.
    HRESULT BuildFrontGraph();
    HRESULT BuildPreviewBranch(LONG mode);
    HRESULT BuildCaptureBranch(LONG format);
    HRESULT BuildMpegBranch(EPin video, EPin audio, LONG width, LONG height, bool stream);
    HRESULT AddScaler(EPin& video, LONG width, LONG height);
    HRESULT ConformVideo(EPin& video, LONG width, LONG height);
    void SetDisplayResolution(EFilter& decoder, LONG width);
    void TargetSize(LONG* width, LONG* height);
    LONG PreviewMode();
    void ReleaseDvMembers();

    // The camcorder's counts, with the pictures that the DV sink left out of the file as no DV
    // frames counted as dropped rather than captured.
    LONG FramesDropped(LONG* value) override;
    LONG FramesCaptured(LONG* value) override;
    LONG SinkRefusedFrames();
    bool ConnectSound(const EPin& audio, const EPin& target);

    // The graph event thread.
    bool WatchesGraphEvents() override { return UsesTransportServices(); }
    void StartEventThread();
    void StopEventThread();
    void EventLoop();
    void TakeAspect(LONG code, LONG_PTR horizontal, LONG_PTR vertical);

    EFilter _tee, _capture_splitter, _preview_splitter, _capture_decoder, _preview_decoder, _audio_hub;
    EFilter _dv_sink, _preview_audio, _image_scaler, _time_fixer, _scene_filter, _sound_converter;
    EPin _capture_pin;
    // The sink's count of the capture being built or run, kept past the sink's release.
    std::atomic<LONG> _sink_refused{0};

    ComPtr<IMediaEvent> _media_event;
    OAEVENT _event_handle = 0;
    CAMEvent _stop_event{TRUE};
    std::thread _thread;
    bool _wide = false;
};

class CCapturerDV final : public CCapturerBaseDV {
public:
    CCapturerDV();
    bool AllowsTimestampSceneDetection() override { return true; }
    bool IsDigitalSource() override { return true; }
    bool UsesTransportServices() override { return true; }
    bool InsertsAudioCodec() override { return true; }
    bool AlwaysPreviewsAudio() override { return false; }

protected:
    bool WantsBox() override { return false; }
    const char* DeviceFilterName() override { return "DV Capture filter"; }
    std::string QueryName() override;
    GUID QueryDeviceId() override { return CLSID_CapturerDV; }
    std::span<const ULONG> ProfileResourceIds() override { return DvProfileIds(); }
};

// A value range of the box: minimum, maximum, centre.
struct BoxRange {
    LONG minimum, maximum, centre;
};
LONG MapThroughRange(LONG value, BoxRange source, BoxRange target);
// Volume and balance from the two channel levels, and back.
void VolumeAndBalance(LONG left, LONG right, LONG* volume, LONG* balance);
void LevelsOf(LONG volume, LONG balance, LONG* left, LONG* right);

class CCapturerEastmere final : public CCapturerBaseDV {
public:
    CCapturerEastmere();
    bool AllowsTimestampSceneDetection() override { return false; }
    bool IsDigitalSource() override { return true; }
    bool UsesTransportServices() override { return false; }
    bool InsertsAudioCodec() override { return true; }
    bool AlwaysPreviewsAudio() override { return true; }

    // The box's three inputs; choosing one sends the box its input-select command.
    HRESULT get_VideoSourceCount(ULONG* count) override;
    HRESULT GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT SetVideoSource(LONG type, LONG type_index) override;

    // Picture controls, 0 to 100, held by the box.
    HRESULT GetVideoControlParameter(GUID id, LONG* value) override;
    HRESULT PutVideoControlParameter(GUID id, LONG value) override;
    HRESULT GetVideoControlParameterRange(GUID id, LONG* minimum, LONG* maximum, LONG* step) override;
    HRESULT GetVideoControlParameterDefault(GUID id, LONG* value) override;

    // Volume 0 to 100 and balance -100 to 100, from the box's two channel levels.
    HRESULT GetAudioControlParameter(GUID id, LONG* value) override;
    HRESULT PutAudioControlParameter(GUID id, LONG value) override;
    HRESULT GetAudioControlParameterRange(GUID id, LONG* minimum, LONG* maximum) override;

    // Sends an AV/C command (the response comes back in `command`), then waits; true when the box
    // accepted it, is in transition or is stable.
    bool SendRawAvcCommand(BYTE* command, LONG length, DWORD wait_ms);

protected:
    bool WantsBox() override { return true; }
    const char* DeviceFilterName() override { return "DV Capture filter (SP)"; }
    std::string QueryName() override { return "Talverne Clipcase DV"; }
    GUID QueryDeviceId() override { return CLSID_CapturerEastmere; }
    std::span<const ULONG> ProfileResourceIds() override { return BoxProfileIds(); }

private:
    bool ReadPictureStatus();
    bool ReadLevels(LONG* left, LONG* right);
    bool WriteLevels(LONG left, LONG right);
    int PictureIndex(REFGUID id) const;

    LONG _picture[4] = {-1, -1, -1, -1};  // brightness, contrast, saturation, hue as the box holds them
    LONG _source_type = 0;                // the input last chosen, composite at first
};

}  // namespace fw::capture
