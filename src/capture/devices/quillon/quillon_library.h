#pragma once

// The capture library of the Clipcase Deluxe USB box ("IngestQuillon"): uncompressed video and PCM
// sound on the box's capture filter, a crossbar of a composite and an S-Video input, and the box
// driver's property set for the sound levels. How large a picture the USB link carries is a
// resolution class that a throughput check stored as "MaxResUnCompressed"; the capturer limits the
// size it asks of the box by it and scales the pictures up in software.

#include <array>
#include <functional>
#include <memory>

#include "capture/framework/capture_params.h"
#include "capture/framework/capturer_factory.h"
#include "capture/framework/raw_capture.h"
#include "capture/framework/video_sources.h"
#include "platform/object/module.h"

namespace fw::capture {

inline constexpr CLSID CLSID_CapturerFactoryQuillon = fw::MakeGuid("{D218FD40-470A-4A5D-91DA-6748FEEE2394}");
inline constexpr CLSID CLSID_CapturerQuillon = fw::MakeGuid("{79462875-C9F9-47D5-B6F8-748210F32B55}");
// The box driver's property set; item 16 is the sound level record.
inline constexpr GUID QuillonUsb = fw::MakeGuid("{DCDB1800-590B-45A3-AC63-82DBA509DE83}");
inline constexpr DWORD kQuillonLevelsItem = 16;
inline constexpr char kQuillonSettingsKey[] = "Software\\Talverne Systems\\QDX";

const ModuleRecord& QuillonCaptureModule();
const CaptureLibraryRegistration& QuillonLibraryRegistration();

class CCapturerFactoryQuillon final : public CCapturerFactory {
public:
    HRESULT GetDeviceId(IMoniker* moniker, GUID* device_id) override;
    HRESULT CanSupportDevice(IMoniker*) override { return E_NOTIMPL; }
};

class CQuillonCaptureSizeParam : public CCaptureSizeParam {
public:
    CQuillonCaptureSizeParam(CCaptureParamSet* set, LONG value);
    void Revalidate() override;
};

class CQuillonColorFormatParam : public CColorFormatParam {
public:
    CQuillonColorFormatParam(CCaptureParamSet* set, LONG value);
    void Revalidate() override;
};

class CQuillonAudioEncodingFormatParam : public CAudioEncodingFormatParam {
public:
    CQuillonAudioEncodingFormatParam(CCaptureParamSet* set, LONG value);
    void Revalidate() override;
};

class CQuillonSceneDetectMethodParam : public CSceneDetectMethodParam {
public:
    CQuillonSceneDetectMethodParam(CCaptureParamSet* set, LONG value);
};

class CCaptureQuillonParamSet : public CCaptureParamSet {
public:
    explicit CCaptureQuillonParamSet(CaptureParamHost* host);
};

class CCapturerQuillon final : public CRawCapture {
public:
    CCapturerQuillon();
    ~CCapturerQuillon() override;

    HRESULT get_VideoSourceCount(ULONG* count) override;
    HRESULT GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT SetVideoSource(LONG type, LONG type_index) override;
    HRESULT GetVideoControlParameter(GUID id, LONG* value) override;
    HRESULT GetAudioControlParameter(GUID id, LONG* value) override;
    HRESULT PutAudioControlParameter(GUID id, LONG value) override;
    HRESULT GetAudioControlParameterRange(GUID id, LONG* minimum, LONG* maximum) override;
    // Stopping tears the graph down: it is prepared again before the next start.
    HRESULT Stop() override;

    LONG ResolutionClass() const { return _resolution_class; }
    // The largest size the resolution class lets the box deliver under a standard.
    static LONG LargestSize(LONG resolution_class, LONG standard);

protected:
    std::string QueryName() override { return "Talverne Systems Clipcase Deluxe Device"; }
    GUID QueryDeviceId() override { return CLSID_CapturerQuillon; }
    std::string CrossbarDeviceName() override { return "Talverne Systems Clipcase Deluxe Crossbar"; }
    bool DeviceDeliversOwnAudio() override { return true; }
    bool UseOldSynchroniserForMjpeg() override { return false; }
    int PreviewClockChoice() override { return 1; }
    bool UseSynchroniserForMpeg() override { return true; }
    bool UseSynchroniserForDv() override { return true; }
    bool UseSynchroniserForMjpeg() override { return true; }
    CLSID VideoTeeClass() override { return CLSID_SmartTee; }
    CLSID AudioTeeClass() override { return CLSID_InfTee; }
    std::unique_ptr<CCaptureParamSet> CreateParamSet() override;
    std::span<const ULONG> ProfileResourceIds() override;
    const ProfileResources* ProfileLibrary() override;
    void ReleaseGraph() override;
    void TeardownGraph() override;
    HRESULT SetCaptureSize(LONG resolution) override;
    HRESULT SetVideoStandard(LONG standard) override;
    HRESULT SetAudioSampleRate(LONG rate) override;
    HRESULT BuildPreviewGraph() override;
    HRESULT BuildCaptureGraph() override;
    HRESULT PrepareDvAviCapture(LONG preview_mode, LONG dv_value) override;
    HRESULT PrepareMjpegAviCapture(LONG preview_mode) override;
    HRESULT PrepareMpegCapture(LONG preview_mode) override;
    HRESULT PrepareDivxAviCapture(LONG preview_mode) override;

private:
    HRESULT LoadCrossbar();
    HRESULT PrepareDevice();
    HRESULT PrepareRecord(LONG preview_mode, const std::function<HRESULT(EPin, EPin)>& build);
    // The driver's level record: the range read (and kept), the levels read, the levels written.
    HRESULT ReadRange();
    HRESULT ReadLevels(LONG* left, LONG* right);
    HRESULT WriteLevels(LONG left, LONG right);
    // The level scale's step: the driver's range over 100 units; 0 for a range it cannot divide.
    LONG Step() const;

    CrossbarVideoSources _sources;
    ComPtr<IKsPropertySet> _property_set;
    LONG _level_minimum = 0, _level_maximum = 0;
    LONG _resolution_class = 0;
    bool _audio_pins_deferred = false;
    EFilter _video_tee, _audio_tee;
    std::array<ULONG, 13> _profile_ids{};
};

}  // namespace fw::capture
