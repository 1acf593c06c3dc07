#pragma once

// The generic capturer: any ordinary video capture device, with its crossbar's inputs as video
// sources, its TV tuner when it has one, and its own or a separate device's audio. It writes a
// diagnostic log into the state folder when "LogLevel" under the engine's settings is not 0.

#include <cstdio>
#include <string>

#include "capture/devices/generic/generic_library.h"
#include "capture/framework/raw_capture.h"

namespace fw::capture {

class CCapturerGeneric : public CRawCapture {
public:
    CCapturerGeneric();
    ~CCapturerGeneric() override;

    HRESULT QueryInterface(REFIID iid, void** object) override;

    HRESULT get_VideoSourceCount(ULONG* count) override;
    HRESULT GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT SetVideoSource(LONG type, LONG type_index) override;
    HRESULT SetAudioSource(BSTR name) override;
    // Stopping tears the graph down: it is prepared again before the next start.
    HRESULT Stop() override;

    // The log file's path for a device: its friendly name made safe as one file name.
    static std::string LogPath(const std::string& friendly_name);
    // The friendly name as one key name below the engine's settings: no separators or controls.
    static std::string SafeName(const std::string& friendly_name);

    // The preferred uncompressed video capability and the last PCM audio capability.
    struct VideoFormatRecord {
        GUID subtype = GUID_NULL;
        ULONG standards = 0;
        LONG max_width = 0, max_height = 0, min_width = 0, min_height = 0;
        DWORD compression = 0;
        WORD bit_count = 0;
    };
    struct AudioFormatRecord {
        GUID subtype = GUID_NULL;
        ULONG max_channels = 0, min_bits = 0, max_bits = 0, bits_granularity = 0;
        ULONG min_rate = 0, max_rate = 0, rate_granularity = 0;
    };

    struct RoutingEntry {
        LONG input = -1;
        LONG type = 0;  // 0 composite, 1 S-Video, 2 tuner
        LONG type_index = 0;
        LONG related = -1;
    };
    static constexpr size_t kMaxRoutes = 10;

    // What the pin enumeration found.
    const VideoFormatRecord& VideoRecord() const { return _video_record; }
    const AudioFormatRecord& AudioRecord() const { return _audio_record; }
    bool UncompressedFormatSeen() const { return _uncompressed_seen; }
    bool StreamFormatSeen() const { return _stream_seen; }

protected:
    GUID QueryDeviceId() override { return CLSID_CapturerGeneric; }
    std::unique_ptr<CCaptureParamSet> CreateParamSet() override;
    std::span<const ULONG> ProfileResourceIds() override { return GenericProfileIds(); }
    const ProfileResources* ProfileLibrary() override { return &GenericProfiles(); }
    bool DeviceDeliversOwnAudio() override;
    LONG AudioSourceKind() override;
    void ReleaseGraph() override;
    void TeardownGraph() override;
    HRESULT SetCaptureSize(LONG resolution) override;
    HRESULT SetVideoStandard(LONG standard) override;
    HRESULT SetAudioSampleRate(LONG rate) override;
    int AudioCapturePinIndex() override { return _audio_capture_index; }
    int VideoCapturePinIndex() override { return _video_capture_index; }
    int AudioPreviewPinIndex() override { return _audio_preview_index; }
    int VideoPreviewPinIndex() override { return _video_port_index; }
    HRESULT BuildPreviewGraph() override;
    HRESULT BuildCaptureGraph() override;
    HRESULT PrepareSourcePins() override { return PrepareSourceSubGraph(); }
    HRESULT BuildRawPreviewGraph(LONG mode, EPin video, EPin audio) override;
    HRESULT BuildMjpegAviGraph(EPin video, EPin audio, bool scale, bool resample) override;
    bool UseOldSynchroniserForMjpeg() override;
    bool UseSynchroniserForMpeg() override;
    bool UseSynchroniserForDv() override;
    bool UseSynchroniserForMjpeg() override;

    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Finds the device's video-port, capture and audio pins and reads their capabilities; false when
    // the device has no video capture pin.
    bool EnumeratePins();
    // Puts the device's video and audio into tees: their outputs 0 capture, 1 preview.
    HRESULT PrepareSourceSubGraph();
    void MatchKeptFormat();
    void MatchFrameRate();

private:
    HRESULT VideoPortPreview(LONG mode);
    void TerminateVideoCapturePin();
    void UpdateClockSettings();
    void WriteGraphReport();
    void ReportSubtree(const char* title, const EFilter& start);
    void ReportFilter(const EFilter& filter, int depth);

    struct Crossbar {
        ComPtr<IAMCrossbar> crossbar;
        EFilter filter;
        LONG outputs = 0;
        LONG inputs = 0;
        LONG video_outputs = 0;
        LONG audio_decoder_output = -1;
        std::vector<RoutingEntry> table;
        LONG composite = 0, svideo = 0, tuners = 0;
    };
    void ReportCrossbar(const char* title, const Crossbar& crossbar);
    void DiscoverCrossbar();
    void OpenLog();
    void SetQuirks();
    void FillTable(Crossbar& crossbar, bool main);
    void ApplyRegistryOverride();
    const RoutingEntry* EntryForInput(LONG input) const;
    const char* SourceName(LONG type) const;

    LONG _log_level = 0;
    std::FILE* _log = nullptr;
    bool _crossbar_known = false;
    bool _tuner_card_quirk = false, _satellite_quirk = false, _companion_audio_quirk = false;
    bool _wintv_quirk = false, _713x_quirk = false;
    bool _own_audio = false;
    bool _own_audio_selected = false;
    void ReadVideoCapabilities();
    void ReadAudioCapabilities(const EPin& pin);
    bool _pins_known = false;
    bool _video_port_present = false;
    bool _stream_seen = false;
    bool _uncompressed_seen = false;
    EPin _video_capture_pin, _video_port_pin, _audio_capture_pin, _audio_preview_pin;
    int _video_capture_index = -1, _video_port_index = -1, _audio_capture_index = -1, _audio_preview_index = -1;
    VideoFormatRecord _video_record;
    AudioFormatRecord _audio_record;
    EFilter _video_tee, _audio_tee;
    EPin _video_capture_source, _video_preview_source, _audio_capture_source, _audio_preview_source;
    Crossbar _main;
    Crossbar _secondary;
    bool _secondary_present = false;
    ComPtr<IAMStreamConfig> _stream_config;
    ComPtr<IAMTVTuner> _found_tuner;
    bool _tuner_available = false;
    bool _audio_source_changed = false;
    std::string _audio_source_name;
};

}  // namespace fw::capture
