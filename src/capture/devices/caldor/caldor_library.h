/*
 * Declares what the library's source files share: the module and registration records, the
 * factory, the parameter classes and the capturer. The factory answers a device query with the
 * capturer's class id, and the capturer creates the parameter set that later supplies the
 * standard, size and rates for its graphs. Most of the capturer consists of overrides that give
 * the base class this device's names, formats and graph steps. Its private state describes one
 * graph at a time: TeardownGraph clears it and PrepareSourcePins fills it again before anything is
 * built.
 */
#pragma once

// The capture library of the Caldor analog TV receiver ("IngestCaldor", the framework's older build):
// four kernel-streaming devices (capture, crossbar, tuner and TV sound decoder) joined into one graph,
// tuner, composite and S-Video routed through the crossbar, uncompressed YUY2 and 32 kHz sound,
// recorded through the software graphs.

#include <memory>

#include "capture/framework/capture_params.h"
#include "capture/framework/capturer_factory.h"
#include "capture/framework/raw_capture.h"
#include "platform/object/module.h"

namespace fw::capture {

inline constexpr CLSID CLSID_CapturerFactoryCaldor = fw::MakeGuid("{68845F1B-7AD2-4A2A-9053-DE50FF3ED363}");
// Serves as the device id too: both the factory's GetDeviceId and the capturer's QueryDeviceId
// return it.
inline constexpr CLSID CLSID_CapturerCaldor = fw::MakeGuid("{0C16FB2C-A745-4ECF-94EA-1828AE014606}");

const ModuleRecord& CaldorCaptureModule();
const CaptureLibraryRegistration& CaldorLibraryRegistration();

class CCapturerFactoryCaldor final : public CCapturerFactory {
public:
    HRESULT GetDeviceId(IMoniker* moniker, GUID* device_id) override;
    // Support is not decided here; the caller gets E_NOTIMPL for any moniker.
    HRESULT CanSupportDevice(IMoniker*) override { return E_NOTIMPL; }
};

class CCaldorCaptureSizeParam : public CCaptureSizeParam {
public:
    CCaldorCaptureSizeParam(CCaptureParamSet* set, LONG value);
    void Revalidate() override;
};

class CCaldorColorFormatParam : public CColorFormatParam {
public:
    CCaldorColorFormatParam(CCaptureParamSet* set, LONG value);
    void Revalidate() override;
};

class CCaldorAudioEncodingFormatParam : public CAudioEncodingFormatParam {
public:
    CCaldorAudioEncodingFormatParam(CCaptureParamSet* set, LONG value);
    void Revalidate() override;
};

class CCaldorSceneDetectMethodParam : public CSceneDetectMethodParam {
public:
    CCaldorSceneDetectMethodParam(CCaptureParamSet* set, LONG value);
};

class CCaptureCaldorParamSet : public CCaptureParamSet {
public:
    explicit CCaptureCaldorParamSet(CaptureParamHost* host);
};

class CCapturerCaldor final : public CRawCapture {
public:
    CCapturerCaldor();
    ~CCapturerCaldor() override;

    HRESULT get_VideoSourceCount(ULONG* count) override;
    HRESULT GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT SetVideoSource(LONG type, LONG type_index) override;
    HRESULT GetAudioControlParameter(GUID id, LONG* value) override;

protected:
    LONG FramesDropped(LONG* value) override;
    LONG FramesCaptured(LONG* value) override;
    std::string QueryName() override { return "Talverne Lumo Stereo BDA Analog"; }
    GUID QueryDeviceId() override { return CLSID_CapturerCaldor; }
    // AttachTvFilters looks the devices up by this name and the two below, so a changed letter
    // means that the device is not found and the attach fails.
    std::string CrossbarDeviceName() override { return "Talverne Lumo Stereo BDA Analog Xbar"; }
    std::string TunerDeviceName() override { return "Talverne Lumo Stereo BDA Analog TV Tuner"; }
    std::string ThirdDeviceName() override { return "Talverne Lumo Stereo BDA Analog TV Audio"; }
    CLSID AudioTeeClass() override { return CLSID_InfTee; }
    std::unique_ptr<CCaptureParamSet> CreateParamSet() override;
    std::span<const ULONG> ProfileResourceIds() override;
    const ProfileResources* ProfileLibrary() override;
    void TeardownGraph() override;
    HRESULT SetCaptureSize(LONG resolution) override;
    HRESULT SetVideoStandard(LONG standard) override;
    HRESULT SetAudioSampleRate(LONG rate) override;
    HRESULT PrepareSourcePins() override;
    HRESULT BuildPreviewGraph() override;
    HRESULT BuildCaptureGraph() override;
    HRESULT PrepareDvAviCapture(LONG preview_mode, LONG dv_value) override;
    HRESULT PrepareMjpegAviCapture(LONG preview_mode) override;
    HRESULT PrepareMpegCapture(LONG preview_mode) override;

private:
    // Does nothing once the TV devices are in the graph, so methods that need the crossbar can
    // call it freely.
    HRESULT AttachTvFilters();
    HRESULT DroppedFrames(IAMDroppedFrames** counter);
    HRESULT PrepareWithTee(LONG dv_value, HRESULT (CRawCapture::*build)(EPin, EPin, bool, bool));

    EFilter _crossbar, _tv_audio;
    // True only while all three TV filters are attached; TeardownGraph resets it when it releases
    // them.
    bool _tv_filters_attached = false;
    ComPtr<IAMDroppedFrames> _dropped;
    // Set at the end of PrepareSourcePins and emptied by TeardownGraph, so a builder may use them
    // only after a successful prepare.
    EPin _video_pin, _audio_pin;
    EFilter _tee;
};

}  // namespace fw::capture
