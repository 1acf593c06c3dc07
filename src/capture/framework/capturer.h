#pragma once

#include <initializer_list>

// The base of every capturer. It answers the capture contract's control, video, audio, preview,
// tuner, device-control and profile interfaces, keeps the capturer's identity, status, stored
// parameters, notification sinks and graph, and leaves the device's own work (its graphs, its
// parameter set, its companion devices, its profiles) to the device class's virtual operations.
//
// A capturer is apartment-threaded: every method is called on the thread that created it, without
// locks. GrabFrame blocks that thread until a frame arrives or the wait's one deadline passes,
// handling its messages meanwhile. The final release tears the graph down and sends event 0 to the
// sinks, last.

#include <atomic>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "capture/framework/capture_params.h"
#include "capture/framework/capture_profiles.h"
#include "common/graph/egraph.h"
#include "common/interfaces/capture.h"
#include "platform/graph/capture_devices.h"

namespace fw::capture {

// How a library's build of the framework differs from the others'.
struct FrameworkSettings {
    bool newer_build = true;  // answers ITlvnCaptureControl3
    bool preview_without_video_port = false;  // offers the read-only PreviewWithoutVideoPort
    bool map_mpeg_quality = false;  // maps EncodingQuality 1..7 to the MPEG encoder's scale
    const char* synchroniser_name = "New AV Synchronizer";
};

struct VideoProcRange {
    LONG maximum = 0;
    LONG minimum = 0;
    LONG step = 0;
    LONG default_value = 0;
    LONG value = 0;
    bool supported = false;
};

class CCapturer : public ITlvnCaptureInit,
                  public ITlvnCaptureControl3,
                  public ITlvnCaptureVideoControl,
                  public ITlvnCaptureAudioControl,
                  public ITlvnCapturePreviewControl,
                  public ITlvnCaptureTunerControl,
                  public ITlvnCaptureDeviceControl,
                  public ITlvnCaptureProfileEnumerator,
                  public CaptureParamHost {
public:
    explicit CCapturer(const FrameworkSettings& settings);
    virtual ~CCapturer();
    CCapturer(const CCapturer&) = delete;
    CCapturer& operator=(const CCapturer&) = delete;

    // IUnknown
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // ITlvnCaptureInit
    HRESULT Init(GUID capturer_id, IMoniker* device) override;
    HRESULT FirstInit() override { return S_OK; }

    // ITlvnCaptureControl2 and 3
    HRESULT get_Name(BSTR* name) override;
    HRESULT get_FriendlyName(BSTR* name) override;
    HRESULT get_Id(GUID* id) override;
    HRESULT get_DeviceId(GUID* id) override;
    HRESULT get_Status(ULONG* status) override;
    HRESULT get_ProfileCount(ULONG* count) override;
    HRESULT get_CaptureFileName(BSTR* name) override;
    HRESULT put_CaptureFileName(BSTR name) override;
    HRESULT Prepare(ULONG operation) override;
    HRESULT Start() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT GetCaptureParameter(GUID id, LONG* value) override;
    HRESULT PutCaptureParameter(GUID id, LONG value) override;
    HRESULT PutCaptureParameterWithNotify(GUID id, LONG value, GUID** changed, ULONG* count) override;
    HRESULT GetCaptureParameterRange(GUID id, LONG* minimum, LONG* maximum, LONG* step) override;
    HRESULT GetCaptureParameterValues(GUID id, LONG** values, ULONG* count) override;
    HRESULT GetCaptureParameterDefault(GUID id, LONG* value) override;
    HRESULT GetCaptureResolutionValues(LONG value, LONG* width, LONG* height) override;
    HRESULT GetCaptureResolutionEnumeration(LONG width, LONG height, LONG* value) override;
    HRESULT GetCaptureParameterSet(IStream* stream) override;
    HRESULT PutCaptureParameterSet(IStream* stream) override;
    HRESULT GetCaptureParameterProfile(GUID profile_id, IStream* stream) override;
    HRESULT RegisterNotificationCallback(ITlvnCaptureNotification* sink) override;
    HRESULT UnregisterNotificationCallback(ITlvnCaptureNotification* sink) override;
    HRESULT GrabFrame(LONG size, unsigned char* buffer) override;
    HRESULT FindInterface(const GUID* iid, IUnknown** object) override;
    HRESULT GetOutputPins(IPin** video, IPin** audio) override;
    HRESULT ReleaseCaptureResources() override;
    HRESULT Restart() override;

    // ITlvnCaptureVideoControl
    HRESULT get_VideoSourceCount(ULONG* count) override;
    HRESULT GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT SetVideoSource(LONG type, LONG type_index) override;
    HRESULT GetVideoControlParameter(GUID id, LONG* value) override;
    HRESULT PutVideoControlParameter(GUID id, LONG value) override;
    HRESULT GetVideoControlParameterRange(GUID id, LONG* minimum, LONG* maximum, LONG* step) override;
    HRESULT GetVideoControlParameterDefault(GUID id, LONG* value) override;

    // ITlvnCaptureAudioControl
    HRESULT get_AudioSourceCount(ULONG* count) override;
    HRESULT GetAudioSourceInfo(ULONG index, BSTR* name, ULONG* type) override;
    HRESULT SetAudioSource(BSTR name) override;
    HRESULT GetAudioControlParameter(GUID id, LONG* value) override;
    HRESULT PutAudioControlParameter(GUID id, LONG value) override;
    HRESULT GetAudioControlParameterRange(GUID id, LONG* minimum, LONG* maximum) override;
    HRESULT GetAudioControlParameterDefault(GUID id, LONG* value) override;

    // ITlvnCapturePreviewControl
    HRESULT get_OwnerWnd(OAHWND* window) override;
    HRESULT put_OwnerWnd(OAHWND window) override;
    HRESULT GetPreviewParameter(GUID id, LONG* value) override;
    HRESULT PutPreviewParameter(GUID id, LONG value) override;
    HRESULT Redraw() override { return E_NOTIMPL; }

    // ITlvnCaptureTunerControl
    HRESULT GetAvailableChannelRange(LONG* minimum, LONG* maximum) override;
    HRESULT GetCurrentChannel(LONG* channel) override;
    HRESULT SetChannel(LONG channel) override;
    HRESULT AutoTune(LONG channel, LONG* found, LONG store) override;
    HRESULT GetAvailableTunerModeTypes(LONG* modes) override;
    HRESULT GetTunerMode(LONG* mode) override;
    HRESULT SetTunerMode(LONG mode) override;
    HRESULT GetTuningSpace(LONG* space) override;
    HRESULT SetTuningSpace(LONG space) override;
    HRESULT GetCountryCode(LONG* code) override;
    HRESULT SetCountryCode(LONG code) override;
    HRESULT GetInputType(LONG index, LONG* type) override;
    HRESULT SetInputType(LONG index, LONG type) override;
    HRESULT GetSignalStrength(LONG* strength) override;
    HRESULT GetSupportedTVFormats(LONG* formats) override;
    HRESULT GetTVFormat(LONG* format) override;
    HRESULT GetAudioFrequency(LONG* frequency) override;
    HRESULT GetVideoFrequency(LONG* frequency) override;
    HRESULT GetConnectInput(LONG* input) override;
    HRESULT SetConnectInput(LONG input) override;

    // ITlvnCaptureDeviceControl: no tape transport here.
    HRESULT get_Mode(LONG*) override { return E_NOTIMPL; }
    HRESULT put_Mode(LONG) override { return E_NOTIMPL; }
    HRESULT get_MediaState(LONG*) override { return E_NOTIMPL; }
    HRESULT put_MediaState(LONG) override { return E_NOTIMPL; }
    HRESULT GetCapability(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT GetStatus(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT GetTimecode(LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT GetTransportAudioParameter(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT GetTransportVideoParameter(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT GetTransportBasicParameter(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT SetTransportAudioParameter(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT SetTransportVideoParameter(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT SetTransportBasicParameter(LONG, LONG) override { return E_NOTIMPL; }

    // ITlvnCaptureProfileEnumerator
    HRESULT Next(GUID* profile_id, ULONG* video_standard, BSTR* profile_class, BSTR* name, ULONG* rank) override;
    HRESULT Reset() override;
    HRESULT Skip(ULONG count) override;

    // CaptureParamHost
    bool IsDivxCaptureAvailable() override;
    void GetResolutionValues(LONG value, LONG* width, LONG* height) override;
    void LookUpSizeFormats(LONG size, std::vector<LONG>& formats) override;
    void FilterBySizeFormats(std::vector<LONG>& sizes) override;

    const std::string& DeviceFriendlyName() const { return _friendly_name; }
    const std::string& CapturerName() const { return _name; }
    REFGUID CapturerId() const { return _capturer_id; }
    CCaptureParamSet* ParamSet();

protected:
    // The device class's operations.
    virtual LONG FramesDropped(LONG* value);
    virtual LONG FramesCaptured(LONG* value);
    // The processor clock (MHz) that an encoding format needs at a level on this device.
    virtual LONG MinimumClock(LONG format, LONG level);
    // Whether every frame of the format stands alone (IntraFrameFormat).
    virtual bool IsIntraFrameFormat(LONG format) { return format == 1 || format == 2 || format == 9; }
    virtual bool DeviceDeliversOwnAudio() { return false; }
    virtual LONG AudioSourceKind() { return DeviceDeliversOwnAudio() ? 2 : 1; }
    virtual std::string QueryName() { return _friendly_name; }
    virtual GUID QueryDeviceId() { return GUID_NULL; }
    // Tears the device's graph down (the framework's release follows).
    virtual void ReleaseGraph() {}
    virtual bool HasVideoSources() { return true; }
    virtual std::string CrossbarDeviceName() { return {}; }
    virtual std::string TunerDeviceName() { return {}; }
    // A third companion of the device (a TV receiver's sound decoder), found by friendly name.
    virtual std::string ThirdDeviceName() { return {}; }
    virtual HRESULT BuildPreviewGraph() = 0;
    virtual HRESULT BuildCaptureGraph() = 0;
    virtual std::unique_ptr<CCaptureParamSet> CreateParamSet() = 0;
    virtual HRESULT CreateGraph();
    virtual HRESULT AddDeviceFilter();
    // The ids of the device's profile resources, ending at 0, and the library's resources.
    virtual std::span<const ULONG> ProfileResourceIds() { return {}; }
    virtual const ProfileResources* ProfileLibrary() { return nullptr; }
    // Whether the preview parameters of this device answer an id of their own (false: not known).
    virtual bool GetDevicePreviewParameter(REFGUID, LONG*) { return false; }
    // Builds the texts offered as audio sources, once per capturer; a device class may drop
    // entries from AudioSourceList() after the framework's build.
    virtual HRESULT BuildAudioSources();
    std::vector<std::string>& AudioSourceList() { return _audio_sources; }

    // A device whose picture controls are known beforehand: the range of VideoProcAmp property
    // `property` (step 1) is taken as given and never read from the device, also after a release.
    void PresetVideoRange(int property, LONG minimum, LONG maximum, LONG default_value, LONG value);

    // Sends an event to every sink, in registration order.
    void Notify(ULONG event);
    // After the graph stopped: the file written takes the capture file's name, or is removed when
    // the capture wrote nothing. A stop of a device's own calls it when it does not pass through
    // the core's.
    void FinishCaptureFile();
    // The recording's graph stopped by itself: `why` is the file sink's refusal of its data, or a
    // device's end. Kept for PRMID_RecordingResult, the first only; any thread.
    void NoteGraphStopped(HRESULT why);
    // A device class that reads its graph's events on a thread of its own; the core then leaves them.
    virtual bool WatchesGraphEvents() { return false; }
    // The graph reported the end of its streams while the core watched it.
    bool GraphCompleted() const { return _graph_completed; }
    // A running capture first ends the streams of these device filters and waits, at most
    // kEndStreamsWaitMs, until the filters below have finished what they hold (a multiplexer
    // keeps up to a megabyte), so that the file keeps every captured frame.
    void EndDeviceStreams(std::initializer_list<const EFilter*> devices);
    static constexpr LONG kEndStreamsWaitMs = 3000;
    HRESULT AttachPreviewWindow();
    // Moves a prepared graph's preview window to the stored place in its owner.
    void PlacePreviewWindow();
    // The list's default audio source, or the one selected last, handed to SetAudioSource.
    HRESULT SelectDefaultAudioSource();
    HRESULT SelectStoredAudioSource();
    // The framework's part of tearing down: stop, and let go of the graph, its builder and filters.
    void ReleaseCoreResources();
    bool GraphCreated() const { return _graph_created; }
    // Moves the graph by `move` and, when it went, takes `status`; E_POINTER without a graph.
    HRESULT MoveGraph(HRESULT (EGraphBuilder::*move)(), ULONG status);

    const FrameworkSettings _settings;
    EGraphBuilder _graph;
    ComPtr<ICaptureGraphBuilder2> _builder;
    EFilter _device_filter;
    ComPtr<IMoniker> _moniker;
    std::string _friendly_name;
    std::string _name;
    GUID _capturer_id = GUID_NULL;
    std::string _capture_file;
    std::string _writing_file;  // the capture file while a recording writes it
    int _capture_hold = -1;     // the lock that keeps a second capture out of it
    int64_t _counted_size = -1;   // the capture file's size when its frames were last counted
    int64_t _counted_frames = -1;
    int _mode = 0;
    ULONG _status = kCapturerCreated;
    ULONG _capabilities = kCapabilityInitial;
    LONG _host_flag = 0;
    LONG _host_level = 2;
    LONG _device_value = 0;
    LONG _device_mode = 0;
    LONG _preview_during_capture = 2;
    OAHWND _owner = 0;
    LONG _preview_left = 0, _preview_top = 0, _preview_width = 0, _preview_height = 0;
    LONG _preview_visible = 0, _preview_full_screen = 0;
    BYTE _preview_flag = 1;
    bool _preview_without_video_port = true;
    bool _graph_created = false;
    // The audio capture filter of a separate audio device, when one is in the graph.
    EFilter _audio_filter;
    // Colour formats by capture size, filled by device classes that know their stream capabilities.
    std::map<LONG, std::vector<LONG>> _size_formats;
    // The picture controls by property; a device class that knows them fills them and sets
    // _ranges_read, so that the device is never asked.
    VideoProcRange _ranges[10];
    bool _ranges_read = false;
    bool _ranges_preset = false;
    // The tuner that TunerDeviceName names, found, added to the graph and its IAMTVTuner kept.
    HRESULT FindTuner();
    EFilter _tuner_filter;
    ComPtr<IAMTVTuner> _tuner;

private:
    HRESULT EnsureParamSet();
    HRESULT EnabledParameter(REFGUID id, CParamBase** parameter);
    void BuildProfiles();
    HRESULT ReadVideoRanges();
    HRESULT ApplyCaptureFileName();
    HRESULT SelectLine(const std::string& line);
    HRESULT FindMixer(IAMAudioInputMixer** mixer);

    // Reads the graph's events while a recording runs: an abort or a lost device ends it.
    void WatchGraph();
    HRESULT RecordingResult();

    std::atomic<ULONG> _references{0};
    std::atomic<HRESULT> _stopped_by{S_OK};
    HRESULT _file_result = S_OK;  // what the last recording left: its file, none, or one not put in place
    bool _graph_completed = false;
    bool _initialised = false;
    std::unique_ptr<CCaptureParamSet> _params;
    std::vector<ComPtr<ITlvnCaptureNotification>> _sinks;
    bool _released_event_sent = false;
    std::vector<CaptureProfile> _profiles;
    size_t _profile_position = 0;
    ComPtr<IAMDroppedFrames> _dropped_frames;
    ComPtr<IAMVideoProcAmp> _proc_amp;
    std::vector<std::string> _audio_sources;
    std::string _default_audio_source;
    bool _audio_sources_built = false;
    std::string _selected_audio_source;
    std::string _audio_device_name;
    std::string _audio_line;
    ComPtr<IAMAudioInputMixer> _line_mixer;
};

// Whether an audio source text ("device : input") is a line input that may be the default: it holds
// "Line" and not "Phone", spelt so.
bool IsDefaultAudioSourceText(const std::string& text);

}  // namespace fw::capture
