#pragma once

// The capture library of the Lumo TV cards ("IngestLumo"): analog WDM capture devices with a crossbar
// of S-Video, tuner and composite inputs, an analog TV tuner and a TV sound decoder, whose
// uncompressed pictures and sound the framework's software encoders record.

#include <memory>

#include "capture/framework/capture_params.h"
#include "capture/framework/capturer_factory.h"
#include "capture/framework/raw_capture.h"
#include "platform/object/module.h"

namespace fw::capture {

inline constexpr CLSID CLSID_CapturerFactoryLumo = fw::MakeGuid("{9E0F7460-B648-4AB2-B317-05319B7F36B9}");
inline constexpr CLSID CLSID_CapturerLumo = fw::MakeGuid("{1E1F1EDC-64E9-4EAD-B840-355741DA52DB}");

const ModuleRecord& LumoCaptureModule();
const CaptureLibraryRegistration& LumoLibraryRegistration();

class CCapturerFactoryLumo final : public CCapturerFactory {
public:
    HRESULT GetDeviceId(IMoniker* moniker, GUID* device_id) override;
    HRESULT CanSupportDevice(IMoniker*) override { return E_NOTIMPL; }
};

// The Lumo classes change only the lists they start with; they derive as the framework's do.
class CLumoVideoStandardParam : public CVideoStandardParam {
public:
    using CVideoStandardParam::CVideoStandardParam;
};
class CLumoMuxFormatParam : public CMuxFormatParam {
public:
    CLumoMuxFormatParam(CCaptureParamSet* set, LONG value);
};
class CLumoFormatConstraintParam : public CFormatConstraintParam {
public:
    CLumoFormatConstraintParam(CCaptureParamSet* set, LONG value);
};
class CLumoVideoEncodingFormatParam : public CVideoEncodingFormatParam {
public:
    CLumoVideoEncodingFormatParam(CCaptureParamSet* set, LONG value);
};
class CLumoCaptureSizeParam : public CCaptureSizeParam {
public:
    CLumoCaptureSizeParam(CCaptureParamSet* set, LONG value);
};
class CLumoColorFormatParam : public CColorFormatParam {
public:
    CLumoColorFormatParam(CCaptureParamSet* set, LONG value);
};
class CLumoSceneDetectMethodParam : public CSceneDetectMethodParam {
public:
    CLumoSceneDetectMethodParam(CCaptureParamSet* set, LONG value);
};

class CCaptureLumoParamSet : public CCaptureParamSet {
public:
    explicit CCaptureLumoParamSet(CaptureParamHost* host);
};

class CCapturerLumo final : public CRawCapture {
public:
    CCapturerLumo();

    HRESULT get_VideoSourceCount(ULONG* count) override;
    HRESULT GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT SetVideoSource(LONG type, LONG type_index) override;
    HRESULT FindInterface(const GUID* iid, IUnknown** object) override;

    // Sets YUY2 at the resolution on the capture pin, then on the preview pin, whose answer it gives.
    HRESULT ApplyResolution(LONG resolution);
    // The step every graph starts with: the device's tees, its standard, rate and resolution.
    HRESULT BuildBaseGraph();

protected:
    std::string QueryName() override { return "Talverne WDM Lumo Video Capture"; }
    GUID QueryDeviceId() override { return CLSID_CapturerLumo; }
    std::string CrossbarDeviceName() override { return "Talverne WDM Lumo Crossbar"; }
    std::string TunerDeviceName() override { return "Talverne WDM Lumo Analog Tuner"; }
    std::string ThirdDeviceName() override { return "Talverne WDM Lumo TvAudio"; }
    std::unique_ptr<CCaptureParamSet> CreateParamSet() override;
    std::span<const ULONG> ProfileResourceIds() override;
    const ProfileResources* ProfileLibrary() override;
    HRESULT PrepareSourcePins() override { return BuildBaseGraph(); }
    HRESULT BuildPreviewGraph() override;
    HRESULT BuildCaptureGraph() override;
    void TeardownGraph() override;

private:
    HRESULT FindCrossbar();
    // A failed lookup or read is the answer; the format's own answer goes to `set`.
    HRESULT ApplyResolutionTo(REFGUID category, LONG width, LONG height, HRESULT* set);

    EFilter _crossbar;
    EFilter _video_tee, _audio_tee;
};

}  // namespace fw::capture
