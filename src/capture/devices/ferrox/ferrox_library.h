#pragma once

// The hardware-encoder USB capture library ("IngestFerrox"): the Ondo20, the Harrow TV box and the
// HARWIN Vantry, whose capture filters deliver a finished MPEG stream. The capturer sets the encoder
// through the driver's two property sets, stores the stream unchanged or hands it to the host, and
// decodes a copy for the preview.

#include "capture/framework/capture_params.h"
#include "capture/framework/capturer.h"
#include "capture/framework/capturer_factory.h"

namespace fw::capture {

inline constexpr CLSID CLSID_CapturerFactoryFerrox = MakeGuid("{A330FE55-0167-4BB4-B655-CD6AAB533377}");
inline constexpr CLSID CLSID_CapturerOndo20 = MakeGuid("{2B963AB9-029D-49CC-987A-FCEA156982E7}");
inline constexpr CLSID CLSID_CapturerHarrow = MakeGuid("{CEB2D584-BB89-4244-A4E4-65FCFDF76063}");
inline constexpr CLSID CLSID_CapturerHARWINVantry = MakeGuid("{4913395D-4988-4A17-A48E-31CFB0BE068F}");
// The driver's encoder capability and encoder settings property sets.
inline constexpr GUID kFerroxCapabilities = MakeGuid("{456F9F8F-3AB5-48E7-86FA-44D18466D40E}");
inline constexpr GUID kFerroxSettings = MakeGuid("{C7486006-6674-4542-9E3C-A935B98C37B3}");

const ModuleRecord& FerroxCaptureModule();
// No "DeviceNameExpr"; "CapabilityMask" 0x50003.
const CaptureLibraryRegistration& FerroxLibraryRegistration();

class CCapturerFactoryFerrox final : public CCapturerFactory {
public:
    HRESULT GetDeviceId(IMoniker* moniker, GUID* device_id) override;
    HRESULT CanSupportDevice(IMoniker* moniker) override;
};

// ---- parameters

// The device's bit-rate class, asked at every revalidation of the bit rates.
class FerroxBitrateClassSource {
public:
    virtual ~FerroxBitrateClassSource() = default;
    virtual LONG BitrateClass() = 0;
};

class CFerroxMuxFormatParam : public CMuxFormatParam {
public:
    CFerroxMuxFormatParam(CCaptureParamSet* set, LONG value);
};
class CFerroxFormatConstraintParam : public CFormatConstraintParam {
public:
    CFerroxFormatConstraintParam(CCaptureParamSet* set, LONG value);
};
class CFerroxVideoEncodingFormatParam : public CVideoEncodingFormatParam {
public:
    CFerroxVideoEncodingFormatParam(CCaptureParamSet* set, LONG value);
};
class CFerroxVideoBitrateParam : public CVideoBitrateParam {
public:
    using CVideoBitrateParam::CVideoBitrateParam;
    void AttachDependencies() override;
    void Revalidate() override;
};
class CFerroxPeakVideoBitrateParam : public CPeakVideoBitrateParam {
public:
    using CPeakVideoBitrateParam::CPeakVideoBitrateParam;
    void AttachDependencies() override;
    void Revalidate() override;
};
class CFerroxRateControlModeParam : public CRateControlModeParam {
public:
    CFerroxRateControlModeParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override;
    void Revalidate() override;
};
class CFerroxCaptureSizeParam : public CCaptureSizeParam {
public:
    CFerroxCaptureSizeParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override;
    void Revalidate() override;
};
class CFerroxCloseGopParam : public CCloseGopParam {
public:
    CFerroxCloseGopParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override;
    void Revalidate() override;
};
class CFerroxAudioEncodingFormatParam : public CAudioEncodingFormatParam {
public:
    CFerroxAudioEncodingFormatParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override;
    void Revalidate() override;
};
class CFerroxSceneDetectMethodParam : public CSceneDetectMethodParam {
public:
    CFerroxSceneDetectMethodParam(CCaptureParamSet* set, LONG value);
};
class CFerroxOutputTypeParam : public COutputTypeParam {
public:
    CFerroxOutputTypeParam(CCaptureParamSet* set, LONG value);
};

class CFerroxParamSet : public CCaptureParamSet {
public:
    CFerroxParamSet(CaptureParamHost* host, FerroxBitrateClassSource* device);
    LONG BitrateClass() const { return _device ? _device->BitrateClass() : 1; }

private:
    FerroxBitrateClassSource* _device;
};

// ---- the capturers

class CCapturerFerrox : public CCapturer, public FerroxBitrateClassSource {
public:
    CCapturerFerrox();
    ~CCapturerFerrox() override;

    HRESULT Stop() override;
    HRESULT GetOutputPins(IPin** video, IPin** audio) override;
    HRESULT get_VideoSourceCount(ULONG* count) override;
    HRESULT GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT SetVideoSource(LONG type, LONG type_index) override;

    LONG BitrateClass() override;

    struct Source {
        const char* name;
        LONG type, type_index;
    };

protected:
    // The device's three inputs, by crossbar input.
    virtual const Source* Sources() const;
    // The crossbar routes (video input, audio input or -1) of a selection; false when it has none.
    virtual bool RouteFor(LONG type, LONG type_index, LONG* video, LONG* audio) const;
    // Whether the selection's result is the audio route's (else the video route's).
    virtual bool ReportAudioRoute() const { return false; }
    // Brings the device's companions into the graph and connects them to the capture filter.
    virtual HRESULT ConnectDeviceFilters();

    HRESULT BuildPreviewGraph() override;
    HRESULT BuildCaptureGraph() override;
    std::unique_ptr<CCaptureParamSet> CreateParamSet() override;
    std::span<const ULONG> ProfileResourceIds() override;
    const ProfileResources* ProfileLibrary() override;

    // Finds the first device of `category` named `name` and adds it as `graph_name`.
    bool BindCompanion(REFCLSID category, const std::string& name, const char* graph_name, EFilter& filter);

    bool _device_filters_connected = false;
    EFilter _crossbar, _tv_audio;

private:
    HRESULT ConfigureEncoder();
    HRESULT SetTvFormat();
    HRESULT PreviewChain(const EPin& video, const EPin& audio, LONG mode);
    void Teardown();

    ComPtr<IKsPropertySet> _properties;
    ComPtr<IPin> _stream_video, _stream_audio;
};

class CCapturerOndo20 final : public CCapturerFerrox {
public:
    CCapturerOndo20();

protected:
    std::string QueryName() override { return "Talverne Ondo20"; }
    GUID QueryDeviceId() override { return CLSID_CapturerOndo20; }
    std::string CrossbarDeviceName() override { return "Talverne Ondo20 Crossbar"; }
    bool RouteFor(LONG type, LONG type_index, LONG* video, LONG* audio) const override;
};

class CCapturerHARWINVantry final : public CCapturerFerrox {
public:
    CCapturerHARWINVantry();

protected:
    std::string QueryName() override { return "HARWIN TAMSA AV-IN USB"; }
    GUID QueryDeviceId() override { return CLSID_CapturerHARWINVantry; }
    std::string CrossbarDeviceName() override { return "HARWIN TAMSA AV-IN USB"; }
};

class CCapturerHarrow final : public CCapturerFerrox {
public:
    CCapturerHarrow();

protected:
    std::string QueryName() override { return "Talverne Lumo Deluxe USB"; }
    GUID QueryDeviceId() override { return CLSID_CapturerHarrow; }
    std::string CrossbarDeviceName() override { return "Talverne Lumo Deluxe USB"; }
    std::string TunerDeviceName() override { return "Talverne Lumo Deluxe USB"; }
    std::string ThirdDeviceName() override { return "Talverne Lumo Deluxe USB"; }
    const Source* Sources() const override;
    bool RouteFor(LONG type, LONG type_index, LONG* video, LONG* audio) const override;
    bool ReportAudioRoute() const override { return true; }
    HRESULT ConnectDeviceFilters() override;
};

const ProfileResources& FerroxProfiles();

}  // namespace fw::capture
