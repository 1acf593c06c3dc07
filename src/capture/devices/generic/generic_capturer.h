#pragma once

// The generic capturer: any ordinary video capture device, with its crossbar's inputs as video
// sources, its TV tuner when it has one, and its own or a separate device's audio. It writes a
// diagnostic log into the state folder when "LogLevel" under the engine's settings is not 0.

#include <cstdio>
#include <string>

#include "capture/devices/generic/generic_library.h"
#include "capture/framework/capturer.h"

namespace fw::capture {

class CCapturerGeneric : public CCapturer {
public:
    CCapturerGeneric();
    ~CCapturerGeneric() override;

    HRESULT QueryInterface(REFIID iid, void** object) override;

    HRESULT get_VideoSourceCount(ULONG* count) override;
    HRESULT GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT SetVideoSource(LONG type, LONG type_index) override;
    HRESULT SetAudioSource(BSTR name) override;

    // The log file's path for a device: its friendly name made safe as one file name.
    static std::string LogPath(const std::string& friendly_name);
    // The friendly name as one key name below the engine's settings: no separators or controls.
    static std::string SafeName(const std::string& friendly_name);

    struct RoutingEntry {
        LONG input = -1;
        LONG type = 0;  // 0 composite, 1 S-Video, 2 tuner
        LONG type_index = 0;
        LONG related = -1;
    };
    static constexpr size_t kMaxRoutes = 10;

protected:
    GUID QueryDeviceId() override { return CLSID_CapturerGeneric; }
    std::unique_ptr<CCaptureParamSet> CreateParamSet() override;
    std::span<const ULONG> ProfileResourceIds() override { return GenericProfileIds(); }
    const ProfileResources* ProfileLibrary() override { return &GenericProfiles(); }
    bool DeviceDeliversOwnAudio() override;
    LONG AudioSourceKind() override;
    void ReleaseGraph() override;
    HRESULT BuildPreviewGraph() override;
    HRESULT BuildCaptureGraph() override;

    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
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
    bool _keep_device_format = false;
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
