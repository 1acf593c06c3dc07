#pragma once

// The Cirrus USB box capture library ("IngestCirrus"): the Wickam, PelkoB and Clipcase-B boxes. Their
// driver's source filter delivers the box encoder's program stream, which the capturers store
// unchanged or split for the host, and decode for the preview; the encoder, the video input and the
// Clipcase-B's audio gains are set through the driver's control interface.

#include "capture/devices/cirrus/cirrus_driver.h"
#include "capture/framework/capture_params.h"
#include "capture/framework/capturer.h"
#include "capture/framework/capturer_factory.h"

namespace fw::capture {

inline constexpr CLSID CLSID_CapturerFactoryCirrus2 = MakeGuid("{945178C4-898F-484C-B268-DA133344D986}");
inline constexpr CLSID CLSID_CapturerPelkoB = MakeGuid("{DA4AA9A4-55C1-48CA-871C-7FE48FD25413}");
inline constexpr CLSID CLSID_CapturerWickam = MakeGuid("{EFF87451-EA90-4332-B6A2-5113356E10FA}");
inline constexpr CLSID CLSID_CapturerClipcaseB = MakeGuid("{6E99FB87-D838-48D3-AC9E-C08712CC4A69}");

const ModuleRecord& CirrusCaptureModule();
// "DeviceNameExpr" "Cirrus Logic USB-DVR2 Source", "CapabilityMask" 0x50003.
const CaptureLibraryRegistration& CirrusLibraryRegistration();

class CCapturerFactoryCirrus2 final : public CCapturerFactory {
public:
    // The present box, by the product number in its USB hardware identifier.
    HRESULT GetDeviceId(IMoniker*, GUID* device_id) override;
    HRESULT CanSupportDevice(IMoniker*) override { return E_NOTIMPL; }
};

// The device mode value that the driver reported at the first initialisation of any box.
LONG CirrusDeviceMode();

class CCaptureCirrus2ParamSet : public CCaptureParamSet {
public:
    CCaptureCirrus2ParamSet(CaptureParamHost* host, bool secam);
};

class CCapturerCirrus2 : public CCapturer {
public:
    struct Device {
        const char* name;
        GUID id;
        GUID source;
        GUID splitter;
    };
    explicit CCapturerCirrus2(const Device& device);
    ~CCapturerCirrus2() override;

    HRESULT FirstInit() override;
    HRESULT get_VideoSourceCount(ULONG* count) override;
    HRESULT GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT SetVideoSource(LONG type, LONG type_index) override;
    HRESULT GetOutputPins(IPin** video, IPin** audio) override;
    HRESULT Stop() override;

protected:
    LONG FramesDropped(LONG*) override { return E_FAIL; }
    LONG FramesCaptured(LONG*) override { return E_FAIL; }
    // The encoding is the hardware's: no processor is too slow for it.
    LONG MinimumClock(LONG, LONG) override { return 0; }
    bool DeviceDeliversOwnAudio() override { return true; }
    std::string QueryName() override { return _device.name; }
    GUID QueryDeviceId() override { return _device.id; }
    void ReleaseGraph() override;
    bool HasVideoSources() override { return false; }
    HRESULT BuildPreviewGraph() override;
    HRESULT BuildCaptureGraph() override;
    std::unique_ptr<CCaptureParamSet> CreateParamSet() override;
    HRESULT AddDeviceFilter() override;
    std::span<const ULONG> ProfileResourceIds() override;
    const ProfileResources* ProfileLibrary() override;

    // The family's own operations.
    virtual bool OffersSecam() { return true; }
    virtual HRESULT ExtraEncoderStep() { return S_OK; }
    virtual HRESULT OpenDriver();

    HRESULT DriverInterface();
    ComPtr<ICirrusDriver> _driver;
    ComPtr<ICirrusDriverSecond> _second;
    bool _driver_ready = false;

private:
    HRESULT ProgramEncoder();
    HRESULT PreviewChain(const EPin& video, const EPin& audio, LONG mode, bool info_changer);
    void StopAndDisconnect();
    HRESULT Prepared();

    const Device _device;
    EFilter _stream_splitter;
};

class CCapturerPelkoB final : public CCapturerCirrus2 {
public:
    CCapturerPelkoB();
};

class CCapturerWickam final : public CCapturerCirrus2 {
public:
    CCapturerWickam();

protected:
    HRESULT ExtraEncoderStep() override;
    HRESULT OpenDriver() override;
};

class CCapturerClipcaseB final : public CCapturerCirrus2 {
public:
    CCapturerClipcaseB();
    HRESULT GetAudioControlParameter(GUID id, LONG* value) override;
    HRESULT PutAudioControlParameter(GUID id, LONG value) override;
    HRESULT GetAudioControlParameterRange(GUID id, LONG* minimum, LONG* maximum) override;

protected:
    HRESULT ExtraEncoderStep() override;
};

// The Clipcase-B's gains (0 to 177) as a level and a pan, and back; the interface's level 0 to 100.
void CirrusLevelAndPan(LONG left, LONG right, LONG* level, LONG* pan);
void CirrusGains(LONG pan, LONG level, LONG* left, LONG* right);
LONG CirrusLevelToGain(LONG level);
LONG CirrusGainToLevel(LONG gain);

const ProfileResources& CirrusProfiles();

}  // namespace fw::capture
