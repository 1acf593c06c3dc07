#pragma once

// The MJPEG capture library ("IngestZoran"): four analog capture devices that deliver uncompressed
// YUY2 video, with a composite and an S-Video input on a crossbar and sound on a separate device or
// on the capture filter itself. The capturers record AVI files of MJPEG video and PCM sound through
// the MJPEG codec and show a live preview.

#include "capture/framework/capture_params.h"
#include "capture/framework/capturer.h"
#include "capture/framework/capturer_factory.h"
#include "capture/framework/video_sources.h"

namespace fw::capture {

inline constexpr CLSID CLSID_CapturerFactoryZoran = MakeGuid("{76FBF9F4-7D68-42FB-AB53-2E5F6799D3EE}");
inline constexpr CLSID CLSID_CapturerPelko80 = MakeGuid("{3836F205-AD30-4979-9CB8-1E2ABE19F7ED}");
inline constexpr CLSID CLSID_CapturerCorbel = MakeGuid("{2F67C8D7-0CE9-4152-94D7-9422D5993910}");
inline constexpr CLSID CLSID_CapturerSelvi = MakeGuid("{82522046-78AD-4A12-B234-C3361FABFA5D}");
inline constexpr CLSID CLSID_CapturerSelvi2 = MakeGuid("{B7759FC4-E3A8-4A20-83A5-6B54E2A5C39D}");

const ModuleRecord& ZoranCaptureModule();
// No "DeviceNameExpr"; "CapabilityMask" 1.
const CaptureLibraryRegistration& ZoranLibraryRegistration();

class CCapturerFactoryZoran final : public CCapturerFactory {
public:
    // Never fails: an unknown device gets GUID_NULL.
    HRESULT GetDeviceId(IMoniker* moniker, GUID* device_id) override;
    HRESULT CanSupportDevice(IMoniker* moniker) override;
};

// ---- parameters

class CZoranMuxFormatParam : public CMuxFormatParam {
public:
    CZoranMuxFormatParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override {}
    void Revalidate() override { SnapToValidValue(); }
};
class CZoranFormatConstraintParam : public CFormatConstraintParam {
public:
    CZoranFormatConstraintParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override {}
    void Revalidate() override { SnapToValidValue(); }
};
class CZoranVideoEncodingFormatParam : public CVideoEncodingFormatParam {
public:
    CZoranVideoEncodingFormatParam(CCaptureParamSet* set, LONG value);
    void Revalidate() override;
};
class CZoranCaptureSizeParam : public CCaptureSizeParam {
public:
    CZoranCaptureSizeParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override;
    void Revalidate() override;
};
class CZoranVideoEncodingQualityParam : public CVideoEncodingQualityParam {
public:
    using CVideoEncodingQualityParam::CVideoEncodingQualityParam;
    void AttachDependencies() override;
    void Revalidate() override;
};
class CZoranAudioSampleRateParam : public CAudioSampleRateParam {
public:
    CZoranAudioSampleRateParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override {}
    void Revalidate() override { SnapToValidValue(); }
};
class CZoranSceneDetectMethodParam : public CSceneDetectMethodParam {
public:
    CZoranSceneDetectMethodParam(CCaptureParamSet* set, LONG value);
};
class CZoranOutputTypeParam : public COutputTypeParam {
public:
    CZoranOutputTypeParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override {}
    void Revalidate() override { SnapToValidValue(); }
};

class CCaptureZoranParamSet : public CCaptureParamSet {
public:
    explicit CCaptureZoranParamSet(CaptureParamHost* host);
};

// ---- the capturers

class CCapturerZoran : public CCapturer {
public:
    struct Device {
        const char* name;
        const char* crossbar;
        GUID id;
        ULONG video_inputs;
    };
    explicit CCapturerZoran(const Device& device);

    HRESULT get_VideoSourceCount(ULONG* count) override;
    HRESULT GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT SetVideoSource(LONG type, LONG type_index) override;
    HRESULT SetAudioSource(BSTR name) override;
    HRESULT GetAudioControlParameter(GUID id, LONG* value) override;
    HRESULT Stop() override;

    bool OwnAudio() const { return _own_audio; }

protected:
    LONG FramesDropped(LONG*) override { return E_FAIL; }
    LONG FramesCaptured(LONG*) override { return E_FAIL; }
    // The cards ask no processor clock of any encoding.
    LONG MinimumClock(LONG, LONG) override { return 0; }
    LONG AudioSourceKind() override { return 3; }
    std::string QueryName() override { return _device.name; }
    GUID QueryDeviceId() override { return _device.id; }
    std::string CrossbarDeviceName() override { return _device.crossbar; }
    HRESULT BuildPreviewGraph() override;
    HRESULT BuildCaptureGraph() override;
    std::unique_ptr<CCaptureParamSet> CreateParamSet() override;
    std::span<const ULONG> ProfileResourceIds() override;
    const ProfileResources* ProfileLibrary() override;
    // The framework's list without the lines of the cards' own sound devices: their sound is
    // offered through the capturer's own entry.
    HRESULT BuildAudioSources() override;
    // Whether an A/V synchronisation filter goes in front of the codec.
    virtual bool UseSynchroniser() { return true; }
    // The variant of the capture graph that always puts a tee behind the sound.
    virtual bool AlwaysTeeTheSound() { return false; }

private:
    HRESULT BindCrossbar();
    void StopAndDisconnect();
    void ApplyAudioSource();
    void SetStandard();
    void SetFormats();
    EPin AudioOutputOfDevice() const;
    HRESULT Render(LONG mode, const EPin& video, const EPin& audio);
    HRESULT RecordingChain(const EPin& video, const EPin& audio);

    const Device _device;
    CrossbarVideoSources _sources;
    bool _audio_source_changed = false;
    std::string _audio_source_name;
    bool _own_audio = false;
};

class CCapturerPelko80 final : public CCapturerZoran {
public:
    CCapturerPelko80();
};
class CCapturerCorbel final : public CCapturerZoran {
public:
    CCapturerCorbel();
};
class CCapturerSelvi2 final : public CCapturerZoran {
public:
    CCapturerSelvi2();
};
class CCapturerSelvi final : public CCapturerZoran {
public:
    CCapturerSelvi();

protected:
    bool AlwaysTeeTheSound() override { return true; }
};

const ProfileResources& ZoranProfiles();

}  // namespace fw::capture
