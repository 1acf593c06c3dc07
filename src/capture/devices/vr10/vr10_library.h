#pragma once

// The capture library of the VR10 cards ("IngestVr10"): PCI cards that compress to Motion-JPEG in
// hardware, with a capture pin, a preview pin and an analog decoder, and a crossbar the capture graph
// builder finds from them; the sound comes from a separate audio capture device. The capturer builds
// its own two graphs: the preview, and an AVI file of the card's Motion-JPEG with PCM sound.

#include <array>
#include <memory>
#include <string>

#include "capture/framework/capture_params.h"
#include "capture/framework/capturer.h"
#include "capture/framework/capturer_factory.h"
#include "platform/object/module.h"

namespace fw::capture {

inline constexpr CLSID CLSID_CapturerFactoryVR10 = fw::MakeGuid("{4B9C4862-5D1B-4020-834C-033D171C179D}");
inline constexpr CLSID CLSID_CapturerVR10 = fw::MakeGuid("{E68DB32F-6589-4A8B-83AE-21F9A1A71A8A}");
inline constexpr GUID PRMID_CardFlag = fw::MakeGuid("{68C700F0-103B-43A9-9CFB-9B51238A12AB}");
inline constexpr GUID PRMID_CardValue = fw::MakeGuid("{E443E424-0540-4BB1-91A7-488799F54E85}");
// The preview renderers of kind 0: the card's video renderer (the library serves it) and the sink.
inline constexpr CLSID CLSID_Vr10VideoRenderer = fw::MakeGuid("{0E1BEBA1-F026-11D2-94CD-0080488345E8}");
// The card maker's PCI vendor identifier in the cards' subsystem identifier.
inline constexpr char kVr10CardVendor[] = "F00D";

const ModuleRecord& Vr10CaptureModule();
const CaptureLibraryRegistration& Vr10LibraryRegistration();

class CCapturerFactoryVR10 final : public CCapturerFactory {
public:
    // A present card by its PCI hardware identifiers, whatever the moniker; none: GUID_NULL, E_FAIL.
    HRESULT GetDeviceId(IMoniker* moniker, GUID* device_id) override;
    HRESULT CanSupportDevice(IMoniker*) override { return E_NOTIMPL; }
};

class CVR10MuxFormatParam : public CMuxFormatParam {
public:
    CVR10MuxFormatParam(CCaptureParamSet* set, LONG value);
    void Revalidate() override { SnapToValidValue(); }
};
class CVR10FormatConstraintParam : public CFormatConstraintParam {
public:
    CVR10FormatConstraintParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override {}
    void Revalidate() override;
};
class CVR10VideoEncodingFormatParam : public CVideoEncodingFormatParam {
public:
    CVR10VideoEncodingFormatParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override {}
    void Revalidate() override;
};
class CVR10VideoBitrateParam : public CVideoBitrateParam {
public:
    using CVideoBitrateParam::CVideoBitrateParam;
    void AttachDependencies() override;
    void Revalidate() override;
};
class CVR10CaptureSizeParam : public CCaptureSizeParam {
public:
    CVR10CaptureSizeParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override;
    void Revalidate() override;
};
class CVR10AudioChannelParam : public CAudioChannelParam {
public:
    CVR10AudioChannelParam(CCaptureParamSet* set, LONG value);
};
class CVR10SceneDetectMethodParam : public CSceneDetectMethodParam {
public:
    CVR10SceneDetectMethodParam(CCaptureParamSet* set, LONG value);
};

class CCaptureVR10ParamSet : public CCaptureParamSet {
public:
    explicit CCaptureVR10ParamSet(CaptureParamHost* host);
};

class CCapturerVR10 final : public CCapturer {
public:
    CCapturerVR10();
    ~CCapturerVR10() override;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT GetCaptureParameter(GUID id, LONG* value) override;
    HRESULT get_VideoSourceCount(ULONG* count) override;
    HRESULT GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT SetVideoSource(LONG type, LONG type_index) override;
    HRESULT GetAudioControlParameter(GUID id, LONG* value) override;
    HRESULT Stop() override;

    HRESULT ApplyVideoStandard(LONG standard);
    HRESULT ApplyResolution(LONG resolution);
    HRESULT ApplyAudioFormat();

protected:
    std::string QueryName() override { return "Framewell VR10plus"; }
    GUID QueryDeviceId() override { return CLSID_CapturerVR10; }
    bool HasVideoSources() override { return false; }
    LONG MinimumClock(LONG, LONG) override { return 0; }
    void ReleaseGraph() override { ReleaseDeviceGraph(); }
    std::unique_ptr<CCaptureParamSet> CreateParamSet() override;
    std::span<const ULONG> ProfileResourceIds() override;
    const ProfileResources* ProfileLibrary() override;
    HRESULT BuildPreviewGraph() override;
    HRESULT BuildCaptureGraph() override;

private:
    void ReleaseDeviceGraph();
    void ApplyDeviceSettings();
    HRESULT RenderPreview(const EPin& video, const EPin& audio, LONG kind);
    HRESULT FindCrossbar();
    bool Make(EFilter& slot, REFCLSID clsid, const char* name);

    ComPtr<IAMCrossbar> _crossbar;
    EFilter _tee, _mux, _writer, _synchroniser, _video_renderer, _audio_renderer;
};

// The library's own profile documents, 104 to 109.
const ProfileResources& Vr10Profiles();

}  // namespace fw::capture
